#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace winx;

TEST(ErrorTest, LastErrorBelongsToEachThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByOther = 1;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_DISK_FULL);
    });
    other.join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(ErrorTest, ErrnoMapsToTheCodeWindowsGives)
{
    struct Case { int errnoValue; DWORD code; };
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EBADF, ERROR_INVALID_HANDLE},
        {EPROTO, ERROR_GEN_FAILURE},  // no row: the generic failure
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Win32ErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
        EXPECT_EQ(SetLastErrorFromErrno(c.errnoValue), c.code);
        EXPECT_EQ(GetLastError(), c.code);
    }
    errno = ENOENT;
    EXPECT_EQ(SetLastErrorFromErrno(), ERROR_FILE_NOT_FOUND);
}

TEST(ErrorTest, MessagesAreWindowsTextsOnOneLine)
{
    EXPECT_EQ(GetSystemErrorMessage(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.");
    EXPECT_EQ(GetSystemErrorMessage(ERROR_ACCESS_DENIED), u"Access is denied.");
    EXPECT_EQ(GetSystemErrorMessage(ERROR_ALREADY_EXISTS), u"Cannot create a file when that file already exists.");
    EXPECT_EQ(GetSystemErrorMessage(ERROR_DISK_FULL), u"There is not enough space on the disk.");
    EXPECT_EQ(GetSystemErrorMessage(ERROR_SUCCESS), u"The operation completed successfully.");

    // Every code an errno can become has a text, and none breaks a line.
    for (int e = 1; e < 134; ++e) {
        const DWORD code = Win32ErrorFromErrno(e);
        const CString text = GetSystemErrorMessage(code);
        EXPECT_FALSE(text.IsEmpty()) << "code " << code;
        EXPECT_LT(text.FindOneOf(u"\r\n"), 0) << "code " << code;
    }
}

TEST(ErrorTest, UnknownCodeHasNoMessage)
{
    EXPECT_TRUE(GetSystemErrorMessage(0xDEAD).IsEmpty());
}

TEST(ErrorTest, UnmappedErrnoKeepsTheLibrarysText)
{
    SetLastErrorFromErrno(EPROTO);
    ASSERT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(GetSystemErrorMessage(GetLastError()), u"Protocol error.");

    // Once the last error is set otherwise, the code has its own text again.
    SetLastError(ERROR_GEN_FAILURE);
    EXPECT_EQ(GetSystemErrorMessage(ERROR_GEN_FAILURE), u"A device attached to the system is not functioning.");
}
