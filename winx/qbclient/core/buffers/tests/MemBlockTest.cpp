#include "qbclient/core/buffers/MemBlock.h"

#include "qbclient/core/crypto/Md5.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <string>
#include <vector>

namespace {

CString HomePath(const char* name)
{
    return CString(std::string_view(coralink::testing::TestHome() + "/" + name));
}

std::string ReadFileBytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemBlockTest, SizeZeroCannotBeMade)
{
    CMemBlock block;
    EXPECT_FALSE(block.Create(0, false));
    EXPECT_EQ(block.GetSize(), 0u);
    std::ofstream(HomePath("empty.bin").ToUtf8()).close();
    EXPECT_FALSE(block.LoadFromFile(HomePath("empty.bin")));
    EXPECT_FALSE(block.LoadFromFile(HomePath("missing.bin")));
}

TEST(MemBlockTest, ReadPastTheEndCopiesWhatThereIs)
{
    CMemBlock block;
    ASSERT_TRUE(block.Create(100, false));
    std::vector<char> data(100);
    for (int i = 0; i < 100; ++i)
        data[static_cast<size_t>(i)] = static_cast<char>(i);
    ASSERT_TRUE(block.Write(data.data(), data.size(), 0));
    char out[10] = {};
    EXPECT_FALSE(block.Read(out, 10, 96));
    EXPECT_EQ(std::string(out, 4), std::string("\x60\x61\x62\x63", 4));
    EXPECT_EQ(out[4], 0);
    EXPECT_TRUE(block.Read(out, 0, 1000));
    EXPECT_FALSE(block.MapViewAt(100));
}

TEST(MemBlockTest, TransfersCrossViewBoundaries)
{
    const ULONGLONG view = CMemBlock::ViewSize();
    EXPECT_EQ(view, 4u * 1024 * 1024);
    CMemBlock block;
    ASSERT_TRUE(block.Create(2 * view + 10, false));
    std::string pattern(3000, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(block.Write(pattern.data(), pattern.size(), view - 1000));
    std::string back(pattern.size(), '\0');
    ASSERT_TRUE(block.Read(back.data(), back.size(), view - 1000));
    EXPECT_EQ(back, pattern);

    // The digest, taken view by view, equals the digest of all the bytes.
    std::string all(static_cast<size_t>(block.GetSize()), '\0');
    ASSERT_TRUE(block.Read(all.data(), all.size(), 0));
    CMd5 expected;
    expected.Compute(all.data(), all.size());
    CMd5 digest;
    ASSERT_TRUE(block.ComputeMd5(digest));
    EXPECT_EQ(std::memcmp(digest.GetDigest(), expected.GetDigest(), CMd5::kDigestSize), 0);
}

TEST(MemBlockTest, FilesRoundTrip)
{
    const std::string content = "file content that goes into paging memory and back";
    std::ofstream(HomePath("in.bin").ToUtf8(), std::ios::binary) << content;
    CMemBlock block;
    ASSERT_TRUE(block.LoadFromFile(HomePath("in.bin")));
    EXPECT_EQ(block.GetSize(), content.size());
    EXPECT_FALSE(block.IsReadOnly());

    std::ofstream(HomePath("out.bin").ToUtf8(), std::ios::binary) << "old contents, longer than the new ones......";
    ASSERT_TRUE(block.SaveToFile(HomePath("out.bin")));
    EXPECT_EQ(ReadFileBytes(HomePath("out.bin")), content);

    // A save into a missing folder fails and leaves nothing behind.
    EXPECT_FALSE(block.SaveToFile(HomePath("no-such-folder/out.bin")));

    CMemBlock empty;
    ASSERT_TRUE(empty.SaveToFile(HomePath("empty-out.bin")));
    EXPECT_EQ(ReadFileBytes(HomePath("empty-out.bin")), "");
    CMd5 md5;
    ASSERT_TRUE(empty.ComputeMd5(md5));
    CString hex;
    Md5DigestToHex(md5.GetDigest(), hex);
    EXPECT_EQ(hex, CString(u"d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(MemBlockTest, ReadOnlyBlockRefusesWrites)
{
    CMemBlock block;
    ASSERT_TRUE(block.Create(16, true));
    EXPECT_TRUE(block.IsReadOnly());
    EXPECT_FALSE(block.Write("x", 1, 0));
    char out[16] = {1};
    EXPECT_TRUE(block.Read(out, sizeof out, 0));
    EXPECT_EQ(out[0], 0);
    block.Close();
    EXPECT_EQ(block.GetSize(), 0u);
    EXPECT_FALSE(block.IsReadOnly());
}

}  // namespace
