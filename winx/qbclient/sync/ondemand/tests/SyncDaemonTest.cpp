// The on-demand note download against the stand-in service: at most four
// downloads at once, priority 2 before 1, the 15 s failure memory on the
// replaceable clock, the worker's end after 15 s idle, and the blocking
// DownloadNotes with its message boxes.

#include "qbclient/sync/ondemand/SyncDaemon.h"
#include "qbclient/sync/ondemand/PriorityRequestQueue.h"
#include "qbclient/sync/ondemand/DownloadProgress.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "testing/Waits.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using coralink::testing::WaitUntil;
using namespace qbsync;

TEST(PriorityRequestQueueTest, HigherPrioritiesComeFirstAndAUidOnce)
{
    PriorityRequestQueue queue;
    queue.Push(5, 1);
    queue.Push(6, 1);
    queue.Push(5, 2);  // a second entry at the higher priority
    queue.Push(7, 0);
    UINT uid = 0;
    int priority = 0;
    ASSERT_TRUE(queue.Pop(uid, priority));
    EXPECT_EQ(uid, 5u);
    EXPECT_EQ(priority, 2);
    EXPECT_FALSE(queue.Contains(5));
    ASSERT_TRUE(queue.Pop(uid, priority));
    EXPECT_EQ(uid, 6u);  // the stale entry of 5 is dropped
    ASSERT_TRUE(queue.Pop(uid, priority));
    EXPECT_EQ(uid, 7u);
    EXPECT_FALSE(queue.Pop(uid, priority));
    EXPECT_TRUE(queue.IsEmpty());
}

// Records the order in which downloads start.
class CSubmissions : public ISyncDaemonNotificationListener {
public:
    void OnSyncDaemonNoteRequestSubmitted(UINT uid) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_order.push_back(uid);
    }
    size_t PositionOf(UINT uid)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<size_t>(std::find(m_order.begin(), m_order.end(), uid) - m_order.begin());
    }

private:
    std::mutex m_lock;
    std::vector<UINT> m_order;
};

class SyncDaemonTest : public ondemandtest::COnDemandTest {
protected:
    void SetUp() override
    {
        COnDemandTest::SetUp();
        daemon = CSyncDaemon::Instance();
        daemon->AddNoteCallback(&wanted);
    }
    void TearDown() override
    {
        service.SetRequestDelay(0);
        daemon->RemoveNoteCallback(&wanted);
        daemon->OnBaseClosing();
        WaitUntil([&] { return daemon->GetThread().GetLoadingCount() == 0; });
        COnDemandTest::TearDown();
    }

    bool Idle(UINT uid) { return !daemon->GetThread().IsLoading(uid) && !daemon->GetThread().IsRequested(uid); }

    CSyncDaemon* daemon = nullptr;
    ondemandtest::CWantEverything<ISyncDaemonCallback> wanted;
};

TEST_F(SyncDaemonTest, TenPartialNotesDownloadAtMostFourAtATime)
{
    std::vector<UINT> notes;
    for (int i = 0; i < 10; ++i)
        notes.push_back(PartialNote(i));
    ASSERT_EQ(Sql("SELECT count(*) FROM note_attr WHERE partial_sync = 1;"), "10\n");
    EXPECT_EQ(daemon->GetNoteStatusText(notes[0]).ToUtf8(), "Pending...");

    service.SetRequestDelay(150);
    for (const UINT uid : notes)
        daemon->RequestNote(uid, 1);
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(notes.begin(), notes.end(), [&](UINT n) { return HasContent(n); }); }));

    EXPECT_LE(service.MaxConcurrentRequests(), 4);
    EXPECT_GE(service.MaxConcurrentRequests(), 2);
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE partial_sync = 1;"), "0\n");
    std::string content;
    m_base.GetNoteContentUtf8(notes[3], content);
    EXPECT_EQ(content, Content(3));
}

TEST_F(SyncDaemonTest, ANoteNeededNowOvertakesQueuedListRequests)
{
    std::vector<UINT> notes;
    for (int i = 0; i < 8; ++i)
        notes.push_back(PartialNote(i));
    CSubmissions submissions;
    daemon->AddThreadListener(&submissions);
    service.SetRequestDelay(300);
    for (int i = 0; i < 7; ++i)
        daemon->RequestNote(notes[i], 1);  // four run; one waits for a unit; two stay queued
    daemon->RequestNote(notes[7], 2);
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(notes.begin(), notes.end(), [&](UINT n) { return HasContent(n); }); }));
    daemon->RemoveThreadListener(&submissions);

    EXPECT_LT(submissions.PositionOf(notes[7]), submissions.PositionOf(notes[5]));
    EXPECT_LT(submissions.PositionOf(notes[7]), submissions.PositionOf(notes[6]));
}

TEST_F(SyncDaemonTest, AFailedNoteWaitsFifteenSecondsForListRequestsButNotForNeededOnes)
{
    ondemandtest::CTestTicks clock;
    winx::CClockOverride useClock(clock);
    const UINT note = PartialNote(0);
    const auto fail = [] { throw quillbox::orbis::OrbisSystemException(); };
    service.InjectException("getNoteContent", fail, 2);
    service.InjectException("getNoteWithResultSpec", fail, 2);

    daemon->RequestNote(note, 1);
    ASSERT_TRUE(WaitUntil([&] { return daemon->GetThread().IsUnavailable(note) && Idle(note); }));
    EXPECT_FALSE(HasContent(note));
    EXPECT_EQ(daemon->GetNoteStatusText(note).ToUtf8(), "Unavailable...");

    clock.Advance(5000);
    daemon->RequestNote(note, 1);
    EXPECT_TRUE(Idle(note)) << "a list request within 15 s of the failure is ignored";

    const size_t callsBefore = service.Calls().size();
    daemon->RequestNote(note, 2);  // needed now: tried again, and fails again
    ASSERT_TRUE(WaitUntil([&] { return service.Calls().size() > callsBefore && Idle(note); }));
    EXPECT_TRUE(daemon->GetThread().IsUnavailable(note));

    clock.Advance(15000);
    daemon->RequestNote(note, 1);
    EXPECT_TRUE(Idle(note));
    clock.Advance(1);
    daemon->RequestNote(note, 1);
    ASSERT_TRUE(WaitUntil([&] { return HasContent(note); }));
    ASSERT_TRUE(WaitUntil([&] { return !daemon->GetThread().IsUnavailable(note); }));
}

TEST_F(SyncDaemonTest, TheWorkerEndsAfterFifteenSecondsWithoutWork)
{
    ondemandtest::CTestTicks clock;
    winx::CClockOverride useClock(clock);
    const UINT note = PartialNote(0);
    daemon->RequestNote(note, 2);
    ASSERT_TRUE(WaitUntil([&] { return HasContent(note); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a wake-up round without work
    EXPECT_TRUE(daemon->GetThread().IsRunning());
    EXPECT_FALSE(syncLog.AnyLineContains("CSyncDaemonThread::Run: exiting thread"));

    clock.Advance(15001);
    ASSERT_TRUE(WaitUntil([&] { return !daemon->GetThread().IsRunning(); }));
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncDaemonThread::Run: exiting thread"));

    const UINT next = PartialNote(1);  // the next request starts it again
    daemon->RequestNote(next, 2);
    ASSERT_TRUE(WaitUntil([&] { return HasContent(next); }));
}

TEST_F(SyncDaemonTest, NotesNobodyWantsAnyMoreAreNotDownloaded)
{
    daemon->RemoveNoteCallback(&wanted);
    const UINT note = PartialNote(0);
    daemon->RequestNote(note, 1);
    ASSERT_TRUE(WaitUntil([&] { return Idle(note); }));
    EXPECT_TRUE(service.CallsOf("getNoteContent").empty());
    EXPECT_TRUE(service.CallsOf("getNoteWithResultSpec").empty());
    EXPECT_FALSE(HasContent(note));
    daemon->AddNoteCallback(&wanted);
}

TEST_F(SyncDaemonTest, DownloadNotesNamesTheFailedNoteThenReportsTheFailure)
{
    const UINT first = PartialNote(0);
    const UINT failing = PartialNote(1, "A note whose title is much longer than forty characters", kNotOnService);
    const UINT third = PartialNote(2);
    daemon->RemoveNoteCallback(&wanted);  // only the blocking download wants them
    EXPECT_FALSE(daemon->DownloadNotes({first, failing, third}));
    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown.front().ToUtf8(), "NoteDownloadFailure Note=A note whose title is much longer tha...");
    EXPECT_EQ(dialogs.shown.back().ToUtf8(), "NotesDownloadFailure");
    // The first failure ends the wait; the other two were running and finish.
    EXPECT_TRUE(WaitUntil([&] { return HasContent(first) && HasContent(third); }));
}

TEST_F(SyncDaemonTest, DownloadNotesOfCompleteNotesAsksNothingAndOfflineRefuses)
{
    const UINT note = PartialNote(0);
    winx::SetConnectedStateOverride(false);
    EXPECT_FALSE(daemon->DownloadNotes({note}));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].ToUtf8(), "NotesDownloadNoInternet");
    EXPECT_TRUE(Idle(note));
    EXPECT_FALSE(daemon->GetThread().IsRunning());

    winx::SetConnectedStateOverride(true);
    EXPECT_TRUE(daemon->DownloadNotes({note}));
    EXPECT_TRUE(HasContent(note));
    EXPECT_TRUE(daemon->DownloadNotes({note}));  // nothing partial: at once
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

// The progress window's part: records what it was started with and
// presses Cancel at once.
class CCancellingProgress : public IDownloadProgress {
public:
    explicit CCancellingProgress(std::vector<std::string>& journal) : m_journal(journal) {}
    void Start(const DownloadProgressRequest& request) override
    {
        m_journal.push_back(request.text.ToUtf8() + " after " + std::to_string(request.showAfterMs));
        request.cancelled->store(true);
    }
    void SetPosition(UINT position, UINT total) override
    {
        m_journal.push_back(std::to_string(position) + "/" + std::to_string(total));
    }
    void Stop() override { m_journal.push_back("stop"); }

private:
    std::vector<std::string>& m_journal;
};

TEST_F(SyncDaemonTest, ACancelledDownloadReturnsFalseWithoutAMessage)
{
    const UINT note = PartialNote(0);
    std::vector<std::string> journal;
    const DownloadProgressFactory previous =
        SetDownloadProgressFactory([&] { return std::make_unique<CCancellingProgress>(journal); });
    service.SetRequestDelay(500);
    daemon->RemoveNoteCallback(&wanted);
    EXPECT_FALSE(daemon->DownloadNotes({note}));
    SetDownloadProgressFactory(previous);
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal.front(), "Synchronizing notes... after 500");
    EXPECT_EQ(journal[1], "0/1");
    EXPECT_EQ(journal.back(), "stop");
}

}  // namespace
