// The wire conventions that every Orbis structure follows: what is written
// for each kind of presence, and how reading treats missing, repeated,
// unknown and mistyped fields, sets, maps and numbers outside an enumeration.

#include "qbclient/api/wire/BoundedBinaryProtocol.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/api/orbis/Types_types.h"
#include "WireBytes.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TMemoryBuffer;
using namespace quillbox::orbis;
using orbis_test::CWire;
using orbis_test::Hex;

namespace {

constexpr uint8_t kI32 = 8, kI64 = 10, kString = 11, kStruct = 12, kMap = 13, kSet = 14, kList = 15;

template <class T>
std::string Encode(const T& value)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    value.write(&protocol);
    return buffer->getBufferAsString();
}

// Reads `bytes` into `value`; returns the bytes left unread, also when the
// read throws (the exception is passed on through `failure`).
template <class T>
size_t Decode(const std::string& bytes, T& value, std::function<void(const TProtocolException&)> failure = {})
{
    auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
                                                  static_cast<uint32_t>(bytes.size()), TMemoryBuffer::COPY);
    CBoundedBinaryProtocol protocol(buffer);
    try {
        value.read(&protocol);
        if (failure) {
            ADD_FAILURE() << "the read did not fail";
        }
    } catch (const TProtocolException& error) {
        if (!failure) {
            throw;
        }
        failure(error);
    }
    return buffer->available_read();
}

}  // namespace

TEST(OrbisTypesTest, WritingFollowsThePresenceOfEachField)
{
    struct Case {
        const char* what;
        std::function<std::string()> encode;
        std::string expected;
    };
    const Case cases[] = {
        {"no field set and none always written: the stop marker alone",
         [] { return Encode(Tag()); }, CWire().Stop().Get()},
        {"an optional string set to the empty string is written",
         [] {
             Tag tag;
             tag.__set_name("");
             return Encode(tag);
         },
         CWire().Field(kString, 2).Str("").Stop().Get()},
        {"an always-written field that was never assigned is written as zero",
         [] { return Encode(WorkspaceAggregations()); }, CWire().Field(kI64, 3).I64(0).Stop().Get()},
        {"a required field is written whatever its value",
         [] { return Encode(Quota()); }, CWire().Field(kI64, 1).I64(0).Field(kI64, 2).I64(0).Stop().Get()},
        {"fields go out in ascending id, nested structures by their own presence",
         [] {
             Note note;
             note.__set_title("T");
             note.__set_guid("g");
             note.attributes.__set_author("nobody");  // the attributes field itself is not set
             return Encode(note);
         },
         CWire().Field(kString, 1).Str("g").Field(kString, 2).Str("T").Stop().Get()},
        {"sets are written in ascending order",
         [] {
             LazyMap map;
             map.__set_keysOnly({"b", "a"});
             return Encode(map);
         },
         CWire().Field(kSet, 1).Byte(kString).I32(2).Str("a").Str("b").Stop().Get()},
        {"a number outside an enumeration is written as it is",
         [] {
             SavedSearch search;
             search.__set_format(99);
             return Encode(search);
         },
         CWire().Field(kI32, 4).I32(99).Stop().Get()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.encode()), Hex(c.expected)) << c.what;
    }
}

TEST(OrbisTypesTest, MissingRequiredFieldFailsAfterTheWholeStructure)
{
    const std::string bytes = CWire().Field(kI64, 1).I64(5).Field(kString, 9).Str("x").Stop().Get() + "after";
    Quota quota;
    int kind = -1;
    const size_t left = Decode(bytes, quota, [&](const TProtocolException& e) { kind = e.getType(); });
    EXPECT_EQ(kind, TProtocolException::INVALID_DATA);
    EXPECT_EQ(left, 5u);  // the structure was consumed to its stop marker
    EXPECT_EQ(quota.freshQuota, 5);

    // Inside a note, the quota's own check fails the whole note.
    Note note;
    const std::string noteBytes = CWire().Field(kStruct, 20).Raw(bytes.substr(0, bytes.size() - 5)).Stop().Get();
    kind = -1;
    Decode(noteBytes, note, [&](const TProtocolException& e) { kind = e.getType(); });
    EXPECT_EQ(kind, TProtocolException::INVALID_DATA);
    EXPECT_FALSE(note.__isset.quota);
}

TEST(OrbisTypesTest, ReadingTakesLastOccurrenceSkipsMistypedAndUnknownFields)
{
    Tag tag;
    Decode(CWire()
               .Field(kString, 2).Str("first")
               .Field(kString, 2).Str("second")   // repeated: the last one counts
               .Field(kI32, 1).I32(7)             // guid with the wrong type: skipped
               .Field(kList, 77).Byte(kI32).I32(2).I32(1).I32(2)  // unknown id: skipped
               .Field(kI32, 4).I32(12)
               .Stop()
               .Get(),
           tag);
    EXPECT_EQ(tag.name, "second");
    EXPECT_FALSE(tag.__isset.guid);
    EXPECT_TRUE(tag.guid.empty());
    EXPECT_EQ(tag.updateSequenceNum, 12);
}

TEST(OrbisTypesTest, RepeatedSetAndMapEntriesCollapse)
{
    LazyMap map;
    Decode(CWire()
               .Field(kSet, 1).Byte(kString).I32(3).Str("k").Str("a").Str("k")
               .Field(kMap, 2).Byte(kString).Byte(kString).I32(2).Str("k").Str("1").Str("k").Str("2")
               .Stop()
               .Get(),
           map);
    EXPECT_EQ(map.keysOnly, (std::set<std::string>{"a", "k"}));
    ASSERT_EQ(map.fullMap.size(), 1u);
    EXPECT_EQ(map.fullMap.at("k"), "2");

    // Business invitations are told apart by their number.
    LoginInfo info;
    CWire wire;
    wire.Field(kSet, 2).Byte(kStruct).I32(3);
    for (const int number : {7, 3, 7}) {
        wire.Field(kI32, 1).I32(number).Stop();
    }
    Decode(wire.Stop().Get(), info);
    ASSERT_EQ(info.field2.size(), 2u);
    EXPECT_EQ(info.field2.begin()->field1, 3);
    EXPECT_EQ(info.field2.rbegin()->field1, 7);
}

TEST(OrbisTypesTest, ListIsEmptiedBeforeEachOccurrence)
{
    Note note;
    note.__set_tagGuids({"old1", "old2"});
    Decode(CWire().Field(kList, 12).Byte(kString).I32(1).Str("new").Stop().Get(), note);
    EXPECT_EQ(note.tagGuids, std::vector<std::string>{"new"});
}

TEST(OrbisTypesTest, NumberOutsideAnEnumerationIsKept)
{
    OrbisUserException failure;
    Decode(CWire().Field(kI32, 1).I32(27).Field(kString, 2).Str("User.active").Stop().Get(), failure);
    EXPECT_EQ(failure.errorCode, 27);
    EXPECT_EQ(OrbisErrorCodeName(failure.errorCode), "27");
}

TEST(OrbisTypesTest, OptionalFieldsCompareByPresenceThenValue)
{
    Contact a, b;
    a.name = "stale value, flag clear";
    EXPECT_TRUE(a == b);
    a.__set_name("Ann");
    EXPECT_FALSE(a == b);
    b.__set_name("Ann");
    EXPECT_TRUE(a == b);
    b.__set_type(1);
    EXPECT_FALSE(a == b);
}
