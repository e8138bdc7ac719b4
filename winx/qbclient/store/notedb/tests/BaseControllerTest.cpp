#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/notedb/BaseChangeReport.h"
#include "qbclient/store/items/CommitNotification.h"
#include "qbclient/store/tests/IdleLoop.h"
#include "qbclient/store/tests/TranFixture.h"

#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Thread.h"

#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kNotebookType = 5;
constexpr UINT kTagType = 2;
constexpr UINT kResourceType = 4;
constexpr UINT kSharedNotebookType = 11;
constexpr UINT kResourceNoteAid = 99;
constexpr DWORD kNotesInterest = DWORD{1} << 11;

const GUID kDatabaseGuid = {0xDB, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kForeignGuid = {0xF0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

std::string UidsText(const CUidVector& uids)
{
    std::string text;
    for (UINT uid : uids)
        text += (text.empty() ? "" : ",") + std::to_string(uid);
    return "[" + text + "]";
}

// Records the calls it gets ("Notes.Created:[1,2]") and the threads they
// come on; can run a step of the test inside a call.
class CRecordingListener : public IBaseNotificationListener {
public:
    CRecordingListener(const char16_t* name, DWORD mask) : m_name(name)
    {
        CBaseController::Instance()->AddListener(this, name, mask);
    }
    ~CRecordingListener() { CBaseController::Instance()->RemoveListener(this); }

    void OnBaseClosing() override { Record("Closing"); }
    void OnNotebooksDeleted(const CUidVector& uids, DWORD flags) override { Record("Notebooks.Deleted", uids, flags); }
    void OnTagsUpdated(const CUidVector& uids, DWORD flags) override { Record("Tags.Updated", uids, flags); }
    void OnNotesCreated(const CUidVector& uids, DWORD flags) override { Record("Notes.Created", uids, flags); }
    void OnNotesUpdated(const CUidVector& uids, DWORD flags) override { Record("Notes.Updated", uids, flags); }
    void OnNotesDeleted(const CUidVector& uids, DWORD flags) override { Record("Notes.Deleted", uids, flags); }
    void OnResourcesCreated(const CUidVector& uids, DWORD flags) override { Record("Resources.Created", uids, flags); }
    void OnResourcesUpdated(const CUidVector& uids, DWORD flags) override { Record("Resources.Updated", uids, flags); }

    std::vector<std::string> calls;
    std::vector<DWORD> flags;
    std::set<DWORD> threads;
    std::map<std::string, std::function<void()>> inside;  // run after the named call

private:
    void Record(const std::string& what, const CUidVector& uids = {}, DWORD commitFlags = 0)
    {
        calls.push_back(what + (uids.IsEmpty() ? "" : ":" + UidsText(uids)));
        flags.push_back(commitFlags);
        threads.insert(GetCurrentThreadId());
        if (const auto step = inside.find(what); step != inside.end())
            step->second();
    }

    const char16_t* m_name;
};

// The process log's lines about the listener snapshots.
std::vector<std::string> SnapshotLines(const coralink::testing::CRecordingLogger& log)
{
    std::vector<std::string> lines;
    for (const CString& line : log.Lines(LOG_LEVEL_DEBUG)) {
        if (line.ToUtf8().find("ListenersVector") != std::string::npos)
            lines.push_back(line.ToUtf8());
    }
    return lines;
}

// The note database's answers, as the test sets them.
class CScriptedModel : public IBaseChangeModel {
public:
    bool GetResourceNote(CItem& resource, UINT& noteUid) override
    {
        std::vector<UINT> notes;
        if (!resource.GetLinks(kResourceNoteAid, 0x10, notes))
            return false;
        noteUid = notes.front();
        return true;
    }
    bool GetIdentityGuid(GUID& guid) override
    {
        guid = kDatabaseGuid;
        return true;
    }
    bool IsInList(UINT uid, WellKnownList list) override { return members.count({uid, list}) != 0; }

    std::set<std::pair<UINT, WellKnownList>> members;
};

class BaseControllerTest : public storetest::TranFixture {
protected:
    void SetUp() override
    {
        storetest::TranFixture::SetUp();
        m_controller = CBaseController::Instance();
        m_controller->SetDatabase(&m_base);
        m_controller->SetChangeModel(&m_model);
    }
    void TearDown() override
    {
        m_controller->SetChangeModel(nullptr);
        m_controller->SetDatabase(nullptr);
    }

    // Commits on a worker thread, as the sync writer and the editors' savers
    // do; the worker gives its connection back when it ends.
    void CommitOnWorker(const std::function<void(CTran&)>& build, DWORD flags = 0)
    {
        std::thread worker([&] {
            {
                CSharedLockGuard hold(m_base.GetLock());
                CTran tran(&m_base, u"worker");
                build(tran);
                EXPECT_TRUE(tran.Commit(flags)) << tran.GetErrorText().ToUtf8();
            }
            m_base.GetConnectionMgr().ReleaseThreadConnection();
        });
        worker.join();
    }

    void RunQueuedCalls() { storetest::RunQueuedIdleCalls(); }

    size_t Pending() { return CSingletonT<COnIdleHandler>::Instance()->GetPendingCount(); }

    void Report(UINT kind, const GUID& guid, std::vector<UINT> uids)
    {
        CBuffer payload;
        ASSERT_TRUE(BuildBaseChangeReport({kind, guid, std::move(uids)}, payload));
        m_controller->ReportBaseChanges(payload.GetData(), payload.GetSize());
    }

    CBaseController* m_controller = nullptr;
    CScriptedModel m_model;
};

}  // namespace

TEST_F(BaseControllerTest, ChangesArriveOnTheInterfaceThreadByKindAndInterest)
{
    const UINT tag = StoreItem(u"tag", kTagType);
    const UINT notebook = StoreItem(u"notebook", kNotebookType);
    CRecordingListener all(u"all", 0xFFFFFFFF);
    CRecordingListener notesOnly(u"notes", BASE_INTEREST_OPENED | kNotesInterest);
    CRecordingListener openAndClose(u"open and close", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
    std::vector<UINT> notes;
    CommitOnWorker(
        [&](CTran& tran) {
            for (int n = 0; n < 2; ++n)
                notes.push_back(tran.CreateItem(GUID_NULL, storetest::kNoteType)->GetUid());
            tran.GetItem(tag)->SetTextAttr(storetest::kTitleAid, u"renamed");
            static_cast<void>(tran.KillItemByUid(notebook));
        },
        0x8);
    EXPECT_TRUE(all.calls.empty());  // nothing before the loop runs

    RunQueuedCalls();

    const std::string created = "Notes.Created:[" + std::to_string(notes[0]) + "," + std::to_string(notes[1]) + "]";
    EXPECT_EQ(all.calls, (std::vector<std::string>{"Notebooks.Deleted:[" + std::to_string(notebook) + "]",
                                                   "Tags.Updated:[" + std::to_string(tag) + "]", created}));
    EXPECT_EQ(all.flags, (std::vector<DWORD>{0x8, 0x8, 0x8}));
    EXPECT_EQ(all.threads, (std::set<DWORD>{GetCurrentThreadId()}));
    EXPECT_EQ(notesOnly.calls, (std::vector<std::string>{created}));
    EXPECT_TRUE(openAndClose.calls.empty());
}

TEST_F(BaseControllerTest, EveryDeliveryWalksTheListsLoggedSnapshot)
{
    CRecordingListener notes(u"notes", BASE_INTEREST_OPENED | kNotesInterest);
    CRecordingListener opened(u"opened", BASE_INTEREST_OPENED);
    CommitOnWorker([](CTran& tran) { tran.CreateItem(GUID_NULL, storetest::kNoteType); });
    coralink::testing::CRecordingLogger log;
    RunQueuedCalls();
    m_controller->DeliverBaseOpened();
    m_controller->DeliverControllerBaseOpened();

    const std::string base = "CBaseController::BaseNotificationListenersVector: 2 listeners";
    EXPECT_EQ(SnapshotLines(log), (std::vector<std::string>{
                               base, base, "CBaseController::BaseControllerNotificationListenersVector: 0 listeners"}));
    EXPECT_EQ(notes.calls.size(), 1u);
}

TEST_F(BaseControllerTest, AResourceChangeAlsoUpdatesItsNoteOnce)
{
    CRecordingListener listener(u"listener", 0xFFFFFFFF);
    const UINT note = StoreItem(u"note");
    UINT resource = 0;
    // Created with its link: the note changes too (its side of the link).
    CommitOnWorker([&](CTran& tran) {
        CItem* item = tran.CreateItem(GUID_NULL, kResourceType);
        resource = item->GetUid();
        tran.AddLink(item, kResourceNoteAid, 0x90, note);
    });
    RunQueuedCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Notes.Updated:[" + std::to_string(note) + "]",
                                                        "Resources.Created:[" + std::to_string(resource) + "]"}));

    // Changed alone: its note is reported as updated.
    listener.calls.clear();
    CommitOnWorker([&](CTran& tran) { tran.GetItem(resource)->SetUIntAttr(5, 640); });
    RunQueuedCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Notes.Updated:[" + std::to_string(note) + "]",
                                                        "Resources.Updated:[" + std::to_string(resource) + "]"}));
}

TEST_F(BaseControllerTest, SuppressedAndUnnotifiedCommitsDeliverNothing)
{
    CRecordingListener listener(u"listener", 0xFFFFFFFF);
    const size_t before = Pending();
    CommitOnWorker([](CTran& tran) { tran.CreateItem(GUID_NULL, storetest::kNoteType); }, TRAN_COMMIT_NO_HOOKS);
    EXPECT_EQ(Pending(), before);

    CommitOnWorker([](CTran& tran) { tran.CreateItem(GUID_NULL, kSharedNotebookType); });
    EXPECT_EQ(Pending(), before + 1);
    RunQueuedCalls();
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(BaseControllerTest, AListenerRemovedDuringADeliveryGetsNoFurtherCall)
{
    const std::vector<UINT> notes = StoreItems({u"kept", u"gone"});
    auto first = std::make_unique<CRecordingListener>(u"first", 0xFFFFFFFF);
    auto second = std::make_unique<CRecordingListener>(u"second", 0xFFFFFFFF);
    auto third = std::make_unique<CRecordingListener>(u"third", 0xFFFFFFFF);
    // The first leaves after its first call; the second removes the third.
    first->inside["Notes.Updated"] = [&] { m_controller->RemoveListener(first.get()); };
    second->inside["Notes.Updated"] = [&] { m_controller->RemoveListener(third.get()); };
    CommitOnWorker([&](CTran& tran) {
        tran.GetItem(notes[0])->SetTextAttr(storetest::kTitleAid, u"changed");
        static_cast<void>(tran.KillItemByUid(notes[1]));
    });
    RunQueuedCalls();

    const std::string updated = "Notes.Updated:[" + std::to_string(notes[0]) + "]";
    const std::string deleted = "Notes.Deleted:[" + std::to_string(notes[1]) + "]";
    EXPECT_EQ(first->calls, (std::vector<std::string>{updated}));
    EXPECT_EQ(second->calls, (std::vector<std::string>{updated, deleted}));
    EXPECT_TRUE(third->calls.empty());
    EXPECT_EQ(m_controller->GetListenerNames().GetName(third.get()).ToUtf8(), "third (DELETED)");
}

TEST_F(BaseControllerTest, ANestedDeliveryKeepsTheOuterRemovals)
{
    const UINT tag = StoreItem(u"tag", kTagType);
    CRecordingListener outer(u"outer", 0xFFFFFFFF);
    CRecordingListener bystander(u"bystander", 0xFFFFFFFF);
    auto removed = std::make_unique<CRecordingListener>(u"removed", 0xFFFFFFFF);
    // Inside the first delivery a listener removes a later one and then runs
    // the pending idle calls, as a close or a modal loop does: the second
    // change set is delivered inside the first.
    outer.inside["Notes.Created"] = [&] {
        m_controller->RemoveListener(removed.get());
        CSingletonT<COnIdleHandler>::Instance()->ExecuteAll();
    };
    CommitOnWorker([](CTran& tran) { tran.CreateItem(GUID_NULL, storetest::kNoteType); });
    CommitOnWorker([&](CTran& tran) { tran.GetItem(tag)->SetTextAttr(storetest::kTitleAid, u"t"); });
    RunQueuedCalls();

    EXPECT_EQ(outer.calls.size(), 2u);
    EXPECT_EQ(bystander.calls.size(), 2u);
    EXPECT_TRUE(removed->calls.empty());
}

TEST_F(BaseControllerTest, RegisteringTwiceKeepsOneEntryWithTheLatestMaskAndName)
{
    CRecordingListener listener(u"first name", 0x3);
    EXPECT_FALSE(m_controller->AddListener(&listener, u"second name", 0xFFFFFFFF));
    EXPECT_EQ(listener.GetInterestMask(), 0xFFFFFFFFu);
    EXPECT_EQ(m_controller->GetListenerNames().GetName(&listener).ToUtf8(), "second name");
    const auto listeners = m_controller->BaseNotificationListenersVector();
    EXPECT_EQ(std::count(listeners.begin(), listeners.end(), &listener), 1);
}

TEST_F(BaseControllerTest, AChangeSetQueuedBeforeTheDatabaseClosedDeliversNothing)
{
    CRecordingListener listener(u"listener", 0xFFFFFFFF);
    CommitOnWorker([](CTran& tran) { tran.CreateItem(GUID_NULL, storetest::kNoteType); });
    ASSERT_TRUE(m_base.Close());
    RunQueuedCalls();
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(BaseControllerTest, OtherProcessesReportOnlyTheirDatabasesListedItems)
{
    const UINT note = 40;
    const UINT stray = 41;
    m_model.members = {{note, WellKnownList::DeletedNotes}};
    CRecordingListener listener(u"listener", 0xFFFFFFFF);

    Report(17, kForeignGuid, {note});                  // another database
    Report(17, kDatabaseGuid, {stray});                // no longer in a notes list
    Report(43, kDatabaseGuid, {note});                 // no such kind
    Report(17, kDatabaseGuid, {note, stray, note});    // notes updated
    RunQueuedCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Notes.Updated:[40]"}));
    EXPECT_EQ(listener.flags, (std::vector<DWORD>{CBaseController::kReportedChangesFlags}));

    // The count cannot make the reader go past the payload.
    listener.calls.clear();
    CBuffer payload;
    ASSERT_TRUE(BuildBaseChangeReport({18, kDatabaseGuid, {note}}, payload));
    const UINT inflated = 1000000;
    std::memcpy(payload.GetData() + 20, &inflated, sizeof(inflated));
    m_controller->ReportBaseChanges(payload.GetData(), payload.GetSize());
    m_controller->ReportBaseChanges(payload.GetData(), 23);  // shorter than the header
    RunQueuedCalls();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"Notes.Deleted:[40]"}));

    // Nothing while no database is open.
    listener.calls.clear();
    ASSERT_TRUE(m_base.Close());
    Report(17, kDatabaseGuid, {note});
    RunQueuedCalls();
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(BaseControllerTest, ClosingIsDeliveredToTheListenersThatAskedForIt)
{
    CRecordingListener closing(u"closing", BASE_INTEREST_CLOSING);
    CRecordingListener changesOnly(u"changes", kNotesInterest);
    m_controller->DeliverBaseClosing();
    EXPECT_EQ(closing.calls, (std::vector<std::string>{"Closing"}));
    EXPECT_TRUE(changesOnly.calls.empty());
}
