#include "qbclient/core/buffers/BufferStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER Offset(LONGLONG value)
{
    LARGE_INTEGER offset{};
    offset.QuadPart = value;
    return offset;
}

ULARGE_INTEGER Size(ULONGLONG value)
{
    ULARGE_INTEGER size{};
    size.QuadPart = value;
    return size;
}

std::string Bytes(const CBufferStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// A target that records the size of every chunk written to it.
class CRecordingStream : public CBufferStream {
public:
    HRESULT Write(const void* bytes, ULONG count, ULONG* written) override
    {
        chunks.push_back(count);
        return CBufferStream::Write(bytes, count, written);
    }
    std::vector<ULONG> chunks;
};

TEST(BufferStreamTest, ReadStopsAtTheEnd)
{
    CBufferStream stream;
    ASSERT_EQ(stream.Write("0123456789", 10, nullptr), S_OK);
    ASSERT_EQ(stream.Seek(Offset(8), STREAM_SEEK_SET, nullptr), S_OK);
    char out[4] = {};
    ULONG read = 99;
    EXPECT_EQ(stream.Read(out, 4, &read), S_FALSE);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(out, 2), "89");
    EXPECT_EQ(stream.Read(out, 4, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream.Read(nullptr, 4, &read), E_POINTER);
    ASSERT_EQ(stream.Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream.Read(out, 4, nullptr), S_OK);
}

TEST(BufferStreamTest, SeekRules)
{
    CBufferStream stream;
    stream.Write("0123456789", 10, nullptr);
    const struct {
        LONGLONG start;
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        ULONG position;
    } cases[] = {
        {5, -6, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 5},
        {5, -5, STREAM_SEEK_CUR, S_OK, 0},
        {5, 3, STREAM_SEEK_CUR, S_OK, 8},
        {5, -2, STREAM_SEEK_END, S_OK, 8},
        {5, 100, STREAM_SEEK_SET, S_OK, 100},
        {5, 0xFFFFFFFFll, STREAM_SEEK_SET, S_OK, 0xFFFFFFFFu},
        {5, 0x100000000ll, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 5},
        {5, 0x7FFFFFFFFFFFFFFFll, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 5},
        {5, 0, 3, STG_E_INVALIDFUNCTION, 5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(stream.Seek(Offset(c.start), STREAM_SEEK_SET, nullptr), S_OK);
        ULARGE_INTEGER position = Size(12345);
        EXPECT_EQ(stream.Seek(Offset(c.move), c.origin, &position), c.result) << c.move << " " << c.origin;
        EXPECT_EQ(stream.GetPosition(), c.position) << c.move << " " << c.origin;
        if (c.result == S_OK)
            EXPECT_EQ(position.QuadPart, c.position);
        else
            EXPECT_EQ(position.QuadPart, 12345u);
    }
}

TEST(BufferStreamTest, WriteBeyondTheEndGrowsTheStream)
{
    CBufferStream stream;
    stream.Write("0123456789", 10, nullptr);
    ASSERT_EQ(stream.Seek(Offset(100), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream.Write("X", 1, &written), S_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(stream.GetSize(), 101u);
    EXPECT_EQ(stream.GetData()[100], 'X');
    EXPECT_EQ(stream.GetData()[50], 0);
    EXPECT_EQ(stream.GetPosition(), 101u);
    EXPECT_EQ(stream.Write(nullptr, 1, nullptr), E_POINTER);
}

TEST(BufferStreamTest, WriteWhoseEndWouldPassFourGigabytesIsRefused)
{
    CBufferStream stream;
    stream.Write("abc", 3, nullptr);
    ASSERT_EQ(stream.Seek(Offset(0xFFFFFFF0ll), STREAM_SEEK_SET, nullptr), S_OK);
    char block[32] = {};
    ULONG written = 7;
    EXPECT_EQ(stream.Write(block, sizeof block, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(stream.GetSize(), 3u);
    EXPECT_EQ(stream.GetPosition(), 0xFFFFFFF0u);
    EXPECT_EQ(Bytes(stream), "abc");
}

TEST(BufferStreamTest, WriteOfItsOwnBytesSurvivesGrowth)
{
    CBufferStream stream;
    const std::string text(100, 'q');
    stream.Write(text.data(), 100, nullptr);
    // The source lies inside the block that growing moves.
    ASSERT_EQ(stream.Write(stream.GetData(), 100, nullptr), S_OK);
    EXPECT_EQ(Bytes(stream), text + text);
}

TEST(BufferStreamTest, SetSizeKeepsThePosition)
{
    CBufferStream stream;
    stream.Write("0123456789", 10, nullptr);
    EXPECT_EQ(stream.SetSize(Size(0x100000000ull)), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream.GetSize(), 10u);
    ASSERT_EQ(stream.SetSize(Size(4)), S_OK);
    EXPECT_EQ(stream.GetPosition(), 10u);
    char out[2];
    ULONG read = 9;
    EXPECT_EQ(stream.Read(out, 2, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(stream.SetSize(Size(6)), S_OK);
    EXPECT_EQ(Bytes(stream), std::string("0123\0\0", 6));

    STATSTG stat{};
    stat.grfMode = 77;
    ASSERT_EQ(stream.Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.grfMode, 77u);
    EXPECT_EQ(stream.Stat(nullptr, 0), S_OK);

    stream.Reset();
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_GE(stream.GetCapacity(), 6u);
}

TEST(BufferStreamTest, CopyToGoesInChunksOfFourKilobytes)
{
    CBufferStream source;
    std::string bytes(10000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    source.Write(bytes.data(), 10000, nullptr);
    source.Seek(Offset(0), STREAM_SEEK_SET, nullptr);

    CRecordingStream target;
    ULARGE_INTEGER read = Size(1);
    ULARGE_INTEGER written = Size(1);
    ASSERT_EQ(source.CopyTo(&target, Size(~0ull), &read, &written), S_OK);
    EXPECT_EQ(target.chunks, (std::vector<ULONG>{4096, 4096, 1808}));
    EXPECT_EQ(read.QuadPart, 10000u);
    EXPECT_EQ(written.QuadPart, 10000u);
    EXPECT_EQ(Bytes(target), bytes);

    target.chunks.clear();
    ASSERT_EQ(source.CopyTo(&target, Size(0), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 0u);
    EXPECT_TRUE(target.chunks.empty());
}

TEST(BufferStreamTest, ComIdentityAndCounting)
{
    CComPtr<CBufferStream> stream = winx::MakeComObject<CBufferStream>();
    const IID others[] = {IID_IUnknown, IID_ISequentialStream, IID_IStream};
    for (const IID& iid : others) {
        void* object = nullptr;
        ASSERT_EQ(stream->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IStream*>(stream.p));
        EXPECT_EQ(stream->Release(), 1u);
    }
    void* object = &object;
    const IID unknownIid = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(stream->QueryInterface(unknownIid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);

    IStream* clone = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, reinterpret_cast<IStream*>(0x1));
    EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(Size(0), Size(1), LOCK_WRITE), E_NOTIMPL);
}

TEST(BufferStreamTest, CopiesCarryBytesAndPosition)
{
    CBuffer buffer;
    buffer.Append("hello", 5);
    CBufferStream stream(buffer);
    EXPECT_EQ(Bytes(stream), "hello");
    stream.Seek(Offset(2), STREAM_SEEK_SET, nullptr);
    std::vector<CBufferStream> held;
    held.push_back(stream);
    EXPECT_EQ(Bytes(held[0]), "hello");
    EXPECT_EQ(held[0].GetPosition(), 2u);
    EXPECT_NE(held[0].GetData(), stream.GetData());
}

}  // namespace
