#include "qbclient/core/files/Paths.h"

#include "platform/File.h"
#include "qbclient/core/files/File.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(const char16_t* text)
{
    return text ? CString(text).ToUtf8() : std::string("(null)");
}

// A fresh folder of the test's home, as a path with '/' separators.
CString TestFolder(const char16_t* name)
{
    CString path(coralink::testing::TestHome().c_str());
    AppendPathComponent(path, name);
    EXPECT_TRUE(CreateDirectoryTree(path));
    return path;
}

CString Join(const CString& folder, const char16_t* name)
{
    CString path = folder;
    AppendPathComponent(path, name);
    return path;
}

void WriteText(const CString& path, const char* text)
{
    ASSERT_TRUE(CFile::WriteAll(path, text, static_cast<DWORD>(std::char_traits<char>::length(text))));
}

std::string ReadText(const CString& path)
{
    std::string bytes;
    if (!winx::ReadWholeFile(path, bytes, 1 << 20))
        return {};  // a file that cannot be read reads as empty
    return bytes;
}

}  // namespace

TEST(PathsTest, FindExtensionAndFileName)
{
    struct Case {
        const char16_t* path;
        const char16_t* extension;
        const char16_t* fileName;
    };
    const Case cases[] = {
        {u"C:\\dir.d\\name", u"", u"name"},         // the only dot is in a folder name
        {u"/home/u/archive.tar.gz", u".gz", u"archive.tar.gz"},
        {u"notes.txt backup", u"", u"notes.txt backup"},  // a space cancels the extension
        {u".profile", u".profile", u".profile"},
        {u"a/b/", u"", u"b/"},                       // a trailing separator keeps the folder name
        {u"C:name.md", u".md", u"name.md"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(FindExtension(c.path)), U8(c.extension)) << U8(c.path);
        EXPECT_EQ(U8(FindFileName(c.path)), U8(c.fileName)) << U8(c.path);
    }
    EXPECT_EQ(FindExtension(nullptr), nullptr);
}

TEST(PathsTest, RootsAndRelativePaths)
{
    struct Case {
        const char16_t* path;
        bool root;
        bool relative;
    };
    const Case cases[] = {
        {u"C:\\", true, false},         {u"C:", false, false},
        {u"C:\\a", false, false},       {u"\\", true, false},
        {u"/", true, false},            {u"\\\\server", true, false},
        {u"\\\\server\\share", true, false}, {u"\\\\server\\share\\dir", false, false},
        {u"/home/user", false, false},  {u"notes/a.txt", false, true},
        {u"", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRootPath(c.path), c.root) << U8(c.path);
        EXPECT_EQ(IsRelativePath(c.path), c.relative) << U8(c.path);
    }
    EXPECT_TRUE(IsRelativePath(nullptr));
}

TEST(PathsTest, RemoveFileSpecKeepsTheRoot)
{
    struct Case {
        const char16_t* path;
        const char16_t* result;
        bool changed;
    };
    const Case cases[] = {
        {u"C:\\a\\b", u"C:\\a", true},
        {u"C:\\a", u"C:\\", true},
        {u"C:\\", u"C:\\", false},
        {u"\\name", u"\\", true},
        {u"name", u"", true},
        {u"\\\\server\\share", u"\\\\server", true},
        {u"/home/user/notes.txt", u"/home/user", true},
        {u"/home", u"/", true},
        {u"/", u"/", false},
        {u"", u"", false},
    };
    for (const Case& c : cases) {
        CString path = c.path;
        EXPECT_EQ(RemoveFileSpec(path), c.changed) << U8(c.path);
        EXPECT_EQ(path.ToUtf8(), U8(c.result)) << U8(c.path);
    }

    CString path = u"/home/user/a/b";
    EXPECT_TRUE(StripToRoot(path));
    EXPECT_EQ(path.ToUtf8(), "/");
    path = u"relative/a";
    EXPECT_FALSE(StripToRoot(path));
}

TEST(PathsTest, EditingRules)
{
    CString path;
    EXPECT_TRUE(AddTrailingBackslash(path));
    EXPECT_EQ(path.ToUtf8(), "/");
    path = u"C:\\dir\\";
    EXPECT_FALSE(AddTrailingBackslash(path));
    path = u"/data";
    EXPECT_TRUE(AppendPathComponent(path, u"Logs"));
    EXPECT_EQ(path.ToUtf8(), "/data/Logs");
    EXPECT_TRUE(RemoveTrailingSeparator(path = u"/data/"));
    EXPECT_EQ(path.ToUtf8(), "/data");
    EXPECT_FALSE(RemoveTrailingSeparator(path));

    path = u"report";
    EXPECT_TRUE(AddExtensionIfMissing(path, u".txt"));
    EXPECT_FALSE(AddExtensionIfMissing(path, u".log"));
    EXPECT_EQ(path.ToUtf8(), "report.txt");
    ReplaceExtension(path, u".log");
    EXPECT_EQ(path.ToUtf8(), "report.log");
    ReplaceExtension(path, nullptr);
    EXPECT_EQ(path.ToUtf8(), "report");
    EXPECT_FALSE(RemoveExtension(path));

    path = u"/a/b/c.txt";
    EXPECT_TRUE(StripPath(path));
    EXPECT_EQ(path.ToUtf8(), "c.txt");
    EXPECT_FALSE(StripPath(path));

    CString name;
    EXPECT_TRUE(GetFileNamePart(name, u"C:\\x\\y.doc"));
    EXPECT_EQ(name.ToUtf8(), "y.doc");
    EXPECT_FALSE(GetFileNamePart(name, u""));
}

TEST(PathsTest, MakeValidFileName)
{
    struct Case {
        const char16_t* text;
        const char* result;
    };
    const Case cases[] = {
        {u"  Trip\tplan: day 1  ", "Trip plan day 1"},
        {u"<a>|b?*\"c\"/d\\e", "abcde"},
        // Nothing that names no file, the folder itself or its parent.
        {u"\x01\x1F", "_"},
        {u"", "_"},
        {u" . ", "_"},
        {u"..", "_"},
        {u"\"..\"", "_"},
        {u"/..", "_"},
        {u"..\\", "_"},
        {u"...", "..."},
        {u".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        EXPECT_EQ(MakeValidFileName(text).ToUtf8(), c.result);
    }
}

TEST(PathsTest, CreateDirectoryTreeSplitsAtBothSeparators)
{
    const CString root = TestFolder(u"tree");
    const CString slashes = Join(root, u"a/b/c");
    EXPECT_TRUE(CreateDirectoryTree(slashes));
    EXPECT_TRUE(DirectoryExists(slashes));
    EXPECT_TRUE(CreateDirectoryTree(slashes));  // existing is fine

    const CString backslashes = root + u"\\x\\y\\z\\";
    EXPECT_TRUE(CreateDirectoryTree(backslashes));
    EXPECT_TRUE(DirectoryExists(Join(root, u"x/y/z")));

    EXPECT_TRUE(CreateParentDirectory(Join(root, u"p/q/file.txt")));
    EXPECT_TRUE(DirectoryExists(Join(root, u"p/q")));
    EXPECT_FALSE(FileExists(Join(root, u"p/q/file.txt")));

    EXPECT_FALSE(CreateDirectoryTree(u"relative/folder"));
    EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
    EXPECT_FALSE(CreateDirectoryTree(u""));
}

TEST(PathsTest, FileFacts)
{
    const CString folder = TestFolder(u"facts");
    const CString file = Join(folder, u"five.bin");
    WriteText(file, "12345");

    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder));
    EXPECT_TRUE(FileExists(folder, false));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_FALSE(DirectoryExists(file));
    ULONGLONG size = 0;
    EXPECT_TRUE(GetFileSize64(file, size));
    EXPECT_EQ(size, 5u);
    FILETIME written{};
    EXPECT_TRUE(GetFileLastWriteTime(file, written));
    EXPECT_NE(written.dwHighDateTime, 0u);
    EXPECT_FALSE(GetFileSize64(Join(folder, u"missing"), size));

    CString absolute;
    EXPECT_TRUE(GetAbsolutePath(absolute, folder + u"/sub/../five.bin"));
    EXPECT_EQ(absolute, file);
    CString current;
    EXPECT_TRUE(GetCurrentDirectoryPath(current));
    EXPECT_FALSE(IsRelativePath(current));

    CString temp;
    GetTempFolderPath(temp);
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp[temp.GetLength() - 1], u'/');
    EXPECT_TRUE(DirectoryExists(temp));
    EXPECT_EQ(GetAllocationGranularity(), 65536u);
}

TEST(PathsTest, CopyMoveAndDelete)
{
    const CString folder = TestFolder(u"moves");
    const CString source = Join(folder, u"source.txt");
    const CString target = Join(folder, u"target.txt");
    WriteText(source, "new");
    WriteText(target, "old");

    EXPECT_FALSE(MoveFilePath(source, target, true));
    EXPECT_EQ(ReadText(source), "new");
    EXPECT_EQ(ReadText(target), "old");

    EXPECT_TRUE(CopyFilePath(source, Join(folder, u"copy.txt"), true));
    EXPECT_FALSE(CopyFilePath(source, target, true));
    EXPECT_EQ(ReadText(Join(folder, u"copy.txt")), "new");

    EXPECT_TRUE(MoveFilePath(source, target, false));
    EXPECT_FALSE(FileExists(source));
    EXPECT_EQ(ReadText(target), "new");

    EXPECT_TRUE(DeleteFilePath(Join(folder, u"copy.txt")));
    EXPECT_FALSE(DeleteFilePath(Join(folder, u"copy.txt")));
}

TEST(PathsTest, FailedMoveKeepsBothFiles)
{
    // A move that cannot happen must not have deleted the target first.
    const CString folder = TestFolder(u"failed");
    const CString target = Join(folder, u"keep.txt");
    WriteText(target, "precious");

    EXPECT_FALSE(MoveFilePath(Join(folder, u"missing.txt"), target, false));
    EXPECT_EQ(ReadText(target), "precious");

    const CString sourceFolder = Join(folder, u"a-folder");
    ASSERT_TRUE(CreateDirectoryTree(sourceFolder));
    WriteText(Join(sourceFolder, u"inside.txt"), "inside");
    EXPECT_FALSE(MoveFilePath(sourceFolder, target, false));
    EXPECT_EQ(ReadText(target), "precious");
    EXPECT_EQ(ReadText(Join(sourceFolder, u"inside.txt")), "inside");
}

TEST(PathsTest, ProgramFileNameEndsInExe)
{
    const CString name = GetProgramFileName();
    EXPECT_EQ(name.ToUtf8(), "qb_core_tests.exe");
}
