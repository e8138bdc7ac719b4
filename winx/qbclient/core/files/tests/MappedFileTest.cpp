#include "qbclient/core/files/MappedFile.h"

#include "qbclient/core/files/Paths.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CString TestPath(const char16_t* name)
{
    CString path(coralink::testing::TestHome().c_str());
    AppendPathComponent(path, name);
    return path;
}

}  // namespace

TEST(MappedFileTest, ReadsAWholeFile)
{
    const CString path = TestPath(u"mapped.txt");
    ASSERT_TRUE(CFile::WriteAll(path, "mapped bytes", 12));
    CMappedFile file;
    ASSERT_TRUE(file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(file.GetDataSize(), 12u);
    EXPECT_EQ(file.GetMapAccess(), FILE_MAP_READ);
    ASSERT_NE(file.GetData(), nullptr);
    EXPECT_EQ(std::memcmp(file.GetData(), "mapped bytes", 12), 0);
    EXPECT_EQ(file.GetErrorCode(), 0u);
    file.Close();
    EXPECT_EQ(file.GetData(), nullptr);
    EXPECT_EQ(file.GetDataSize(), 0u);
}

TEST(MappedFileTest, AnEmptyFileCannotBeMapped)
{
    const CString path = TestPath(u"empty.bin");
    ASSERT_TRUE(CFile::WriteAll(path, nullptr, 0));
    CMappedFile file;
    EXPECT_FALSE(file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(file.GetErrorCode(), ERROR_INVALID_DATA);
    EXPECT_EQ(file.GetData(), nullptr);
}

TEST(MappedFileTest, WritingSizesTheFileFirst)
{
    const CString path = TestPath(u"sized.bin");
    for (const DWORD initialSize : {100u, 10000u}) {
        {
            CFile seed;
            ASSERT_TRUE(seed.Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
            ASSERT_TRUE(seed.SetLength(initialSize));
        }
        CMappedFile file;
        file.SetDataSize(4096);
        ASSERT_TRUE(file.Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
        EXPECT_EQ(file.GetMapAccess(), FILE_MAP_WRITE);
        std::memcpy(file.GetData() + 4090, "tail!!", 6);
        file.Close();
        ULONGLONG size = 0;
        ASSERT_TRUE(GetFileSize64(path, size));
        EXPECT_EQ(size, 4096u);
    }
}

TEST(MappedFileTest, ViewLengthIsRaisedToTheGranularity)
{
    CMappedFile file;
    file.SetViewLength(1);
    EXPECT_EQ(file.GetViewLength(), 65536u);
    file.SetViewLength(65537);
    EXPECT_EQ(file.GetViewLength(), 131072u);
    file.SetViewLength(0);
    EXPECT_EQ(file.GetViewLength(), 0u);
}

TEST(MappedFileTest, MappingPrimitives)
{
    const CString path = TestPath(u"view.bin");
    std::string bytes(70000, 'a');
    bytes[65536] = 'b';
    ASSERT_TRUE(CFile::WriteAll(path, bytes.data(), static_cast<DWORD>(bytes.size())));
    CFile file;
    ASSERT_TRUE(file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));

    CFileMappingHandle mapping;
    EXPECT_TRUE(mapping.Close());  // nothing to close
    ASSERT_TRUE(mapping.Create(file.GetHandle(), PAGE_READONLY));
    CFileMappingView view;
    EXPECT_TRUE(view.Unmap());
    ASSERT_TRUE(view.Map(mapping.Get(), FILE_MAP_READ, 65536, 0, 0));
    EXPECT_EQ(static_cast<const char*>(view.GetAddress())[0], 'b');
    EXPECT_EQ(view.GetOffsetLow(), 65536u);
    EXPECT_FALSE(view.Map(mapping.Get(), FILE_MAP_READ, 100, 0, 0));  // not on the granularity
    EXPECT_EQ(view.GetAddress(), nullptr);
    EXPECT_TRUE(mapping.Close());
    EXPECT_EQ(mapping.Get(), nullptr);
}
