#include "qbclient/core/files/File.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/Paths.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The suite is not called FileTest: the platform's file facility has one.
namespace {

CString TestPath(const char16_t* name)
{
    CString path(coralink::testing::TestHome().c_str());
    AppendPathComponent(path, name);
    return path;
}

std::string Contents(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

}  // namespace

TEST(CFileTest, WriteReadSeekAndLength)
{
    const CString path = TestPath(u"data.bin");
    CFile file;
    ASSERT_TRUE(file.Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(file.GetErrorCode(), 0u);
    EXPECT_EQ(file.GetPath(), path);
    DWORD written = 0;
    EXPECT_TRUE(file.Write("hello world", 11, &written));
    EXPECT_EQ(written, 11u);
    EXPECT_TRUE(file.Write(nullptr, 0));
    EXPECT_EQ(file.GetSize(), 11u);
    EXPECT_EQ(file.Tell(), 11u);

    EXPECT_EQ(file.Seek(6, FILE_BEGIN), 6u);
    char text[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(file.Read(text, sizeof(text), &read));  // a short read is no error
    EXPECT_EQ(std::string(text, read), "world");

    EXPECT_TRUE(file.SetLength(5));
    ULONGLONG size = 0;
    EXPECT_TRUE(file.GetSize64(size));
    EXPECT_EQ(size, 5u);
    ULONGLONG position = 0;
    EXPECT_TRUE(file.Seek64(-2, FILE_END, &position));
    EXPECT_EQ(position, 3u);
    EXPECT_TRUE(file.Flush());

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetPath().IsEmpty());
    file.Close();  // harmless
}

TEST(CFileTest, OpenKeepsTheSystemAnswerAndFailuresKeepTheirMessage)
{
    const CString path = TestPath(u"existing.txt");
    ASSERT_TRUE(CFile::WriteAll(path, "x", 1));
    CFile file;
    ASSERT_TRUE(file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS));
    EXPECT_EQ(file.GetErrorCode(), ERROR_ALREADY_EXISTS);

    EXPECT_FALSE(file.Open(TestPath(u"missing.txt"), GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetErrorCode(), ERROR_FILE_NOT_FOUND);
    file.SetError(file.GetErrorCode());
    EXPECT_FALSE(file.GetErrorText().IsEmpty());
    EXPECT_EQ(file.GetErrorText().Find(u'\n'), -1);
    EXPECT_EQ(file.GetErrorText().Find(u'\r'), -1);
    file.SetError(0);
    EXPECT_TRUE(file.GetErrorText().IsEmpty());
}

TEST(CFileTest, WriteOnAFullDiskReportsDiskFull)
{
    CFile file;
    ASSERT_TRUE(file.Open(u"/dev/full", GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING));
    EXPECT_FALSE(file.Write("abc", 3));
    EXPECT_EQ(file.GetErrorCode(), ERROR_DISK_FULL);
    EXPECT_FALSE(file.GetErrorText().IsEmpty());
}

TEST(CFileTest, ReadAllAppendsAndLeavesTheBufferAloneOnFailure)
{
    const CString path = TestPath(u"whole.txt");
    ASSERT_TRUE(CFile::WriteAll(path, "content", 7));
    CBuffer buffer;
    buffer.Append("<", 1);
    EXPECT_TRUE(CFile::ReadAll(path, buffer));
    EXPECT_EQ(Contents(buffer), "<content");

    EXPECT_FALSE(CFile::ReadAll(TestPath(u"missing"), buffer));
    EXPECT_EQ(Contents(buffer), "<content");

    const CString empty = TestPath(u"empty.txt");
    ASSERT_TRUE(CFile::WriteAll(empty, nullptr, 0));
    EXPECT_TRUE(CFile::ReadAll(empty, buffer));
    EXPECT_EQ(buffer.GetSize(), 8u);

    // 2^31 bytes (a sparse file) are too many.
    const CString huge = TestPath(u"huge.bin");
    {
        CFile file;
        ASSERT_TRUE(file.Open(huge, GENERIC_WRITE, 0, CREATE_ALWAYS));
        ASSERT_TRUE(file.SetLength(0x80000000ull));
    }
    EXPECT_FALSE(CFile::ReadAll(huge, buffer));
    EXPECT_EQ(Contents(buffer), "<content");
    EXPECT_FALSE(ReadFileCrt(huge, buffer));
    EXPECT_EQ(Contents(buffer), "<content");
}

TEST(CFileTest, WriteAllReplacesTheWholeFile)
{
    const CString path = TestPath(u"replace.txt");
    ASSERT_TRUE(CFile::WriteAll(path, "a much longer first version", 27));
    ASSERT_TRUE(CFile::WriteAll(path, "v2", 2));
    CBuffer buffer;
    ASSERT_TRUE(CFile::ReadAll(path, buffer));
    EXPECT_EQ(Contents(buffer), "v2");

    EXPECT_FALSE(CFile::WriteAll(TestPath(u"no/such/folder/file.txt"), "x", 1));
}

TEST(CFileTest, ReadFileCrtRefusesAFifoInsteadOfWaiting)
{
    const CString path = TestPath(u"notes.txt");
    ASSERT_TRUE(CFile::WriteAll(path, "line", 4));
    CBuffer buffer;
    EXPECT_TRUE(ReadFileCrt(path, buffer));
    EXPECT_EQ(Contents(buffer), "line");

    const CString fifo = TestPath(u"pipe");
    ASSERT_EQ(::mkfifo(CString(fifo).ToUtf8().c_str(), 0600), 0);
    EXPECT_FALSE(ReadFileCrt(fifo, buffer));
    EXPECT_EQ(Contents(buffer), "line");
}
