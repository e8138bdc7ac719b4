#include "qbclient/core/files/FileFinder.h"

#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

CString MakeFolder(const char16_t* name)
{
    CString path(coralink::testing::TestHome().c_str());
    AppendPathComponent(path, name);
    EXPECT_TRUE(CreateDirectoryTree(path));
    return path;
}

}  // namespace

TEST(FileFinderTest, FindsMatchingEntriesWithTheirPaths)
{
    const CString folder = MakeFolder(u"finder");
    for (const char16_t* name : {u"a.txt", u"b.txt", u"c.log"}) {
        CString path = folder;
        AppendPathComponent(path, name);
        ASSERT_TRUE(CFile::WriteAll(path, "x", 1));
    }

    CFileFinder finder;
    std::set<std::string> paths;
    for (bool found = finder.FindFile(folder + u"/*.txt"); found; found = finder.FindNextFile()) {
        CString path;
        paths.insert(finder.GetFilePath(path).ToUtf8());
        EXPECT_FALSE(finder.IsDirectory());
    }
    const std::string base = folder.ToUtf8();
    EXPECT_EQ(paths, (std::set<std::string>{base + "/a.txt", base + "/b.txt"}));
    EXPECT_FALSE(finder.FindNextFile());
    CString name;
    EXPECT_TRUE(finder.GetFileName(name).IsEmpty());
    EXPECT_TRUE(finder.GetFilePath(name).IsEmpty());
}

TEST(FileFinderTest, BackslashPatternsAndNoMatch)
{
    const CString folder = MakeFolder(u"finder2");
    CString file = folder;
    AppendPathComponent(file, u"only.md");
    ASSERT_TRUE(CFile::WriteAll(file, "x", 1));

    CFileFinder finder;
    ASSERT_TRUE(finder.FindFile(folder + u"\\only.*"));
    CString path;
    EXPECT_EQ(finder.GetFilePath(path), file);
    EXPECT_EQ(finder.GetFileName(path).ToUtf8(), "only.md");

    EXPECT_FALSE(finder.FindFile(folder + u"/*.none"));
    EXPECT_FALSE(finder.IsFound());
}
