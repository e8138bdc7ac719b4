#include "qbclient/core/files/TempFileList.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/files/TempFileController.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CString TempFolder()
{
    CString folder;
    GetTempFolderPath(folder);
    return folder;
}

}  // namespace

TEST(TempFileListTest, MakesExclusiveFilesInThePrivateFolder)
{
    winx::CManualClock clock(0x1234);
    winx::CClockOverride useClock(clock);
    const CString folder = TempFolder();
    ASSERT_FALSE(folder.IsEmpty());

    CString first;
    CString second;
    {
        CTempFileList list(u"clip_");
        ASSERT_TRUE(list.MakePath(first, u".tmp", nullptr, false));
        EXPECT_EQ(first, folder + u"clip_00001234.tmp");
        // The clock stands still: the name taken is not handed out again.
        ASSERT_TRUE(list.MakePath(second, u".tmp", nullptr, false));
        EXPECT_EQ(second, folder + u"clip_00001235.tmp");

        struct stat info {};
        ASSERT_EQ(lstat(winx::ToNativePath(first.View()).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(list.GetPaths().size(), 2u);
    }
    EXPECT_FALSE(FileExists(first));
    EXPECT_FALSE(FileExists(second));
}

TEST(TempFileListTest, NeverFollowsALinkAtTheName)
{
    winx::CManualClock clock(0x40);
    winx::CClockOverride useClock(clock);
    const CString folder = TempFolder();
    const CString target = folder + u"victim.txt";
    ASSERT_TRUE(CFile::WriteAll(target, "keep", 4));
    const CString planted = folder + u"x_00000040.dat";
    ASSERT_EQ(symlink(winx::ToNativePath(target.View()).c_str(), winx::ToNativePath(planted.View()).c_str()), 0);

    CString path;
    {
        CTempFileList list(u"x_");
        ASSERT_TRUE(list.MakePath(path, u".dat", nullptr, false));
        EXPECT_EQ(path, folder + u"x_00000041.dat");
    }
    CBuffer content;
    ASSERT_TRUE(CFile::ReadAll(target, content));
    EXPECT_EQ(content.ToStdString(), "keep");
    struct stat info {};
    EXPECT_EQ(lstat(winx::ToNativePath(planted.View()).c_str(), &info), 0);  // not ours: left alone
}

TEST(TempFileListTest, KeepsFilesMarkedToKeepAndMakesSubFolders)
{
    CString kept;
    CString registered = TempFolder() + u"registered.bin";
    ASSERT_TRUE(CFile::WriteAll(registered, "x", 1));
    {
        CTempFileList list;
        ASSERT_TRUE(list.MakePath(kept, u".lok", u"locks", true));
        EXPECT_EQ(kept.Find(TempFolder() + u"locks/"), 0);
        list.Register(registered, false);
    }
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(FileExists(registered));
}

TEST(TempFileListTest, ControllerListsFilesForTheWholeRun)
{
    CTempFileController* controller = CTempFileController::Instance();
    ASSERT_NE(controller, nullptr);
    CString path;
    ASSERT_TRUE(controller->MakePath(path, u".txt", nullptr, false));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(controller->GetList().GetPaths().back(), path);
    CTempFileController::CSingletonAtExit().Execute();  // as at exit
    EXPECT_FALSE(FileExists(path));
}
