#include "platform/File.h"
#include "platform/Handle.h"

#include "platform/Folders.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace winx;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, inside the test's home.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = coralink::testing::TestHome() + "/files";
        fs::create_directories(m_root);
    }

    std::string Native(const std::string& name) const { return m_root + "/" + name; }
    CString Path(const std::string& name) const { return CString(std::string_view(Native(name))); }

    void Put(const std::string& name, const std::string& content) const
    {
        std::ofstream(Native(name), std::ios::binary) << content;
    }

    std::string Get(const std::string& name) const
    {
        std::ifstream in(Native(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(Native(name))); }

    std::set<std::string> Names(const std::string& folder = {}) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? m_root : Native(folder)))
            names.insert(entry.path().filename().string());
        return names;
    }

    HANDLE Open(const std::string& name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) const
    {
        return CreateFileW(Path(name), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    }

    std::string m_root;
};

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string ReadAll(HANDLE file, DWORD count)
{
    std::string text(count, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, text.data(), count, &read, nullptr));
    text.resize(read);
    return text;
}

std::set<std::u16string> Find(const CString& pattern)
{
    std::set<std::u16string> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(data.cFileName);
    while (FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return names;
}

}  // namespace

TEST_F(FileTest, DispositionsCreateTruncateAndReportWhatTheyMet)
{
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD lastError;
        const char* contentAfter;  // null: no file
    };
    const Case cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.exists ? " existing" : " missing"));
        fs::remove(Native("f.txt"));
        if (c.exists)
            Put("f.txt", "old");
        SetLastError(0xBAD);
        CHandle file(Open("f.txt", GENERIC_READ | GENERIC_WRITE, c.disposition));
        EXPECT_EQ(file.Get() != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(Exists("f.txt"), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(Get("f.txt"), c.contentAfter);
        }
    }
}

TEST_F(FileTest, OpenFailuresTellFileFromFolderAndFolderFromFile)
{
    EXPECT_EQ(Open("missing/f.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    fs::create_directory(Native("folder"));
    EXPECT_EQ(Open("folder", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHandle folder(Open("folder", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_NE(folder.Get(), INVALID_HANDLE_VALUE);

    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileTest, BackslashesSeparateComponents)
{
    fs::create_directory(Native("sub"));
    const CString path = Path("sub") + u"\\inner.txt";
    CHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(Native("sub/inner.txt")));
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
    CHandle file(Open("data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), "hello world", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);

    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_EQ(ReadAll(file.Get(), 5), "hello");
    LARGE_INTEGER distance{};
    distance.QuadPart = -5;
    LARGE_INTEGER position{};
    ASSERT_TRUE(SetFilePointerEx(file.Get(), distance, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 6);
    EXPECT_EQ(ReadAll(file.Get(), 100), "world");
    EXPECT_EQ(ReadAll(file.Get(), 100), "");  // at the end: success, nothing read

    // A seek before the start fails and leaves the pointer where it was.
    EXPECT_EQ(SetFilePointer(file.Get(), -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_CURRENT), 11u);

    // Cut at 5, then grow sparsely past 4 GiB.
    SetFilePointer(file.Get(), 5, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file.Get()));
    EXPECT_EQ(GetFileSize(file.Get(), nullptr), 5u);
    distance.QuadPart = 5LL << 30;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), distance, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file.Get(), &high), 1u << 30);
    EXPECT_EQ(high, 1u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file.Get(), &size));
    EXPECT_EQ(size.QuadPart, 5LL << 30);
    // Without a high half the position must fit in 32 bits.
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    LONG moveHigh = 0;
    EXPECT_EQ(SetFilePointer(file.Get(), 0, &moveHigh, FILE_END), 1u << 30);
    EXPECT_EQ(moveHigh, 1);
    EXPECT_TRUE(FlushFileBuffers(file.Get()));

    // Positional transfers leave the pointer alone.
    ASSERT_TRUE(WriteFileAt(file.Get(), 1, "EL", 2, &written));
    DWORD read = 0;
    char bytes[5] = {};
    ASSERT_TRUE(ReadFileAt(file.Get(), 0, bytes, 5, &read));
    EXPECT_EQ(std::string(bytes, read), "hELlo");
    EXPECT_EQ(SetFilePointer(file.Get(), 0, &moveHigh, FILE_CURRENT), 1u << 30);
}

TEST_F(FileTest, HandlesRefuseWhatTheyWereNotOpenedFor)
{
    Put("r.txt", "abc");
    HANDLE file = Open("r.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    ASSERT_TRUE(CloseHandle(file));
    char byte = 0;
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(file, &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Get("r.txt"), "abc");
}

TEST_F(FileTest, DeleteOnCloseRemovesTheFileWithItsLastHandle)
{
    HANDLE file = Open("scratch.tmp", GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Exists("scratch.tmp"));
    EXPECT_EQ(ModeOf(Native("scratch.tmp")), 0600u);
    CloseHandle(file);
    EXPECT_FALSE(Exists("scratch.tmp"));
}

TEST_F(FileTest, ByteRangeLocksExcludeOtherHandles)
{
    Put("lock", std::string(1, '\0'));
    HANDLE first = Open("lock", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE second = Open("lock", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    OVERLAPPED at0{};
    OVERLAPPED at1{};
    at1.Offset = 1;
    const DWORD exclusive = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    ASSERT_TRUE(LockFileEx(first, exclusive, 0, 1, 0, &at0));
    EXPECT_FALSE(LockFileEx(second, exclusive, 0, 1, 0, &at0));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at0));  // shared too
    EXPECT_TRUE(LockFileEx(second, exclusive, 0, 1, 0, &at1));                    // the next byte is free

    ASSERT_TRUE(UnlockFileEx(first, 0, 1, 0, &at0));
    EXPECT_TRUE(LockFileEx(second, exclusive, 0, 1, 0, &at0));
    EXPECT_FALSE(LockFile(first, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF));

    // Closing a handle releases its locks.
    CloseHandle(second);
    EXPECT_TRUE(LockFile(first, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF));
    CloseHandle(first);
}

TEST_F(FileTest, TimesAndAttributes)
{
    Put("t.txt", "12345");
    fs::create_directory(Native("dir"));
    const FILETIME when = FileTimeFromUnix(1700000000, 123456700);
    {
        CHandle file(Open("t.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(SetFileTime(file.Get(), nullptr, &when, &when));
        FILETIME access{};
        FILETIME write{};
        ASSERT_TRUE(GetFileTime(file.Get(), nullptr, &access, &write));
        EXPECT_EQ(write.dwLowDateTime, when.dwLowDateTime);
        EXPECT_EQ(write.dwHighDateTime, when.dwHighDateTime);
        EXPECT_EQ(access.dwLowDateTime, when.dwLowDateTime);
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(Path("t.txt"), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    FileTimeToUnix(data.ftLastWriteTime, seconds, nanoseconds);
    EXPECT_EQ(seconds, 1700000000);
    EXPECT_EQ(nanoseconds, 123456700);

    EXPECT_EQ(GetFileAttributesW(Path("dir")), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(SetFileAttributesW(Path("t.txt"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(Path("t.txt")), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(Path("t.txt"), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(Path("t.txt")), FILE_ATTRIBUTE_NORMAL);
    Put(".hidden", "");
    EXPECT_EQ(GetFileAttributesW(Path(".hidden")), FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(GetFileAttributesW(Path("none.txt")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(Path("none/none.txt")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, FolderCreationAndRemoval)
{
    ASSERT_TRUE(CreateDirectoryW(Path("d"), nullptr));
    EXPECT_FALSE(CreateDirectoryW(Path("d"), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(Path("no/d"), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    Put("d/f", "x");
    EXPECT_FALSE(RemoveDirectoryW(Path("d")));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW(Path("d/f")));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileW(Path("d")));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteFileW(Path("d/f")));
    EXPECT_FALSE(DeleteFileW(Path("d/f")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryW(Path("d")));
    EXPECT_FALSE(Exists("d"));
}

TEST_F(FileTest, PatternsFollowTheWindowsWildcards)
{
    struct Case { const char16_t* name; const char16_t* pattern; bool matches; };
    const Case cases[] = {
        {u"notes", u"*.*", true},
        {u".config", u"*.*", true},
        {u"AppLog_2024-01-02.txt", u"AppLog_*.txt", true},
        {u"applog_2024-01-02.txt", u"AppLog_*.txt", false},  // exact case
        {u"AppLog_.txt", u"AppLog_*.txt", true},
        {u"AppLog_1.txt.bak", u"AppLog_*.txt", false},
        {u"a.b.c", u"*.c", true},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"readme", u"readme.*", true},
        {u"readme.md", u"readme.*", true},
        {u"readmes", u"readme.*", false},
        {u"x.txt", u"x.txt", true},
        {u"aXbXc", u"a*b*c", true},
        {u"aXbX", u"a*b*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches)
            << CString(c.name).ToUtf8() << " ~ " << CString(c.pattern).ToUtf8();
}

TEST_F(FileTest, FindListsMatchingEntriesWithTheirFacts)
{
    fs::create_directory(Native("logs"));
    for (const char* name : {"AppLog_2024-01-01.txt", "AppLog_2024-01-02.txt", "AppLog.txt", "notes"})
        Put(std::string("logs/") + name, "1234");
    fs::create_directory(Native("logs/sub"));
    fs::create_directory_symlink(m_root, Native("logs/loop"));

    const CString logs = Path("logs");
    using Names = std::set<std::u16string>;
    EXPECT_EQ(Find(logs + u"/AppLog_*.txt"), (Names{u"AppLog_2024-01-01.txt", u"AppLog_2024-01-02.txt"}));
    EXPECT_EQ(Find(logs + u"\\AppLog_????" u"-01-01.txt"), (Names{u"AppLog_2024-01-01.txt"}));
    EXPECT_EQ(Find(logs + u"/*.*"), (Names{u".", u"..", u"AppLog_2024-01-01.txt", u"AppLog_2024-01-02.txt",
                                           u"AppLog.txt", u"notes", u"sub", u"loop"}));

    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(logs + u"/notes", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CString(data.cFileName), u"notes");
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));

    search = FindFirstFileW(logs + u"/sub", &data);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(search);
    // A link to a folder is never reported as a folder: walks stay in their tree.
    search = FindFirstFileW(logs + u"/loop", &data);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    FindClose(search);

    struct Failure { CString pattern; DWORD error; };
    const Failure failures[] = {
        {logs + u"/missing*", ERROR_FILE_NOT_FOUND},
        {Path("none") + u"/*.*", ERROR_PATH_NOT_FOUND},
        {Path("l*") + u"/*.*", ERROR_INVALID_NAME},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(FindFirstFileW(f.pattern, &data), INVALID_HANDLE_VALUE) << f.pattern.ToUtf8();
        EXPECT_EQ(GetLastError(), f.error) << f.pattern.ToUtf8();
    }
}

TEST_F(FileTest, MoveReplacesAtomicallyAndAFailedMoveKeepsBothFiles)
{
    Put("src", "new");
    Put("dst", "old");
    // Not replacing: refused, nothing changes.
    EXPECT_FALSE(MoveFileExW(Path("src"), Path("dst"), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFileW(Path("src"), Path("dst")));
    EXPECT_EQ(Get("src"), "new");
    EXPECT_EQ(Get("dst"), "old");

    // A move that fails while replacing keeps the target.
    fs::create_directory(Native("folder"));
    EXPECT_FALSE(MoveFileExW(Path("folder"), Path("dst"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(fs::is_directory(Native("folder")));
    EXPECT_EQ(Get("dst"), "old");
    // A folder is never replaced.
    EXPECT_FALSE(MoveFileExW(Path("src"), Path("folder"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get("src"), "new");
    // A missing source loses nothing either.
    EXPECT_FALSE(MoveFileExW(Path("none"), Path("dst"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get("dst"), "old");

    ASSERT_TRUE(MoveFileExW(Path("src"), Path("dst"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(Exists("src"));
    EXPECT_EQ(Get("dst"), "new");
    ASSERT_TRUE(MoveFileW(Path("dst"), Path("moved")));
    EXPECT_EQ(Get("moved"), "new");
}

TEST_F(FileTest, MoveAcrossFileSystemsCopiesWhenAllowed)
{
    char pattern[] = "/dev/shm/coralink-move-XXXXXX";
    struct stat shm {};
    struct stat here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(m_root.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        !::mkdtemp(pattern))
        GTEST_SKIP() << "no second file system to move to";
    const std::string other = pattern;
    struct Cleanup {
        std::string path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{other};
    const CString target(std::string_view(other + "/dst"));
    std::ofstream(other + "/dst") << "old";
    Put("src", "new");
    ::chmod(Native("src").c_str(), 0640);

    EXPECT_FALSE(MoveFileExW(Path("src"), target, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(Get("src"), "new");

    ASSERT_TRUE(MoveFileExW(Path("src"), target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_FALSE(Exists("src"));
    std::ifstream in(other + "/dst");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
    EXPECT_EQ(ModeOf(other + "/dst"), 0640u);
    EXPECT_EQ(fs::directory_iterator(other)->path().filename(), "dst");  // no temporary file left
}

TEST_F(FileTest, CopyKeepsTheTargetWholeAndLeavesNoTemporaryFile)
{
    Put("a", "first");
    Put("b", "second");
    ::chmod(Native("a").c_str(), 0604);
    EXPECT_FALSE(CopyFileW(Path("a"), Path("b"), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Get("b"), "second");

    ASSERT_TRUE(CopyFileW(Path("a"), Path("b"), FALSE));
    EXPECT_EQ(Get("b"), "first");
    EXPECT_EQ(ModeOf(Native("b")), 0604u);
    ASSERT_TRUE(CopyFileW(Path("a"), Path("c"), TRUE));
    EXPECT_EQ(Get("c"), "first");
    EXPECT_EQ(Names(), (std::set<std::string>{"a", "b", "c"}));

    // A FIFO is refused at once instead of being read for ever.
    ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(CopyFileW(Path("fifo"), Path("b"), FALSE));
    EXPECT_EQ(Get("b"), "first");
}

TEST_F(FileTest, ReplaceFileSwapsInOneStepAndKeepsABackup)
{
    Put("doc", "old");
    Put("doc.new", "new");
    ::chmod(Native("doc").c_str(), 0640);
    ASSERT_TRUE(ReplaceFileW(Path("doc"), Path("doc.new"), Path("doc.bak"), 0, nullptr, nullptr));
    EXPECT_EQ(Get("doc"), "new");
    EXPECT_EQ(Get("doc.bak"), "old");
    EXPECT_FALSE(Exists("doc.new"));
    EXPECT_EQ(ModeOf(Native("doc")), 0640u);

    EXPECT_FALSE(ReplaceFileW(Path("absent"), Path("doc"), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get("doc"), "new");
}

TEST_F(FileTest, WholeFileHelpers)
{
    Put("settings", "v1");
    ::chmod(Native("settings").c_str(), 0600);
    ASSERT_TRUE(WriteWholeFileAtomically(Path("settings"), "version 2", 9));
    EXPECT_EQ(Get("settings"), "version 2");
    EXPECT_EQ(ModeOf(Native("settings")), 0600u);
    EXPECT_EQ(Names(), (std::set<std::string>{"settings"}));

    std::string out = "unchanged";
    ASSERT_TRUE(ReadWholeFile(Path("settings"), out, 1024));
    EXPECT_EQ(out, "version 2");
    out = "unchanged";
    EXPECT_FALSE(ReadWholeFile(Path("settings"), out, 8));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(out, "unchanged");

    // A FIFO with no writer would block a plain read for ever.
    ASSERT_EQ(::mkfifo(Native("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(Path("fifo"), out, 1024));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FILE_TYPE);
    EXPECT_FALSE(ReadWholeFile(Path("missing"), out, 1024));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(out, "unchanged");
}

TEST_F(FileTest, TempFilesArePrivateAndFresh)
{
    char16_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    char16_t first[MAX_PATH];
    char16_t second[MAX_PATH];
    const UINT a = GetTempFileNameW(folder, u"HVX", 0, first);
    const UINT b = GetTempFileNameW(folder, u"HV", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(CString(first), CString(second));
    const std::string firstPath = CString(first).ToUtf8();
    EXPECT_EQ(fs::path(firstPath).filename().string().substr(0, 3), "HVX");
    EXPECT_EQ(fs::path(firstPath).extension(), ".tmp");
    EXPECT_EQ(ModeOf(firstPath), 0600u);
    EXPECT_EQ(fs::file_size(firstPath), 0u);

    // With a number of its own the name is only formed.
    char16_t formed[MAX_PATH];
    EXPECT_EQ(GetTempFileNameW(u"/nowhere", u"HV", 0x1A2B, formed), 0x1A2Bu);
    EXPECT_EQ(CString(formed), u"/nowhere/HV1A2B.tmp");

    CString path;
    CHandle file(CreateUniqueTempFile(u"clip-", u".html", path));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(path.Left(GetKnownFolder(KnownFolder::Temp).GetLength() + 6), GetKnownFolder(KnownFolder::Temp) + u"/clip-");
    EXPECT_EQ(path.Right(5), u".html");
    EXPECT_EQ(ModeOf(path.ToUtf8()), 0600u);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file.Get(), "<p>", 3, &written, nullptr));
}

TEST_F(FileTest, FullPathsAreResolvedAsText)
{
    char16_t buffer[MAX_PATH];
    LPWSTR filePart = nullptr;
    const DWORD length = GetFullPathNameW(u"/a/./b/../c\\d.txt", MAX_PATH, buffer, &filePart);
    EXPECT_EQ(CString(buffer), u"/a/c/d.txt");
    EXPECT_EQ(length, 10u);
    ASSERT_NE(filePart, nullptr);
    EXPECT_EQ(CString(filePart), u"d.txt");
    EXPECT_EQ(GetFullPathNameW(u"/a/c/d.txt", 5, buffer, nullptr), 11u);  // room needed

    char16_t current[4096];
    ASSERT_GT(GetCurrentDirectoryW(4096, current), 0u);
    GetFullPathNameW(u"x/../y", MAX_PATH, buffer, nullptr);
    EXPECT_EQ(CString(buffer), CString(current) + u"/y");
}

TEST_F(FileTest, MappedViewsReadAndWriteTheFile)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    ASSERT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_GT(info.dwNumberOfProcessors, 0u);

    std::string content(3 * 65536 + 100, 'a');
    content[65536] = 'B';
    Put("mapped", content);
    HANDLE file = Open("mapped", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 100, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 65536, 0));
    ASSERT_NE(view, nullptr);
    // The view outlives the handles it came from.
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(view[0], 'B');
    EXPECT_EQ(view[2 * 65536 + 99], 'a');
    view[1] = 'Z';
    EXPECT_TRUE(FlushViewOfFile(view + 1, 1));
    ASSERT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(Get("mapped")[65537], 'Z');
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(FileTest, MappingSizesAndAccess)
{
    Put("empty", "");
    CHandle empty(Open("empty", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    EXPECT_EQ(CreateFileMappingW(empty.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    // A read-write mapping of a given size extends the file to it.
    CHandle grown(CreateFileMappingW(empty.Get(), nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    ASSERT_NE(grown.Get(), nullptr);
    EXPECT_EQ(fs::file_size(Native("empty")), 4096u);

    Put("ro", "read only");
    CHandle readOnly(Open("ro", GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(CreateFileMappingW(readOnly.Get(), nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHandle mapping(CreateFileMappingW(readOnly.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    ASSERT_NE(mapping.Get(), nullptr);
    EXPECT_EQ(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 100), nullptr);  // past the end
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "read only", 9), 0);
    UnmapViewOfFile(view);

    EXPECT_EQ(CreateFileMappingW(readOnly.Get(), nullptr, PAGE_READONLY, 0, 0, u"Local\\Shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(FileTest, MemoryMappingWithoutAFile)
{
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8 * 65536, nullptr));
    ASSERT_NE(mapping.Get(), nullptr);
    auto* first = static_cast<char*>(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 65536, 65536));
    auto* second = static_cast<char*>(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[65536 + 7], '\0');
    first[7] = 'q';
    EXPECT_EQ(second[65536 + 7], 'q');  // both views show the same memory
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_TRUE(UnmapViewOfFile(second));
}
