// Lengths and counts that a reply claims are checked against what the reply
// carries before anything is allocated; nesting is bounded.

#include "qbclient/api/wire/BoundedBinaryProtocol.h"
#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/tests/WireBytes.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TMemoryBuffer;
using namespace quillbox::orbis;
using orbis_test::CScriptedTransport;
using orbis_test::CWire;

// The largest single allocation of this test program while tracking is on.
namespace {
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};

void* Allocate(size_t size)
{
    if (g_trackAllocations.load(std::memory_order_relaxed)) {
        size_t largest = g_largestAllocation.load();
        while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}

namespace {

constexpr uint8_t kI32 = 8, kString = 11, kStruct = 12, kList = 15;
constexpr uint8_t kReply = 2;

class AllocationWatch {
public:
    AllocationWatch()
    {
        g_largestAllocation = 0;
        g_trackAllocations = true;
    }
    ~AllocationWatch() { g_trackAllocations = false; }
    size_t Largest() const { return g_largestAllocation; }
};

// The protocol exception kind that reading `reply` as a getNoteContent reply
// ends with; -1 when it does not fail that way.
int NoteContentFailure(const std::string& reply, size_t& largestAllocation)
{
    auto transport = std::make_shared<CScriptedTransport>();
    NoteStoreClient client(CreateOrbisClientProtocol(transport));
    client.send_getNoteContent("T", "n");
    transport->QueueReply(reply);
    std::string content;
    AllocationWatch watch;
    try {
        client.recv_getNoteContent(content);
    } catch (const TProtocolException& failure) {
        largestAllocation = watch.Largest();
        return failure.getType();
    }
    largestAllocation = watch.Largest();
    return -1;
}

}  // namespace

TEST(BoundedBinaryProtocolTest, HugeClaimsFailWithoutAllocating)
{
    struct Case {
        const char* what;
        std::string reply;
        int kind;
    };
    const std::string header = CWire().Message("getNoteContent", kReply).Get();
    const Case cases[] = {
        {"a string of 4 GB (a negative length)",
         header + CWire().Field(kString, 0).I32(-1).Raw("abc").Get(), TProtocolException::NEGATIVE_SIZE},
        {"a string of 2 GB",
         header + CWire().Field(kString, 0).I32(0x7fffffff).Raw("abc").Get(), TProtocolException::SIZE_LIMIT},
        {"a string one byte longer than the reply",
         header + CWire().Field(kString, 0).I32(4).Raw("abc").Get(), TProtocolException::SIZE_LIMIT},
        {"a list of 2^31-1 structures in an unknown field",
         header + CWire().Field(kList, 9).Byte(kStruct).I32(0x7fffffff).Stop().Get(), TProtocolException::SIZE_LIMIT},
        {"a map of 2^31-1 entries in an unknown field",
         header + CWire().Field(13, 9).Byte(kI32).Byte(kI32).I32(0x7fffffff).Get(), TProtocolException::SIZE_LIMIT},
        {"a message name of 2 GB",
         CWire().I32(static_cast<int32_t>(0x80010002u)).I32(0x7fffffff).Raw("getNoteContent").Get(),
         TProtocolException::SIZE_LIMIT},
        {"a field type code outside the protocol's",
         header + CWire().Byte(0xe1).I16(9).Raw("abcd").Get(), TProtocolException::INVALID_DATA},
        {"an old-style header whose name length is 2 GB",
         CWire().I32(0x7fffffff).Raw("getNoteContent").Get(), TProtocolException::SIZE_LIMIT},
    };
    for (const Case& c : cases) {
        size_t largest = 0;
        EXPECT_EQ(NoteContentFailure(c.reply, largest), c.kind) << c.what;
        EXPECT_LT(largest, 64u * 1024) << c.what;
    }
}

TEST(BoundedBinaryProtocolTest, ValuesThatFitExactlyAreRead)
{
    auto transport = std::make_shared<CScriptedTransport>();
    NoteStoreClient client(CreateOrbisClientProtocol(transport));
    client.send_getNoteTagNames("T", "n");
    transport->QueueReply(CWire()
                              .Message("getNoteTagNames", kReply)
                              .Field(kList, 0).Byte(kString).I32(2).Str("a").Str("")
                              .Stop()
                              .Get());
    std::vector<std::string> names;
    client.recv_getNoteTagNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", ""}));

    // A string that ends exactly at the end of the input.
    const std::string bytes = CWire().I32(3).Raw("abc").Get();
    auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
                                                  static_cast<uint32_t>(bytes.size()), TMemoryBuffer::COPY);
    CBoundedBinaryProtocol protocol(buffer);
    std::string text;
    protocol.readString(text);
    EXPECT_EQ(text, "abc");
}

TEST(BoundedBinaryProtocolTest, DeepNestingFailsWithTheDepthLimit)
{
    // A reply whose result field holds structures nested 200 deep, in a
    // field the result does not declare, so that skip walks it.
    CWire wire;
    wire.Message("getNoteContent", kReply);
    for (int depth = 0; depth < 200; ++depth) {
        wire.Field(kStruct, 9);
    }
    for (int depth = 0; depth <= 200; ++depth) {
        wire.Stop();
    }
    size_t largest = 0;
    EXPECT_EQ(NoteContentFailure(wire.Get(), largest), TProtocolException::DEPTH_LIMIT);
}
