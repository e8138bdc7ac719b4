// Edit locks and note viewers against the stand-in service and a real
// database file, on the test clock: the lock state's conversion and
// comparisons, a status request that names another user as holder, the
// renewal, release and clean-up of this user's lock, and the batches and
// pacing of the viewer requests.

#include "qbclient/sync/single/tests/SingleNoteFixture.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/sync/locking/NoteLockingClient.h"
#include "qbclient/sync/locking/NoteLockingController.h"
#include "qbclient/sync/locking/NoteViewersController.h"
#include "qbclient/sync/single/SingleNoteHooks.h"
#include "qbclient/sync/single/SyncNote.h"
#include "testing/service/StandInNoteLocks.h"

#include "platform/Clock.h"

#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace accountsynctest;
using namespace singlenotetest;
using qbnotelocking::CNoteLockingClient;
using qbnotelocking::CNoteLockingController;
using qbnotelocking::CNoteViewersController;
using qbnotelocking::NoteLockState;
using quillbox::orbis::NoteLockStatus;

constexpr double kSecond = 1.0 / 86400;
constexpr int64_t kHourMs = 3600000;

// ---------------------------------------------------------------------------
// The state

NoteLockStatus StatusOf(int32_t usn, int32_t holder, int64_t renewBy, std::vector<int32_t> viewers)
{
    NoteLockStatus status;
    status.__set_noteUpdateSequenceNumber(usn);
    if (holder != 0) {
        status.__set_lockHolderUserId(holder);
        status.__set_lockRenewBy(renewBy);
    }
    status.__set_viewingUserIds(viewers);
    status.__set_refreshIntervalMillis(30000);
    return status;
}

TEST(NoteLockStateTest, ConversionCorrectsTheServiceClockAndCollapsesViewers)
{
    const int64_t renewBy = 1767225660000;  // 2026-01-01 00:01:00 UTC
    double renewByDate = 0;
    TimestampToDate(renewBy, renewByDate);
    const double now = renewByDate - 60 * kSecond;

    NoteLockState plain;
    plain.FromNoteLockStatus(StatusOf(7, 2, renewBy, {3, 3, 4}), now);
    EXPECT_NEAR(plain.lockRenewBy, renewByDate, 0.001 * kSecond);
    EXPECT_EQ(plain.viewingUserIds, (std::set<int32_t>{3, 4}));
    EXPECT_NEAR(plain.viewerExpiryTime, now + 30 * kSecond, 0.001 * kSecond);

    // The service's clock an hour behind ours: its renew-by time is an
    // hour later on our clock.
    NoteLockStatus behind = StatusOf(7, 2, renewBy, {3});
    behind.__set_currentTime(renewBy - 60000 - kHourMs);
    NoteLockState corrected;
    corrected.FromNoteLockStatus(behind, now);
    EXPECT_NEAR(corrected.lockRenewBy, renewByDate + 3600 * kSecond, 0.001 * kSecond);

    // Comparisons: times alone differ.
    NoteLockState later = plain;
    later.lockRenewBy += kSecond;
    later.viewerExpiryTime += kSecond;
    EXPECT_FALSE(later == plain);
    EXPECT_TRUE(later.EqualsIgnoringTimes(plain));
    later.viewingUserIds.insert(9);
    EXPECT_FALSE(later.EqualsIgnoringTimes(plain));

    // No update sequence number: no state.
    NoteLockState none;
    none.FromNoteLockStatus(StatusOf(0, 2, renewBy, {}), now);
    EXPECT_TRUE(none.IsEmpty());
}

// ---------------------------------------------------------------------------
// Locks against the stand-in

// The hooks of a program whose user may be idle.
class CActivityHooks : public qbsync::ISingleNoteHooks {
public:
    DWORD GetLastInputTick() override { return lastInput.load(); }
    std::atomic<DWORD> lastInput{0};
};

// A note view's side of a lock client.
class CRecordingView : public qbnotelocking::INoteLockingClientCallback {
public:
    void OnNoteLockingStatusUpdated(UINT, const NoteLockState& state, bool lostLock) override
    {
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(state);
        lost = lost || lostLock;
    }
    bool OnNoteLockStatusUpdateNeeded(UINT) override { return true; }
    bool OnNoteLockAcquireLockNeeded(UINT) override { return wantsLock.load(); }

    NoteLockState Last()
    {
        std::lock_guard<std::mutex> guard(lock);
        return states.empty() ? NoteLockState() : states.back();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return states.size();
    }

    std::mutex lock;
    std::vector<NoteLockState> states;
    bool lost = false;
    std::atomic<bool> wantsLock{true};
};

class NoteLockingTest : public CSingleNoteTest {
protected:
    static constexpr int32_t kAliceId = 1;
    static constexpr int32_t kBobId = 2;

    void SetUp() override
    {
        CSingleNoteTest::SetUp();
        coralink::testing::StandInUser bob;
        bob.id = kBobId;
        bob.username = "bob";
        bob.shardId = "s1";
        bob.authToken = "bob-token";
        service.AddUser(bob);
        hooks.lastInput = GetTickCount();
        qbsync::SetSingleNoteHooks(&hooks);
    }
    void TearDown() override
    {
        if (CNoteLockingController* controller = CNoteLockingController::Peek())
            controller->ReleaseLocksAndClean();
        if (CNoteViewersController* viewers = CNoteViewersController::Peek())
            viewers->OnBaseClosing();
        qbsync::SetSingleNoteHooks(nullptr);
        CSingleNoteTest::TearDown();
    }

    void SignInAs(int32_t userId, const std::string& name, const std::string& token)
    {
        provider->accountToken = token;
        provider->accountUser.__set_id(userId);
        provider->accountUser.__set_username(name);
        Commit([&](CTran& tran) {
            tran.GetItem(m_base.GetBaseItemUid())->SetUIntAttr(Aid(AttrDict::SYNC_USERID), static_cast<UINT>(userId));
        });
        controller = CNoteLockingController::Instance();
        controller->OnBaseOpened();
    }
    // A note of a shared notebook, on the service.
    UINT SharedNote(const char16_t* title)
    {
        const UINT note = Note(Notebook(u"Team", 12), title, "plan");
        EXPECT_TRUE(SyncOne(note));
        return note;
    }
    // This user's lock on a new shared note, through a client of `view`.
    UINT LockedNote(CRecordingView& view, std::optional<CNoteLockingClient>& client)
    {
        const UINT note = SharedNote(u"plan");
        client.emplace(&m_base, nullptr, &view);
        EXPECT_TRUE(client->AcquireLock(note));
        EXPECT_TRUE(WaitFor([&] { return controller->IsNoteLockedByMe(note); }));
        return note;
    }
    int32_t ServiceUsn(UINT note)
    {
        for (int32_t user : {kAliceId, kBobId})
            for (const auto& stored : service.NotesOf(user))
                if (stored.guid == GuidOf(note))
                    return stored.updateSequenceNum;
        return 0;
    }
    // The stand-in's lock times run on the test clock too.
    int64_t ServiceNow() const { return winx::Clock().UnixTimeMs(); }
    void Advance(std::uint64_t milliseconds)
    {
        clock.Advance(milliseconds);
        controller->OnIdle();
    }

    winx::CManualClock clock;
    winx::CClockOverride clockOverride{clock};
    CActivityHooks hooks;
    CNoteLockingController* controller = nullptr;
};

TEST_F(NoteLockingTest, BobSeesAliceAsHolderAfterOneStatusRequestAndDoesNotAskForHerLock)
{
    SignInAs(kBobId, "bob", "bob-token");
    const UINT note = SharedNote(u"plan");
    ASSERT_TRUE(controller->IsNoteLockable(note));
    service.NoteLocks().Acquire(GuidOf(note), ServiceUsn(note), kAliceId, ServiceNow());

    CRecordingView view;
    CNoteLockingClient client(&m_base, nullptr, &view);
    EXPECT_TRUE(client.RequestStatus(note));
    ASSERT_TRUE(WaitFor([&] { return view.Count() == 1; }));
    const NoteLockState state = view.Last();
    EXPECT_EQ(state.lockHolderUserId, kAliceId);
    ASSERT_TRUE(state.userContacts.count(kAliceId));
    EXPECT_EQ(state.userContacts.at(kAliceId).name, "alice");
    EXPECT_EQ(CallCount("getNoteLockStatus"), 1u);
    EXPECT_FALSE(controller->IsNoteLockedByMe(note));
    EXPECT_TRUE(controller->IsNoteLocked(note));

    // A fresh state is reported without another call; another holder's
    // lock is never asked for.
    EXPECT_TRUE(client.RequestStatus(note));
    EXPECT_EQ(CallCount("getNoteLockStatus"), 1u);
    EXPECT_FALSE(client.AcquireLock(note));
    EXPECT_EQ(CallCount("acquireNoteLock"), 0u);
}

TEST_F(NoteLockingTest, HerLockIsRenewedBeforeItsTimeWhileSheIsActiveAndReleasedFiveMinutesAfterHerLastEdit)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    CRecordingView view;
    std::optional<CNoteLockingClient> client;
    const UINT note = LockedNote(view, client);
    EXPECT_EQ(client->GetLockedNote(), note);
    EXPECT_EQ(CallCount("acquireNoteLock"), 1u);

    // The lock runs 60 s; the renewal comes 5 s before.
    const std::uint64_t lockMs = coralink::testing::CStandInNoteLocks::kLockMs;
    Advance(lockMs - 7000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CallCount("acquireNoteLock"), 1u);
    hooks.lastInput = GetTickCount();
    Advance(3000);
    EXPECT_TRUE(WaitFor([&] { return CallCount("acquireNoteLock") == 2; }));

    // Idle since: no renewal. A local edit at 4 minutes keeps the lock
    // until 5 minutes after it.
    hooks.lastInput = GetTickCount() - CNoteLockingController::kActiveUserMs - 1;
    Advance(200000);
    CUidVector edited;
    edited.Insert(note);
    controller->OnNotesUpdated(edited, 0);
    Advance(100000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CallCount("releaseNoteLock"), 0u);
    Advance(200000);
    EXPECT_TRUE(WaitFor([&] { return CallCount("releaseNoteLock") == 1; }));
    EXPECT_EQ(CallCount("acquireNoteLock"), 2u);
    EXPECT_TRUE(WaitFor([&] { return !controller->IsNoteLockedByMe(note); }));
    EXPECT_TRUE(WaitFor([&] { return view.lost; }));
}

TEST_F(NoteLockingTest, ReleaseLocksAndCleanSendsTheReleaseBeforeTheWorkerStops)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    CRecordingView view;
    std::optional<CNoteLockingClient> client;
    const UINT note = LockedNote(view, client);

    controller->ReleaseLocksAndClean();

    EXPECT_EQ(CallCount("releaseNoteLock"), 1u);
    const NoteLockStatus status =
        service.NoteLocks().Status(GuidOf(note), ServiceUsn(note), kBobId, ServiceNow(), false);
    EXPECT_EQ(status.lockHolderUserId, 0);
    EXPECT_EQ(controller->GetMyUserId(), 0);
}

TEST_F(NoteLockingTest, AServiceClockAnHourBehindMovesTheRenewalAnHourOn)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    service.NoteLocks().SetCurrentTimeOffset(-kHourMs);
    CRecordingView view;
    std::optional<CNoteLockingClient> client;
    const UINT note = LockedNote(view, client);
    qbnotelocking::NoteLockEntry entry;
    ASSERT_TRUE(controller->GetEntry(note, entry));
    const double expected = GetCurrentUtcDate() + (3600 + 60) * kSecond;
    EXPECT_NEAR(entry.state.lockRenewBy, expected, 2 * kSecond);
}

TEST_F(NoteLockingTest, NotesOutsideSharedNotebooksAndSwitchedOffLockingAreNotLockable)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    const UINT note = SharedNote(u"plan");
    const UINT own = Notebook(u"Own");
    const UINT personal = Note(own, u"mine", "text");
    EXPECT_FALSE(controller->IsNoteLockable(personal));
    EXPECT_TRUE(controller->IsNoteLockable(note));
    Global::Instance().UIOptions = static_cast<DWORD>(Global::Instance().UIOptions) | 0x8;
    EXPECT_FALSE(controller->IsNoteLockable(note));
    CRecordingView view;
    CNoteLockingClient client(&m_base, nullptr, &view);
    EXPECT_FALSE(client.AcquireLock(note));
    EXPECT_FALSE(client.RequestStatus(note));
    Global::Instance().UIOptions = static_cast<DWORD>(Global::Instance().UIOptions) & ~0x8u;
}

TEST_F(NoteLockingTest, ANoteSharedDirectlyWithTheUserForEditingIsModifiable)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    const UINT note = SharedNote(u"plan");
    EXPECT_FALSE(m_base.HasModifyNoteShare(note));
    // Her identity, a read-only share and then an editing one.
    const std::string uid = std::to_string(note);
    Sql("INSERT INTO identity_attr (uid, user_id) VALUES (900001, " + std::to_string(kAliceId) + ");"
        "INSERT INTO identity_attr (uid, user_id) VALUES (900002, " + std::to_string(kBobId) + ");"
        "INSERT INTO notesharednote_attr (uid, note_uid, recipient_identity_uid, privilege) VALUES (900003, " + uid +
        ", 900001, 1);"
        "INSERT INTO notesharednote_attr (uid, note_uid, recipient_identity_uid, privilege) VALUES (900004, " + uid +
        ", 900002, 2);");
    EXPECT_FALSE(m_base.HasModifyNoteShare(note)) << "read-only for her, editing for bob";
    Sql("UPDATE notesharednote_attr SET privilege = 3 WHERE uid = 900003;");
    EXPECT_TRUE(m_base.HasModifyNoteShare(note));
}

// ---------------------------------------------------------------------------
// Viewers

class CShownNotes : public qbnotelocking::INoteViewersNotificationListener {
public:
    void OnNoteViewersChanged(const CUidVector& notes) override { changes.push_back(notes); }
    void FilterNotesOfInterest(CUidVector& notes) override { notes.Intersect(shown); }
    CUidVector shown;
    std::vector<CUidVector> changes;
};

TEST_F(NoteLockingTest, TwoHundredListedNotesGiveOneRequestOf150AndAnAnswerDifferingOnlyInTimesNotifiesNobody)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    CShownNotes list;
    for (int index = 0; index < 200; ++index) {
        char text[40];
        std::snprintf(text, sizeof text, "5a5a5a5a-0000-4000-8000-%012d", index + 1);
        const GUID guid = ParseGuid(std::string(text));
        list.shown.Insert(Create([&](CTran& t) { return m_base.CreateNote(t, u"listed", &guid, 0); }));
    }
    CNoteViewersController* viewers = CNoteViewersController::Instance();
    viewers->AddListener(&list);
    viewers->OnActiveFrameChanged(nullptr, true);
    std::vector<int32_t> ids;
    for (UINT uid : list.shown)
        EXPECT_FALSE(viewers->GetNoteViewers(uid, ids));

    COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Instance();
    const auto answerOnce = [&] {
        clock.Advance(100);
        viewers->OnIdle();
        EXPECT_TRUE(viewers->GetWorker().WaitUntilDrained(4000));
        idle->ExecuteAll();
    };
    answerOnce();
    EXPECT_EQ(service.NoteLocks().ViewersRequestSizes(), std::vector<size_t>{150});
    ASSERT_EQ(list.changes.size(), 1u);
    EXPECT_EQ(list.changes[0].GetCount(), 150u);
    EXPECT_TRUE(syncLog.AnyLineContains("Too may note lock statuses requested, limiting to 150"));

    // The periodic refresh asks again; only the expiry times moved.
    clock.Advance(CNoteViewersController::kRefreshMs);
    answerOnce();
    EXPECT_EQ(service.NoteLocks().ViewersRequestSizes().size(), 2u);
    EXPECT_EQ(list.changes.size(), 1u);
    viewers->RemoveListener(&list);
}

TEST_F(NoteLockingTest, NoViewerRequestWhileInactiveOrShowingASpecialView)
{
    SignInAs(kAliceId, "alice", standin_test::kAccountToken);
    const UINT note = SharedNote(u"plan");
    CShownNotes list;
    list.shown.Insert(note);
    CNoteViewersController* viewers = CNoteViewersController::Instance();
    viewers->AddListener(&list);
    std::vector<int32_t> ids;
    viewers->OnActiveFrameChanged(nullptr, false);
    EXPECT_FALSE(viewers->GetNoteViewers(note, ids));
    clock.Advance(100);
    viewers->OnIdle();
    // Idle for more than five minutes.
    viewers->OnActiveFrameChanged(nullptr, true);
    hooks.lastInput = GetTickCount() - CNoteViewersController::kActiveUserMs - 1;
    clock.Advance(100);
    viewers->OnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(CallCount("getViewersForNotes"), 0u);
    viewers->RemoveListener(&list);
}

}  // namespace
