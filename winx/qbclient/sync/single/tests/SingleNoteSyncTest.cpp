// One-note sync and instant sync against the stand-in service and a real
// database file: creation and update of one note, the conflict copy, the
// per-note lock that keeps two creations of one note apart, the delay
// queue on the test clock, and the paths that drop requests.

#include "qbclient/sync/single/tests/SingleNoteFixture.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/store/bulk/NoteUsage.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/single/SyncNote.h"
#include "qbclient/sync/single/SyncNoteController.h"

#include "platform/Clock.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace accountsynctest;
using namespace singlenotetest;
using qbsync::CSyncNote;
using qbsyncnote::CSyncNoteController;

class SingleNoteSyncTest : public CSingleNoteTest {
protected:
    void TearDown() override
    {
        if (CSyncNoteController* controller = CSyncNoteController::Peek())
            controller->ClearPending();
        CSingleNoteTest::TearDown();
    }

    void Edit(UINT note, const std::string& text)
    {
        Change(note, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, Qbml(text).c_str())); });
    }
    std::string ContentOf(UINT uid)
    {
        CString content;
        m_base.GetNoteContent(content, uid);
        return content.ToUtf8();
    }
    std::vector<UINT> NotesIn(UINT notebook)
    {
        std::vector<UINT> notes;
        m_base.GetNotebookNotesAndResources(notebook, notes);
        return notes;
    }
};

TEST_F(SingleNoteSyncTest, ANewNoteIsCreatedThenUpdatedAndANotSyncedNotebookSendsNothing)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT local = Notebook(u"Kept here", 0x2);
    const UINT note = Note(inbox, u"plan", "first");
    const UINT kept = Note(local, u"kept", "private");

    EXPECT_TRUE(SyncOne(note));
    EXPECT_EQ(CallCount("createNote"), 1u);
    ASSERT_FALSE(GuidOf(note).empty());

    Edit(note, "second");
    EXPECT_TRUE(SyncOne(note));
    EXPECT_EQ(CallCount("updateNote"), 1u);
    const auto notes = service.NotesOf(kUserId);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].content.find("second"), std::string::npos);
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::USN)), static_cast<UINT>(notes[0].updateSequenceNum));

    EXPECT_FALSE(SyncOne(kept));
    EXPECT_FALSE(SyncOne(0));
    EXPECT_EQ(CallCount("createNote"), 1u);
}

TEST_F(SingleNoteSyncTest, BothSidesChangedWithDifferentHashesKeepsACopyAndTakesTheServiceVersion)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"plan", "base");
    ASSERT_TRUE(SyncOne(note));
    const std::string guid = GuidOf(note);
    ASSERT_TRUE(service.EditUploadedNote(kUserId, guid, Qbml("theirs")));
    Edit(note, "mine");
    struct CConflicts : qbsync::ISyncConflictCallback {
        void OnSyncConflict(const quillbox::orbis::Note& note) override { guids.push_back(note.guid); }
        std::vector<std::string> guids;
    } heard;
    qbsync::SyncContext().m_conflictCallback = &heard;
    CNoteUsage usage(&m_base);
    ASSERT_TRUE(usage.Open());
    ASSERT_TRUE(usage.Update({{note, 46000.5}}));

    EXPECT_TRUE(SyncOne(note));
    qbsync::SyncContext().m_conflictCallback = nullptr;
    EXPECT_EQ(heard.guids, std::vector<std::string>{guid});

    const UINT conflicts = m_base.FindNotebookByName(u"Conflicting Changes");
    ASSERT_NE(conflicts, 0u);
    const auto copies = NotesIn(conflicts);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(ContentOf(copies[0]).find("mine"), std::string::npos);
    std::vector<UINT> used;
    ASSERT_TRUE(usage.GetNotesNewerThan(46000, used));
    EXPECT_EQ(used.size(), 2u) << "the copy keeps the note's last use";
    EXPECT_NE(ContentOf(note).find("theirs"), std::string::npos);
    EXPECT_EQ(CallCount("updateNote"), 0u);  // nothing of the note was left to send
}

TEST_F(SingleNoteSyncTest, AServiceHashEqualToTheLastSyncedOneMakesNoCopyAndSendsTheLocalChange)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"plan", "base");
    ASSERT_TRUE(SyncOne(note));
    // The service's content is the one last synced; only its USN moved.
    ASSERT_TRUE(service.EditUploadedNote(kUserId, GuidOf(note), Qbml("base")));
    Edit(note, "mine");

    EXPECT_TRUE(SyncOne(note));

    EXPECT_EQ(m_base.FindNotebookByName(u"Conflicting Changes"), 0u);
    EXPECT_EQ(CallCount("updateNote"), 1u);
    EXPECT_NE(service.NotesOf(kUserId)[0].content.find("mine"), std::string::npos);
}

TEST_F(SingleNoteSyncTest, AResourceTheServiceAddedComesWithItsBody)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"plan", "base");
    ASSERT_TRUE(SyncOne(note));
    // Another device added a picture to the note.
    quillbox::orbis::Note edited = service.NotesOf(kUserId).at(0);
    const std::string content = Qbml("with a picture");
    edited.__set_updateSequenceNum(edited.updateSequenceNum + 10);
    edited.__set_contentHash(resourcetest::Md5Bytes(content));
    edited.__set_contentLength(static_cast<int32_t>(content.size()));
    const std::string body = "\x89PNG\r\n\x1A\n picture bytes";
    quillbox::orbis::Resource listed;
    listed.__set_guid("0b1e7c2a-0000-4000-8000-0000000000aa");
    listed.__set_noteGuid(edited.guid);
    listed.__set_mime("image/png");
    quillbox::orbis::Data data;
    data.__set_body(body);  // the note download leaves it out
    data.__set_size(static_cast<int32_t>(body.size()));
    data.__set_bodyHash(resourcetest::Md5Bytes(body));
    listed.__set_data(data);
    edited.__set_resources({listed});
    service.AddNote(edited, content);

    EXPECT_TRUE(SyncOne(note));

    std::vector<UINT> resources;
    m_base.GetNoteResources(note, resources);
    ASSERT_EQ(resources.size(), 1u);
    CBuffer stored;
    ASSERT_TRUE(m_base.GetResourceData(resources[0], stored));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.GetData()), stored.GetSize()), body);
    EXPECT_NE(ContentOf(note).find("with a picture"), std::string::npos);
    EXPECT_TRUE(syncLog.Errors().empty());
}

TEST_F(SingleNoteSyncTest, ACoEditingNoteNeverGetsAConflictCopy)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"shared doc", "base");
    ASSERT_TRUE(SyncOne(note));
    ASSERT_TRUE(service.EditUploadedNote(kUserId, GuidOf(note), Qbml("theirs")));
    Change(note, [&](CTran&, CItem& item) {
        item.SetTextAttr(Aid(AttrDict::CONTENT_CLASS), RTE_NOTE_CONTENT_CLASS);
        ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, Qbml("mine").c_str()));
    });

    SyncOne(note);

    EXPECT_EQ(m_base.FindNotebookByName(u"Conflicting Changes"), 0u);
}

TEST_F(SingleNoteSyncTest, TwoConcurrentSyncsOfANewNoteMakeOneCreateNote)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"plan", "first");
    std::atomic<int> succeeded{0};
    std::thread first([&] { succeeded += SyncOne(note) ? 1 : 0; });
    std::thread second([&] { succeeded += SyncOne(note) ? 1 : 0; });
    first.join();
    second.join();

    EXPECT_EQ(succeeded.load(), 2);
    EXPECT_EQ(CallCount("createNote"), 1u);
    EXPECT_EQ(service.NotesOf(kUserId).size(), 1u);
    EXPECT_EQ(qbsync::CNoteSyncLocks::Instance().EntryCount(), 0u);
}

// ---------------------------------------------------------------------------
// Instant sync on the test clock

class InstantSyncTest : public SingleNoteSyncTest {
protected:
    void SetUp() override
    {
        SingleNoteSyncTest::SetUp();
        Global::Instance().EnableInstantSync = 1;
        Global::Instance().InstantSyncDelayOverride = 5;
        Global::Instance().DisableAutoSync = 0;
        Commit([&](CTran& tran) {
            tran.GetItem(m_base.GetBaseItemUid())->SetUIntAttr(Aid(AttrDict::SYNC_PERIOD), 0);
        });
        controller = CSyncNoteController::Instance();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        controller->ClearPending();
        controller->GetThread().StopWorker();
        Global::Instance().InstantSyncDelayOverride = 0;
        SingleNoteSyncTest::TearDown();
    }
    // Moves the clock on and lets the thread run its round.
    void Advance(std::uint64_t milliseconds)
    {
        clock.Advance(milliseconds);
        controller->GetThread().Wake();
        ::Sleep(0);
    }
    // Notes "being edited" in a note view.
    class CEditingView : public qbsyncnote::ISyncNoteEditorCallback {
    public:
        bool OnSyncNoteCheckNoteBeingEdited(UINT uid) override { return uid == editing; }
        UINT editing = 0;
    };

    winx::CManualClock clock;
    winx::CClockOverride clockOverride{clock};
    CSyncNoteController* controller = nullptr;
};

TEST_F(InstantSyncTest, TwoSavesThreeSecondsApartGoUpTogetherAfterTheLastDelayAndAnEditedNoteIsDropped)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT first = Note(inbox, u"first", "one");
    const UINT second = Note(inbox, u"second", "two");
    const UINT open = Note(inbox, u"open", "three");
    ASSERT_TRUE(SyncOne(first));
    ASSERT_TRUE(SyncOne(second));
    ASSERT_TRUE(SyncOne(open));
    CEditingView view;
    view.editing = open;
    controller->AddSyncNoteCallback(&view);

    Edit(second, "two, changed");
    Edit(open, "three, changed");
    controller->EnqueueNotes({second, open});
    Advance(3000);
    Edit(first, "one, changed");
    controller->EnqueueNotes({first});
    Advance(4900);  // t = 7.9 s: the latest note is not due yet
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CallCount("updateNote"), 0u);

    Advance(200);  // t = 8.1 s
    EXPECT_TRUE(WaitFor([&] { return CallCount("updateNote") == 2; }));
    const auto calls = service.CallsOf("updateNote");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(controller->GetQueuedCount(), 0u);
    // Submitted latest-due first, sent in uid order, the open note left out.
    const auto debug = syncLog.Lines(qbsync::SYNC_LOG_DEBUG);
    const auto submitted = [&](UINT uid) {
        const std::string text = "CSyncNoteController::SyncNote: " + std::to_string(uid);
        return std::find_if(debug.begin(), debug.end(),
                            [&](const std::string& line) { return line.rfind(text, 0) == 0; }) -
               debug.begin();
    };
    EXPECT_LT(submitted(first), submitted(second));
    EXPECT_EQ(submitted(open), static_cast<long>(debug.size()));
    const auto notes = service.NotesOf(kUserId);
    const auto usnOf = [&](UINT uid) {
        return std::find_if(notes.begin(), notes.end(), [&](const auto& note) { return note.guid == GuidOf(uid); })
            ->updateSequenceNum;
    };
    EXPECT_LT(first, second);
    EXPECT_LT(usnOf(first), usnOf(second));
    for (const auto& note : notes) {
        if (note.guid == GuidOf(open)) {
            EXPECT_EQ(note.content.find("changed"), std::string::npos);
        } else {
            EXPECT_NE(note.content.find("changed"), std::string::npos) << note.title;
        }
    }
    controller->RemoveSyncNoteCallback(&view);
}

TEST_F(InstantSyncTest, SyncNoteNowReturnsWhenClearPendingOrADeletionDropsItsRequest)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT busy = Note(inbox, u"busy", "one");
    const UINT waiting = Note(inbox, u"waiting", "two");
    const UINT deleted = Note(inbox, u"deleted", "three");
    auto holdBusy = std::make_unique<qbsync::CNoteSyncLockScope>(busy);  // the thread blocks on this note
    ASSERT_TRUE(controller->SyncNote(busy));

    std::atomic<int> returned{0};
    std::atomic<bool> waitingResult{true}, deletedResult{true};
    std::thread first([&] {
        waitingResult = controller->SyncNoteNow(waiting);
        ++returned;
    });
    std::thread second([&] {
        deletedResult = controller->SyncNoteNow(deleted);
        ++returned;
    });
    ASSERT_TRUE(WaitFor([&] { return controller->GetThread().HasRequests(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both queued
    CUidVector gone;
    gone.Insert(deleted);
    controller->OnNotesDeleted(gone, 0);
    controller->ClearPending();
    first.join();
    second.join();
    EXPECT_EQ(returned.load(), 2);
    EXPECT_FALSE(waitingResult.load());
    EXPECT_FALSE(deletedResult.load());

    holdBusy.reset();
    EXPECT_TRUE(WaitFor([&] { return CallCount("createNote") == 1; }));
    EXPECT_TRUE(GuidOf(waiting).empty());
}

TEST_F(InstantSyncTest, AFailingObserverKeepsNeitherTheSyncNorTheMonitorFromTheirWork)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"plan", "one");
    class CThrowingObserver : public qbsyncnote::ISyncNoteProcessingCallback {
    public:
        void OnSyncNoteStartProcessingNote(UINT) override { throw std::runtime_error("observer failed"); }
        void OnSyncNoteFinishedProcessingNote(UINT, int, int) override { throw std::runtime_error("observer failed"); }
    } throwing;
    controller->AddSyncNoteCallback(&throwing);
    // Registered after the failing observer, as the sync controller's may be.
    std::atomic<int> starts{0}, ends{0};
    qbsyncnote::CSyncNoteMonitor monitor([&](bool busy) { ++(busy ? starts : ends); });

    // The waiter hears of its note before the observers do.
    EXPECT_TRUE(controller->SyncNoteNow(note));
    EXPECT_TRUE(WaitFor([&] { return ends.load() == 1; }));
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(WaitForSingleObject(monitor.GetEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(CallCount("createNote"), 1u);
    controller->RemoveSyncNoteCallback(&throwing);

    // A failed sync reports too.
    Edit(note, "changed");
    service.InjectException("getNoteWithResultSpec", [] { throw std::runtime_error("broken"); });
    EXPECT_FALSE(controller->SyncNoteNow(note));
    EXPECT_TRUE(WaitFor([&] { return ends.load() == 2; }));
    EXPECT_EQ(WaitForSingleObject(monitor.GetEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(InstantSyncTest, RequestsAddedAroundTheIdleExitAllRun)
{
    const UINT inbox = Notebook(u"Inbox");
    std::vector<UINT> notes;
    for (int index = 0; index < 3; ++index)
        notes.push_back(Note(inbox, u"note", "text " + std::to_string(index)));
    // Just before the idle limit, at it, and while the thread is ending.
    const std::uint64_t limitMs = controller->GetIdleLimitSeconds() * 1000ull;
    EXPECT_TRUE(controller->SyncNoteNow(notes[0]));
    Advance(limitMs - 1);
    EXPECT_TRUE(controller->SyncNoteNow(notes[1]));
    Advance(limitMs);
    EXPECT_TRUE(controller->SyncNoteNow(notes[2]));
    Advance(limitMs + 1);
    std::thread late([&] { EXPECT_TRUE(controller->SyncNoteNow(notes[0])); });
    Advance(1);
    late.join();
    EXPECT_EQ(CallCount("createNote"), 3u);
}

TEST_F(InstantSyncTest, ASavedNoteIsQueuedByTheDatabaseNotificationOnlyWithoutASyncPeriod)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"plan", "one");
    COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Instance();
    idle->ExecuteAll();  // the notifications of the set-up
    controller->ClearPending();

    Edit(note, "two");
    idle->ExecuteAll();
    EXPECT_EQ(controller->GetQueuedCount(), 1u);

    controller->ClearPending();
    Commit([&](CTran& tran) { tran.GetItem(m_base.GetBaseItemUid())->SetUIntAttr(Aid(AttrDict::SYNC_PERIOD), 5); });
    Edit(note, "three");
    idle->ExecuteAll();
    EXPECT_EQ(controller->GetQueuedCount(), 0u);
    EXPECT_FALSE(controller->IsInstantSyncEnabled());
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncNoteController::OnNotesUpdated(" + std::to_string(note) +
                                        ";) IsInstantSyncEnabled() return false"));
}

}  // namespace
