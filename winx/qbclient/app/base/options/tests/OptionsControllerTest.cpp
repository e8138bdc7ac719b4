#include "qbclient/app/base/options/OptionsController.h"

#include "platform/File.h"
#include "platform/Shell.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records what the controller tells it.
class CRecordingListener final : public IOptionsNotificationListener {
public:
    void OnOptionsChange(const COptionChangeSet& keys) override
    {
        reports.emplace_back(keys.begin(), keys.end());
        if (onChange)
            onChange();
    }
    void OnOptionsSaving() override
    {
        events.push_back("saving");
        if (onSaving)
            onSaving();
    }
    void OnOptionsSaved() override { events.push_back("saved"); }

    std::vector<std::vector<CString>> reports;
    std::vector<std::string> events;
    std::function<void()> onChange;
    std::function<void()> onSaving;
};

// The log lines written while it is attached.
class CLogLines final : public IAppLogNotificationListener {
public:
    CLogLines() { Global::Instance().GetLog().AddListener(this); }
    ~CLogLines() { Global::Instance().GetLog().RemoveListener(this); }
    CLogLines(const CLogLines&) = delete;
    CLogLines& operator=(const CLogLines&) = delete;

    void OnLogText(const char16_t* text) override { lines.emplace_back(text); }
    int CountContaining(const char16_t* part) const
    {
        int count = 0;
        for (const CString& line : lines)
            count += line.Find(part) >= 0 ? 1 : 0;
        return count;
    }

    std::vector<CString> lines;
};

std::string ReadFile(const CString& path)
{
    std::ifstream in(path.ToUtf8());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets or clears the immutable flag of a file (even root cannot delete an
// immutable file); false where the file system or the user cannot.
bool SetImmutable(const CString& path, bool immutable)
{
    const int fd = ::open(path.ToUtf8().c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST(OptionsControllerTest, KeysArriveOnceTogetherInOrdinalOrder)
{
    COptionsController controller;
    CRecordingListener listener;
    controller.AddListener(&listener);
    controller.AddListener(&listener);  // held once
    CLogLines log;

    for (int i = 0; i < 3; ++i)
        controller.AddChangedOption(u"uiTheme");
    controller.AddChangedOption(u"bSyncShortcuts");
    controller.AddChangedOption(u"bShowNoteViewFullScreen");
    controller.ReportChangedOptions();

    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0], (std::vector<CString>{u"bShowNoteViewFullScreen", u"bSyncShortcuts", u"uiTheme"}));
    EXPECT_EQ(log.CountContaining(u"COptionsController::ReportChangedOptions: bShowNoteViewFullScreen;bSyncShortcuts;uiTheme"), 1);
    EXPECT_EQ(log.CountContaining(u"COptionsController::AddChangedOption: uiTheme"), 3);

    // An idle pass with nothing added calls no one and logs nothing.
    controller.ReportChangedOptions();
    EXPECT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(log.CountContaining(u"ReportChangedOptions"), 1);
    EXPECT_TRUE(controller.GetChangedOptions().empty());
}

TEST(OptionsControllerTest, KeysAddedWhileListenersRunWaitForTheNextReport)
{
    COptionsController controller;
    CRecordingListener first;
    CRecordingListener second;
    controller.AddListener(&first);
    controller.AddListener(&second);
    first.onChange = [&] {
        if (first.reports.size() == 1) {
            controller.AddChangedOption(u"mainFrameToolbarConfig");
            controller.RemoveListener(&second);  // leaves before its turn
        }
    };

    controller.AddChangedOption(u"uiTheme");
    controller.ReportChangedOptions();
    EXPECT_TRUE(second.reports.empty());
    EXPECT_EQ(controller.GetChangedOptions(), (COptionChangeSet{u"mainFrameToolbarConfig"}));

    controller.ReportChangedOptions();
    ASSERT_EQ(first.reports.size(), 2u);
    EXPECT_EQ(first.reports[1], (std::vector<CString>{u"mainFrameToolbarConfig"}));
}

TEST(OptionsControllerTest, SaveNotifiesAroundTheSaveAndTellsTheTray)
{
    COptionsController controller;
    CRecordingListener listener;
    controller.AddListener(&listener);
    Options& options = Global::Instance();
    listener.onSaving = [&] { options.LeftPaneWidth = 321; };

    EXPECT_FALSE(controller.SaveOptions());  // no tray program runs
    EXPECT_EQ(listener.events, (std::vector<std::string>{"saving", "saved"}));
    DWORD stored = 0;
    EXPECT_TRUE(options.GetRegistry()->ReadDword(stored, u"LeftPaneWidth"));
    EXPECT_EQ(stored, 321u);

    int told = 0;
    controller.SetTrayReloadHook([&] { return ++told == 1; });
    EXPECT_TRUE(controller.SaveOptions());
    EXPECT_EQ(told, 1);

    listener.onSaving = [] { throw std::runtime_error("view gone"); };
    EXPECT_THROW(controller.SaveOptions(), std::runtime_error);
    EXPECT_EQ(told, 1);
}

TEST(OptionsControllerTest, TheAutostartEntryFollowsTheOption)
{
    COptionsController controller;
    const CString entry = COptionsController::GetTrayStartupShortcutPath();
    ASSERT_FALSE(entry.IsEmpty());
    EXPECT_EQ(entry, winx::GetAutostartFolder(false) + u"/CoralinkTray.desktop");
    EXPECT_FALSE(controller.IsTrayStartupShortcutPresent());
    EXPECT_TRUE(controller.SetTrayStartupShortcut(false));  // nothing to delete

    EXPECT_TRUE(controller.SetTrayStartupShortcut(true));
    EXPECT_TRUE(controller.IsTrayStartupShortcutPresent());
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"" + COptionsController::GetTrayProgramPath().ToUtf8() + "\"\n"), std::string::npos);
    EXPECT_TRUE(controller.SetTrayStartupShortcut(true));  // already there

    EXPECT_TRUE(controller.SetTrayStartupShortcut(false));
    EXPECT_FALSE(controller.IsTrayStartupShortcutPresent());

    // At start-up an entry made by hand turns the option on and stays.
    Options& options = Global::Instance();
    options.LaunchOnWindowsStartup = 0;
    options.SaveLaunchOnWindowsStartup();
    ASSERT_TRUE(controller.SetTrayStartupShortcut(true));
    controller.MatchTrayStartupShortcut(options);
    EXPECT_EQ(options.LaunchOnWindowsStartup, 1u);
    EXPECT_TRUE(options.GetLaunchOnWindowsStartup());
    EXPECT_TRUE(controller.IsTrayStartupShortcutPresent());

    // With the option on and no entry, the entry is made.
    ASSERT_TRUE(DeleteFileW(entry));
    controller.MatchTrayStartupShortcut(options);
    EXPECT_TRUE(controller.IsTrayStartupShortcutPresent());
}

TEST(OptionsControllerTest, AnEntryThatCannotBeDeletedIsReportedAsAFailure)
{
    COptionsController controller;
    ASSERT_TRUE(controller.SetTrayStartupShortcut(true));
    const CString entry = COptionsController::GetTrayStartupShortcutPath();
    if (!SetImmutable(entry, true))
        GTEST_SKIP() << "the file system cannot make the entry undeletable here";
    const bool deleted = controller.SetTrayStartupShortcut(false);
    SetImmutable(entry, false);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(controller.IsTrayStartupShortcutPresent());
}

}  // namespace
