// The wire of one method of each call family, byte for byte, through the
// generated clients: the argument fields (ids, types, values) in the order
// sent, the result field the reply carries, and which exception each
// exception field of a reply gives, field id by field id. One table per
// service.

#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/orbis/Utility.h"
#include "qbclient/api/tests/ReplyOutcome.h"
#include "qbclient/api/tests/WireBytes.h"


#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quillbox::orbis;
using orbis_test::CScriptedTransport;
using orbis_test::CWire;
using orbis_test::Hex;
using orbis_test::Outcome;
using orbis_test::OutcomeOf;

namespace {

// Thrift binary type codes and message kinds.
constexpr uint8_t kBool = 2;
constexpr uint8_t kI32 = 8;
constexpr uint8_t kString = 11;
constexpr uint8_t kStruct = 12;
constexpr uint8_t kList = 15;
constexpr uint8_t kCall = 1;
constexpr uint8_t kReply = 2;

const char* NameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Returned: return "returned";
    case Outcome::User: return "user";
    case Outcome::System: return "system";
    case Outcome::NotFound: return "not found";
    case Outcome::UnknownResult: return "unknown result";
    }
    return "?";
}

template <class Client>
struct Connection {
    std::shared_ptr<CScriptedTransport> transport = std::make_shared<CScriptedTransport>();
    Client client{CreateOrbisClientProtocol(transport)};
};

// One method: the call with fixed arguments, the argument fields it must
// send, the type and bytes of the result field of a reply (type 0: the
// method has no result), and the exception each field id from 1 gives.
template <class Client>
struct MethodWire {
    std::string method;
    std::function<void(Client&)> call;
    std::string arguments;
    uint8_t resultType;
    std::string result;
    std::vector<Outcome> exceptions;
};

// An exception-shaped structure (an i32 at 1, a string at 2), which reads
// as any of the three exceptions.
std::string ReplyWith(const std::string& method, uint8_t type, int16_t id, const std::string& value)
{
    CWire wire;
    wire.Message(method, kReply);
    if (type != 0)
        wire.Field(type, id).Raw(value);
    return wire.Stop().Get();
}

const std::string kException = CWire().Field(kI32, 1).I32(5).Field(kString, 2).Str("p").Stop().Get();

template <class Client>
void ExpectWire(const std::vector<MethodWire<Client>>& table)
{
    for (const auto& row : table) {
        SCOPED_TRACE(row.method);
        // The request, and the result read back.
        {
            Connection<Client> connection;
            connection.transport->QueueReply(ReplyWith(row.method, row.resultType, 0, row.result));
            EXPECT_EQ(OutcomeOf([&] { row.call(connection.client); }), Outcome::Returned);
            const std::string request = CWire().Message(row.method, kCall).Raw(row.arguments).Stop().Get();
            EXPECT_EQ(Hex(connection.transport->TakeRequest()), Hex(request));
            EXPECT_EQ(connection.transport->RemainingInputBytes(), 0u);
        }
        // Each exception field alone, in id order.
        for (size_t index = 0; index < row.exceptions.size(); ++index) {
            Connection<Client> connection;
            const auto id = static_cast<int16_t>(index + 1);
            connection.transport->QueueReply(ReplyWith(row.method, kStruct, id, kException));
            EXPECT_STREQ(NameOf(OutcomeOf([&] { row.call(connection.client); })), NameOf(row.exceptions[index]))
                << "exception field " << id;
        }
        // A field past the declared exceptions counts as absent.
        Connection<Client> connection;
        const auto past = static_cast<int16_t>(row.exceptions.size() + 1);
        connection.transport->QueueReply(ReplyWith(row.method, kStruct, past, kException));
        EXPECT_STREQ(NameOf(OutcomeOf([&] { row.call(connection.client); })),
                     NameOf(row.resultType == 0 ? Outcome::Returned : Outcome::UnknownResult));
    }
}

const std::string kToken = CWire().Field(kString, 1).Str("T").Get();
const std::string kEmptyStruct = CWire().Stop().Get();

TEST(OrbisWireGoldenTest, NoteStore)
{
    using U = Outcome;
    const std::vector<MethodWire<NoteStoreClient>> table = {
        // Linked notebooks: user, not found, system.
        {"createLinkedNotebook",
         [](NoteStoreClient& c) {
             LinkedNotebook result;
             c.createLinkedNotebook(result, "T", LinkedNotebook());
         },
         kToken + CWire().Field(kStruct, 2).Stop().Get(), kStruct, kEmptyStruct, {U::User, U::NotFound, U::System}},
        // Search, with the note filter and a NotesMetadataResultSpec.
        {"findNotesMetadata",
         [](NoteStoreClient& c) {
             NoteFilter filter;
             filter.__set_words("w");
             NotesMetadataResultSpec spec;
             spec.__set_includeTitle(true);
             NotesMetadataList result;
             c.findNotesMetadata(result, "T", filter, 0, 10, spec);
         },
         kToken + CWire()
                      .Field(kStruct, 2).Field(kString, 3).Str("w").Stop()
                      .Field(kI32, 3).I32(0)
                      .Field(kI32, 4).I32(10)
                      .Field(kStruct, 5).Field(kBool, 2).Byte(1).Stop()
                      .Get(),
         kStruct, CWire().Field(kI32, 1).I32(0).Field(kI32, 2).I32(0).Field(kList, 3).Byte(kStruct).I32(0).Stop().Get(),
         {U::User, U::System, U::NotFound}},
        // Note locks: user, not found, system.
        {"acquireNoteLock",
         [](NoteStoreClient& c) {
             NoteLockStatus result;
             c.acquireNoteLock(result, "T", "n");
         },
         kToken + CWire().Field(kString, 2).Str("n").Get(), kStruct, CWire().Field(kI32, 1).I32(3).Stop().Get(),
         {U::User, U::NotFound, U::System}},
        // Notes: user, system, not found.
        {"getNoteContent",
         [](NoteStoreClient& c) {
             std::string result;
             c.getNoteContent(result, "T", "g");
         },
         kToken + CWire().Field(kString, 2).Str("g").Get(), kString, CWire().Str("<qb-note/>").Get(),
         {U::User, U::System, U::NotFound}},
        // Resources: the four flags as bools, in order.
        {"getResource",
         [](NoteStoreClient& c) {
             Resource result;
             c.getResource(result, "T", "g", true, false, true, false);
         },
         kToken + CWire()
                      .Field(kString, 2).Str("g")
                      .Field(kBool, 3).Byte(1)
                      .Field(kBool, 4).Byte(0)
                      .Field(kBool, 5).Byte(1)
                      .Field(kBool, 6).Byte(0)
                      .Get(),
         kStruct, kEmptyStruct, {U::User, U::System, U::NotFound}},
        // Application data: an i32 result.
        {"setNoteApplicationDataEntry",
         [](NoteStoreClient& c) { c.setNoteApplicationDataEntry("T", "g", "k", "v"); },
         kToken + CWire()
                      .Field(kString, 2).Str("g")
                      .Field(kString, 3).Str("k")
                      .Field(kString, 4).Str("v")
                      .Get(),
         kI32, CWire().I32(12).Get(), {U::User, U::System, U::NotFound}},
        // Note sharing: user, not found, system; the parameters carry only
        // the fields that are set.
        {"manageNoteShares",
         [](NoteStoreClient& c) {
             ManageNoteSharesParameters parameters;
             parameters.__set_noteGuid("n");
             parameters.__set_membershipsToUnshare({7});
             ManageNoteSharesResult result;
             c.manageNoteShares(result, "T", parameters);
         },
         kToken + CWire()
                      .Field(kStruct, 2)
                      .Field(kString, 1).Str("n")
                      .Field(kList, 4).Byte(kI32).I32(1).I32(7)
                      .Stop()
                      .Get(),
         kStruct, kEmptyStruct, {U::User, U::NotFound, U::System}},
    };
    ExpectWire(table);
}

TEST(OrbisWireGoldenTest, Utility)
{
    using U = Outcome;
    const std::vector<MethodWire<UtilityClient>> table = {
        // Workspaces: system, user; no not-found exception.
        {"createWorkspace",
         [](UtilityClient& c) {
             Workspace result;
             c.createWorkspace(result, "T", Workspace());
         },
         kToken + CWire().Field(kStruct, 2).Stop().Get(), kStruct, kEmptyStruct, {U::System, U::User}},
        // Features: a list of i32 keys; user, not found, system.
        {"checkEnabledFeatures",
         [](UtilityClient& c) {
             std::vector<FeatureAvailability> result;
             c.checkEnabledFeatures(result, "T", {0});
         },
         kToken + CWire().Field(kList, 2).Byte(kI32).I32(1).I32(0).Get(), kList,
         CWire().Byte(kStruct).I32(0).Get(), {U::User, U::NotFound, U::System}},
    };
    ExpectWire(table);
}

}  // namespace
