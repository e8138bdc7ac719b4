// The sync controller: the schedule arithmetic, the run error texts and the
// dump names as tables; whole runs against the stand-in service, with the
// test's thread as the user-interface thread that drains the idle-time
// calls.

#include "qbclient/sync/controller/SyncController.h"
#include "qbclient/sync/controller/SyncErrorBoxes.h"
#include "qbclient/sync/controller/SyncSchedule.h"

#include "qbclient/sync/controller/tests/RecordingDialogs.h"

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/base/SyncContext.h"

#include "platform/Sync.h"
#include "platform/Thread.h"

#include "qbclient/store/items/Tran.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

TEST(SyncScheduleTest, TheServiceRateGivesWholeMinutesOfAtLeastOne)
{
    EXPECT_EQ(syncschedule::ServiceSyncMinutes(30000), 1u);
    EXPECT_EQ(syncschedule::ServiceSyncMinutes(900000), 15u);
    EXPECT_EQ(syncschedule::ServiceSyncMinutes(0), 1u);
    EXPECT_EQ(syncschedule::ServiceSyncMinutes(119999), 1u);
}

TEST(SyncScheduleTest, TheNextRunIsOnePeriodAfterTheLastOrNow)
{
    constexpr double kMinute = 1.0 / 1440.0;
    const double now = 46000.5;
    struct Case {
        double last;
        DWORD period;
        double expected;
    };
    const Case cases[] = {
        {now - 10 * kMinute, 30, now + 20 * kMinute},  // 10 minutes ago, 30-minute period
        {0, 30, now},                                   // never synced
        {now + 5 * kMinute, 30, now},                   // last run in the future
        {now - 30 * kMinute, 30, now},                  // a whole period passed
        {now - 2 * kMinute, 15, now + 13 * kMinute},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(syncschedule::NextAutoSyncTime(now, c.last, c.period), c.expected, 1e-9) << c.last;
}

TEST(SyncErrorTextTest, CodesHaveTheirKeysAndTexts)
{
    struct Case {
        int code;
        const char16_t* key;
        const char16_t* text;
    };
    const Case cases[] = {
        {1, u"SyncError_syncFailedForUnknownReason", u"Sync failed for unknown reason"},
        {6, u"SyncError_syncFailedDueToInvalidAuth", u"Invalid username and/or password"},
        {9, u"SyncError_syncCouldnotConnectToServer", u"Could not connect to Coralink server"},
        {14, u"SyncError_syncAuthTokenExpired",
         u"This application's access was revoked via the Coralink web service, please re-enter your password"},
        {23, u"SyncError_syncFailedDueToBusinessNotebooksLimitReached",
         u"Sync failed due to reaching team notebooks limit"},
        {21, u"SyncError_unknown", u"Error: 21"},
        {24, u"SyncError_unknown", u"Error: 24"},
        {0, u"SyncError_unknown", u"Error: 0"},
        {-3, u"SyncError_unknown", u"Error: -3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SyncErrorKey(c.code), CString(c.key)) << c.code;
        EXPECT_EQ(SyncErrorMessage(c.code), CString(c.text)) << c.code;
    }
}

TEST(SyncDumpNameTest, UnsafeCharactersBecomeUnderscoresAndNamesAreCounted)
{
    EXPECT_EQ(syncschedule::DumpBaseName(u""), CString(u"Dump"));
    EXPECT_EQ(syncschedule::DumpBaseName(u"a/b:c"), CString(u"Dump 'a_b_c'"));
    EXPECT_EQ(syncschedule::DumpBaseName(u"<>|?*\"\\"), CString(u"Dump '_______'"));

    const std::filesystem::path folder = std::filesystem::path(coralink::testing::TestHome()) / "dumps";
    std::filesystem::create_directories(folder);
    const CString prefix = Utf8ToCString(folder.string().c_str()) + u"/";
    const CString base = syncschedule::DumpBaseName(u"x/y");
    std::vector<CString> names;
    for (int dump = 0; dump < 3; ++dump) {
        names.push_back(syncschedule::ChooseDumpFileName(prefix, base));
        ASSERT_TRUE(CFile::WriteAll((prefix + names.back()).GetString(), "d", 1));
    }
    EXPECT_EQ(names, (std::vector<CString>{u"Dump 'x_y'.bin", u"Dump 'x_y' [1].bin", u"Dump 'x_y' [2].bin"}));
}

// Records what the listeners hear, and on which thread.
class CRecordingListener : public ISyncNotificationListener {
public:
    void OnSyncStarting(DWORD) override { Record(u"starting"); }
    void OnSyncFinished(DWORD, const SyncRunSummary* summary) override
    {
        Record(u"finished");
        finishedStatus = summary->status;
        finished = true;
    }
    void OnSyncStatusChange(int status) override { statuses.push_back(status), Record(u"status"); }

    void Record(const char16_t* what)
    {
        events.push_back(what);
        threads.push_back(GetCurrentThreadId());
    }

    std::vector<CString> events;
    std::vector<DWORD> threads;
    std::vector<int> statuses;
    int finishedStatus = 0;
    bool finished = false;
};

class SyncControllerTest : public accountsynctest::CAccountSyncTest {
protected:
    void TearDown() override
    {
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
        CAccountSyncTest::TearDown();
    }

    // Drains the idle-time calls on this (the UI) thread until `done`.
    template <class Done>
    bool PumpUntil(Done done)
    {
        COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Instance();
        for (int round = 0; round < 6000; ++round) {
            idle->ExecuteAll();
            if (done())
                return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(SyncControllerTest, ARunNotifiesOnlyOnTheUiThreadAndASecondIsRefused)
{
    ASSERT_EQ(Global::Instance().GetMainThreadId(), GetCurrentThreadId());
    CSyncController controller(&m_base);
    // A single note being synced holds the run at its start.
    controller.OnNoteSyncStarted();
    CRecordingListener listener;
    controller.AddListener(&listener);

    ASSERT_TRUE(controller.StartSync(0));
    EXPECT_FALSE(controller.StartSync(0));
    EXPECT_TRUE(controller.IsSyncRunning());
    controller.OnNoteSyncFinished();
    ASSERT_TRUE(PumpUntil([&] { return listener.finished; }));

    EXPECT_EQ(listener.events.front(), CString(u"status"));
    EXPECT_EQ(listener.statuses.front(), SyncStatusStarting);
    EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), CString(u"starting")), listener.events.end());
    EXPECT_EQ(listener.finishedStatus, SyncStatusCompleted);
    for (DWORD thread : listener.threads)
        EXPECT_EQ(thread, GetCurrentThreadId());
    EXPECT_EQ(controller.GetStatus(), SyncStatusCompleted);
    EXPECT_FALSE(controller.IsSyncRunning());
    EXPECT_EQ(g_syncRunning.load(), 0);
    // The next run may start once the last one finished.
    EXPECT_TRUE(controller.StartSync(0));
    ASSERT_TRUE(PumpUntil([&] { return !controller.IsSyncRunning(); }));
    controller.RemoveListener(&listener);
}

TEST_F(SyncControllerTest, StopSyncAndWaitWithoutARunLeavesTheStopFlagForTheNextStart)
{
    CSyncController controller(&m_base);
    EXPECT_FALSE(controller.StopSyncAndWait());
    EXPECT_TRUE(qbsync::SyncContext().IsStopRequested());
    ASSERT_TRUE(controller.StartSync(0));
    EXPECT_FALSE(qbsync::SyncContext().IsStopRequested());
    ASSERT_TRUE(PumpUntil([&] { return !controller.IsSyncRunning(); }));
}

TEST_F(SyncControllerTest, TheServiceRateSetsTheServicePeriodOnlyForAServiceDrivenAccount)
{
    CSyncController controller(&m_base);
    const UINT baseItem = m_base.GetBaseItemUid();
    const auto setPeriod = [&](UINT minutes) {
        ASSERT_TRUE(m_base.SetUInt(baseItem, Aid(AttrDict::SYNC_PERIOD), minutes));
    };
    const auto rate = [](std::int64_t millis) {
        quillbox::orbis::ClientSyncRateConfig config;
        config.__set_syncStateIntervalMillis(millis);
        return config;
    };
    setPeriod(0);
    EXPECT_TRUE(controller.OnSyncRateConfigChanged(rate(30000)));
    EXPECT_EQ(serviceSyncMinutes.load(), 1u);
    EXPECT_EQ(qbsync::SyncContext().m_syncStateIntervalMillis.load(), 30000);
    EXPECT_TRUE(controller.OnSyncRateConfigChanged(rate(900000)));
    EXPECT_EQ(serviceSyncMinutes.load(), 15u);
    setPeriod(30);
    EXPECT_TRUE(controller.OnSyncRateConfigChanged(rate(60000)));
    EXPECT_EQ(serviceSyncMinutes.load(), 15u);
    EXPECT_EQ(qbsync::SyncContext().m_syncStateIntervalMillis.load(), 60000);
}

TEST_F(SyncControllerTest, TheNextAutomaticRunFollowsThePeriodAndTheSwitches)
{
    CSyncController controller(&m_base);
    const UINT baseItem = m_base.GetBaseItemUid();
    ASSERT_TRUE(m_base.SetUInt(baseItem, Aid(AttrDict::SYNC_PERIOD), 30));
    const double lastRun = GetCurrentUtcDate() - 10.0 / 1440.0;
    ASSERT_TRUE(m_base.SetDate(baseItem, Aid(AttrDict::SYNC_LASTTIME), lastRun));
    double when = 0;
    ASSERT_TRUE(controller.GetNextAutoSyncTime(when));
    EXPECT_NEAR(when, lastRun + 30.0 / 1440.0, 1e-9);

    Global::Instance().DisableAutoSync = 1;
    EXPECT_FALSE(controller.GetNextAutoSyncTime(when));
    EXPECT_FALSE(controller.RequestAutoSync(0));
    Global::Instance().DisableAutoSync = 0;

    ASSERT_TRUE(m_base.SetUInt(baseItem, Aid(AttrDict::SYNC_PERIOD), 0xFFFFFFFF));
    EXPECT_FALSE(controller.GetNextAutoSyncTime(when));
    EXPECT_EQ(when, 0);
}

TEST_F(SyncControllerTest, ASecondFactorQuestionFromAWorkerIsAnsweredOnTheUiThread)
{
    struct CCodeHooks : ISyncControllerHooks {
        bool PromptOneTimeCode(const CString& token, const CString&, CString& code) override
        {
            askedOn = GetCurrentThreadId();
            code = token == u"pending" ? u"123456" : u"";
            return true;
        }
        std::atomic<DWORD> askedOn{0};
    } hooks;
    CSyncController controller(&m_base);
    controller.SetHooks(&hooks);
    std::string code;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        controller.OnAuthTokenProviderAuthenticationOneTimeCode(&m_base, "pending", "phone", code);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(code, "123456");
    EXPECT_EQ(hooks.askedOn.load(), GetCurrentThreadId());
}

TEST(SyncCredentialsTest, TheUserNameEndsAtItsFirstHash)
{
    CSyncController controller;
    controller.SetCredentials(u"alice#work", u"secret");
    EXPECT_EQ(controller.GetUserName(), CString(u"alice"));
    EXPECT_TRUE(controller.HasPassword());
}

}  // namespace

namespace {

// Notes marked unsyncable after upload failures, by the error code name
// the service gave.
class SyncRepairTest : public accountsynctest::CAccountSyncTest {
protected:
    UINT MarkedNote(const char* guid, const char16_t* errorName, UINT marks)
    {
        const UINT uid = NewNote(guid, u"<qbml>body</qbml>");
        Change(uid, [&](CTran&, CItem& note) {
            if (marks != 0)
                m_base.ModifyItemFlags(&note, Aid(AttrDict::LOCAL_FLAGS), 0, marks);
            note.SetTextAttr(Aid(AttrDict::SYNC_ERRORINFO), u"refused", 0);
            note.SetTextAttr(Aid(AttrDict::SYNC_ERRORINFO), errorName, 1);
        });
        return uid;
    }
    UINT Marks(UINT uid) { return m_base.GetFlags(uid, Aid(AttrDict::LOCAL_FLAGS)) & 7; }
};

TEST_F(SyncRepairTest, NonDataErrorsAreClearedOnceAndDataErrorsKeepTheirMarks)
{
    const UINT validation = MarkedNote("0b1e7c2a-0000-4000-8000-0000000000a1", u"QBML_VALIDATION", 1);
    const UINT quota = MarkedNote("0b1e7c2a-0000-4000-8000-0000000000a2", u"QUOTA_REACHED", 1);
    const UINT unknown = MarkedNote("0b1e7c2a-0000-4000-8000-0000000000a3", u"", 4);
    const UINT unmarked = MarkedNote("0b1e7c2a-0000-4000-8000-0000000000a4", u"UNKNOWN", 0);
    const UINT contentCsnBefore = m_base.GetAttrCsn(quota, Aid(AttrDict::CONTENT), 0);
    Reopen();  // a database created by this open is not repaired
    CSyncController controller(&m_base);

    ASSERT_TRUE(controller.RepairUnsyncableNotes());
    EXPECT_EQ(Marks(validation), 1u);
    EXPECT_EQ(Marks(quota), 0u);
    EXPECT_EQ(Marks(unknown), 0u);
    EXPECT_EQ(Marks(unmarked), 0u);
    EXPECT_GE(m_base.GetAttrCsn(quota, Aid(AttrDict::CONTENT), 0), contentCsnBefore);
    EXPECT_NE(m_base.GetBaseLocalFlags() & 0x2000, 0u);

    // Done once: a note marked later stays marked.
    Change(quota, [&](CTran&, CItem& note) { m_base.ModifyItemFlags(&note, Aid(AttrDict::LOCAL_FLAGS), 0, 2); });
    ASSERT_TRUE(controller.RepairUnsyncableNotes());
    EXPECT_EQ(Marks(quota), 2u);
}

TEST(SyncDumpTest, DumpsAreWrittenOnlyWhenAskedFor)
{
    CSyncController controller;
    const CString folder = Global::GetLogsFolder() + u"/";
    const CString first = folder + u"Dump 'a_b'.bin";
    DeleteFileW(first.GetString());
    Global::Instance().DumpSyncExceptionBuffers = 0;
    controller.Dump(u"a:b", u"bytes");
    EXPECT_FALSE(FileExists(first.GetString(), true));
    Global::Instance().DumpSyncExceptionBuffers = 1;
    controller.Dump(u"a:b", u"bytes");
    Global::Instance().DumpSyncExceptionBuffers = 0;
    ASSERT_TRUE(FileExists(first.GetString(), true));
    struct stat info {};
    ASSERT_EQ(stat(first.ToUtf8().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 5);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

class CSupportHooks : public ISyncControllerHooks {
public:
    void ContactSupport() override { ++contacted; }
    int contacted = 0;
};

class NoteSyncErrorTest : public accountsynctest::CAccountSyncTest {
protected:
    UINT NoteWithError(const char* guid, const char16_t* text, const char16_t* code, const char16_t* parameter)
    {
        const UINT uid = NewNote(guid, u"<qbml>body</qbml>");
        Change(uid, [&](CTran&, CItem& note) {
            note.SetTextAttr(Aid(AttrDict::SYNC_ERRORINFO), text, 0);
            note.SetTextAttr(Aid(AttrDict::SYNC_ERRORINFO), code, 1);
            note.SetTextAttr(Aid(AttrDict::SYNC_ERRORINFO), parameter, 2);
        });
        return uid;
    }
    synccontrollertest::CRecordingDialogs dialogs;
    CSupportHooks hooks;
};

TEST_F(NoteSyncErrorTest, EachErrorShowsItsBox)
{
    struct Case {
        const char* guid;
        const char16_t* text;
        const char16_t* code;
        const char16_t* parameter;
        const char16_t* shown;  // null: nothing
    };
    const Case cases[] = {
        {"0b1e7c2a-0000-4000-8000-0000000000b1", u"bad", u"QBML_VALIDATION", u"<div> in <en-note>",
         u"SyncErrorQBMLValidation ErrorInfo=<div> in <en-note>"},
        {"0b1e7c2a-0000-4000-8000-0000000000b2", u"quota", u"QUOTA_REACHED", u"Accounting.uploadLimit",
         u"SyncErrorQuotaReachedAccount"},
        {"0b1e7c2a-0000-4000-8000-0000000000b3", u"url", u"BAD_DATA_FORMAT", u"NoteAttributes.sourceURL",
         u"SyncErrorInvalidNoteSourceUrl"},
        {"0b1e7c2a-0000-4000-8000-0000000000b4", u"odd", u"BAD_DATA_FORMAT", u"Note.title",
         u"SyncErrorGeneric ErrorText=odd"},
        {"0b1e7c2a-0000-4000-8000-0000000000b5", u"boom", u"UNKNOWN", u"", u"SyncErrorGeneric ErrorText=boom"},
        {"0b1e7c2a-0000-4000-8000-0000000000b6", u"", u"", u"", nullptr},
    };
    for (const Case& c : cases) {
        const UINT note = NoteWithError(c.guid, c.text, c.code, c.parameter);
        dialogs.shown.clear();
        EXPECT_EQ(NoteSyncErrorPresenter(m_base, note, hooks).Show(), c.shown != nullptr) << c.guid;
        if (c.shown) {
            EXPECT_EQ(dialogs.shown, (std::vector<CString>{c.shown})) << c.guid;
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
    EXPECT_EQ(hooks.contacted, 0);
    dialogs.answer = u"Panic";
    const UINT note = NoteWithError("0b1e7c2a-0000-4000-8000-0000000000b7", u"x", u"UNKNOWN", u"");
    EXPECT_TRUE(NoteSyncErrorPresenter(m_base, note, hooks).Show());
    EXPECT_EQ(hooks.contacted, 1);
}

TEST_F(NoteSyncErrorTest, ALimitReachedBoxCountsTheAccountsItems)
{
    service.PutTag(accountsynctest::kUserId, Tag("one"));
    service.PutTag(accountsynctest::kUserId, Tag("two"));
    RunSync();
    EXPECT_TRUE(ShowLimitReached(m_base, 18));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].Find(u"SyncFailedDueToTagsLimitReached MaxTags="), 0);
    EXPECT_GE(dialogs.shown[0].Find(u" TagsCount=2"), 0);
    EXPECT_FALSE(ShowLimitReached(m_base, 20));
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(ShowOutdatedClient());
    EXPECT_EQ(dialogs.shown.back(), CString(u"SyncFailedDueToOutdatedClient"));
}

}  // namespace
