// The business phase against the stand-in's business: one run stores the
// team's workspace, notebooks, invitations, memberships, tags and notes;
// workspaces and notebooks made here reach the service first; name
// conflicts, tardy notebooks, expired tokens and the chunk cache.

#include "qbclient/sync/business/tests/BusinessSyncFixture.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/business/BusinessWorkspaceCreator.h"
#include "qbclient/sync/business/LinkedNotebookDetails.h"
#include "qbclient/sync/business/SyncRecvBusinessChanges.h"

#include "platform/Clock.h"

#include <fstream>

namespace businesssynctest {
namespace {

using namespace quillbox::orbis;
using qbsync::SyncTaskState;

Notebook NamedNotebook(const std::string& name, const std::string& workspaceGuid = {})
{
    Notebook notebook;
    notebook.__set_name(name);
    if (!workspaceGuid.empty())
        notebook.__set_workspaceGuid(workspaceGuid);
    return notebook;
}

WorkspaceInvitation Invitation(const std::string& guid, int32_t contactType, const std::string& contactId)
{
    WorkspaceInvitation invitation;
    InvitationCommon common;
    common.__set_guid(guid);
    common.__set_sharerUserId(1);
    invitation.__set_common(common);
    invitation.__set_privilege(2);
    Contact contact;
    contact.__set_id(contactId);
    contact.__set_type(contactType);
    invitation.__set_contact(contact);
    return invitation;
}

class BusinessSyncTest : public CBusinessSyncTest {
protected:
    std::string BusinessCachePath() const { return notedbtest::DatabaseFile() + ".business.changes"; }
    int32_t StoredBusinessCount()
    {
        qbsync::CSyncState state;
        qbsync::LoadSyncState(&m_base, state, qbsync::kBusinessSyncState);
        return state.updateCount;
    }
    std::string Count(const std::string& sql) { return Sql("SELECT count(*) FROM " + sql); }
    size_t IndexOfCall(const std::string& method, const std::string& path = {})
    {
        const auto calls = service.Calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].method == method && (path.empty() || calls[i].path == path))
                return i;
        }
        return calls.size();
    }
};

TEST_F(BusinessSyncTest, OneRunStoresTheTeamsWorkspaceNotebooksInvitationsMembershipTagsAndNotes)
{
    const std::string team = service.PutNotebook(Business(), NamedNotebook("Team"));
    GetWorkspaceResponse design;
    Workspace workspace;
    workspace.__set_name("Design");
    workspace.__set_backingNotebookGuid(team);
    design.__set_workspace(workspace);
    design.__set_member(true);
    // The phone contact cannot be kept here; its invitation is kept all the same.
    design.__set_invitations({Invitation("00000000-0000-4000-8000-0000000e0001", 4, "bob@example.com"),
                              Invitation("00000000-0000-4000-8000-0000000e0002", 2, "+4930123456")});
    WorkspaceMembership membership;
    MembershipCommon common;
    common.__set_guid("00000000-0000-4000-8000-0000000f0001");
    common.__set_recipientType(1);
    common.__set_recipientId(1);
    membership.__set_common(common);
    membership.__set_privilege(3);
    design.__set_memberships({membership});
    const std::string designGuid = service.PutWorkspace(Business(), design);
    const std::string plans = service.PutNotebook(Business(), NamedNotebook("Plans", designGuid));
    const std::string urgentGuid = service.PutTag(Business(), Tag("urgent"));
    Note note;
    note.__set_title("Launch checklist");
    note.__set_notebookGuid(plans);
    note.__set_tagGuids({urgentGuid});
    const std::string noteGuid = service.PutNote(Business(), note, "<qbml><div>Ship it</div></qbml>");

    // Business tags are stored once the database keeps any (an earlier run's).
    Create([&](CTran& tran) { return m_base.CreateLinkedTagItem(tran, u"earlier", 0); });
    ASSERT_EQ(Count("tag_attr WHERE business_id = 7"), "1\n");

    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);

    EXPECT_EQ(Count("notebook_attr WHERE is_linked = 1 AND business_id = 7"), "2\n");
    EXPECT_EQ(Count("workspace_attr WHERE business_id = 7 AND is_user_member = 1"), "1\n");
    EXPECT_EQ(Count("workspaceinvitation_attr"), "2\n");
    EXPECT_EQ(Count("workspacemembership_attr"), "1\n");
    EXPECT_EQ(Count("tag_attr WHERE business_id = 7"), "2\n");
    EXPECT_NE(UidOf(urgentGuid), 0u);
    const UINT stored = UidOf(noteGuid);
    ASSERT_NE(stored, 0u);
    EXPECT_EQ(m_base.GetItemNameString(stored, false), u"Launch checklist");
    EXPECT_TRUE(m_base.IsBusinessNote(stored));
    for (const std::string& guid : {team, plans}) {
        const UINT linked = m_base.FindBusinessLinkedNotebookByName(CString(std::string_view(NameOfService(guid))));
        ASSERT_NE(linked, 0u) << guid;
        EXPECT_EQ(SharedGuidOf(linked), guid);
        EXPECT_EQ(m_base.GetUInt(linked, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID)), static_cast<UINT>(kBusinessId));
    }
    EXPECT_EQ(StoredBusinessCount(), service.SyncStateOf(Business()).updateCount);
    EXPECT_TRUE(syncLog.AnyLineContains("kept without its contact"));
    EXPECT_FALSE(storetest::FileExists(BusinessCachePath()));
}

TEST_F(BusinessSyncTest, AWorkspaceAndANotebookMadeHereReachTheServiceFirstAndTakeItsGuids)
{
    const UINT backing = LocalBusinessNotebook(u"Design");
    const UINT workspace = LocalBusinessWorkspace(u"Design", backing);
    const UINT roadmap = LocalBusinessNotebook(u"Roadmap");

    EXPECT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Completed);

    const size_t createWorkspace = IndexOfCall("createWorkspace");
    const size_t createNotebook = IndexOfCall("createNotebook");
    const size_t settings = IndexOfCall("setNotebookRecipientSettings");
    const size_t syncState = IndexOfCall("getSyncState", "/orbis/note/b1");
    EXPECT_LT(createWorkspace, createNotebook);
    EXPECT_LT(createNotebook, settings);
    EXPECT_LT(settings, syncState);
    EXPECT_LT(syncState, service.Calls().size());

    const auto workspaces = service.WorkspacesOf(Business());
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(GuidOf(workspace), workspaces[0].workspace.guid);
    EXPECT_EQ(SharedGuidOf(backing), workspaces[0].workspace.backingNotebookGuid);
    const std::string roadmapGuid = SharedGuidOf(roadmap);
    EXPECT_EQ(NameOfService(roadmapGuid), "Roadmap");
    EXPECT_FALSE(GuidOf(roadmap).empty());
    EXPECT_NE(GuidOf(roadmap), roadmapGuid) << "the item takes a GUID of its own";
    const auto calls = service.RecipientSettings();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, roadmapGuid);
    EXPECT_EQ(calls[0].second.recipientStatus, 2);
}

TEST_F(BusinessSyncTest, NamesTakenOnTheServiceAreNumberedWithinTheNameLimit)
{
    const std::string longName(99, 'n');
    struct Case {
        std::vector<std::string> taken;
        std::u16string local;
        std::string created;
    };
    const Case cases[] = {
        {{"Plans"}, u"Plans", "Plans [2]"},
        {{"Goals", "Goals [2]"}, u"Goals", "Goals [2] [3]"},
        {{longName}, std::u16string(99, u'n'), std::string(96, 'n') + " [2]"},
    };
    qbsync::CQBBaseNoteDatabase database(m_base);
    qbsync::CNoteStoreClient client;
    ASSERT_TRUE(client.ConnectToBusinessShard(&database));
    qbsync::CLinkedNotebookDetails details(&m_base, &client);
    for (const Case& test : cases) {
        for (const std::string& name : test.taken)
            service.PutNotebook(Business(), NamedNotebook(name));
        const UINT local = LocalBusinessNotebook(test.local.c_str());
        EXPECT_TRUE(details.CreateSharedNotebook(local));
        EXPECT_EQ(NameOfService(SharedGuidOf(local)), test.created);
    }

    GetWorkspaceResponse taken;
    taken.workspace.__set_name("Design");
    service.PutWorkspace(Business(), taken);
    const UINT workspace = LocalBusinessWorkspace(u"Design", LocalBusinessNotebook(u"Design"));
    EXPECT_TRUE(qbsync::CBusinessWorkspaceCreator(&m_base, &client).CreateWorkspace(workspace));
    std::vector<std::string> names;
    for (const auto& response : service.WorkspacesOf(Business()))
        names.push_back(response.workspace.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Design", "Design [2]"}));
}

TEST_F(BusinessSyncTest, ATardyNotebookIsCaughtUpAndAnInaccessibleOneIsSkipped)
{
    const std::string reachable = service.PutNotebook(Business(), NamedNotebook("Reachable"));
    const std::string revoked = service.PutNotebook(Business(), NamedNotebook("Revoked"));
    for (int i = 0; i < 7; ++i) {
        service.PutTag(Business(), Tag("tag " + std::to_string(i)));
    }
    ASSERT_EQ(service.SyncStateOf(Business()).updateCount, 9);
    qbsync::CSyncState business;
    business.updateCount = 9;
    ASSERT_TRUE(qbsync::SaveSyncState(&m_base, business, qbsync::kBusinessSyncState));
    qbsync::CSyncState behind;
    behind.updateCount = 5;
    std::map<std::string, UINT> locals;
    for (const std::string& guid : {reachable, revoked}) {
        const GUID own = ParseGuid("00000000-0000-4000-8000-00000000aa0" + std::to_string(locals.size()));
        const UINT uid = Create([&](CTran& tran) { return m_base.CreateBusinessNotebookItem(tran, u"shared", &own); },
                                [&](CTran&, CItem& item) {
                                    ASSERT_TRUE(m_base.SetItemGuidAttr(
                                        &item, Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), ParseGuid(guid)));
                                    ASSERT_TRUE(m_base.ModifyItemFlags(&item, Aid(AttrDict::FLAGS), 0, 0x10000));
                                });
        ASSERT_TRUE(qbsync::SaveSyncState(&m_base, behind, uid));
        locals[guid] = uid;
    }
    service.DenyNotebookFilter(Business(), revoked);

    qbsync::CQBBaseNoteDatabase database(m_base);
    qbsync::CNoteStoreClient client;
    ASSERT_TRUE(client.ConnectToBusinessShard(&database));
    qbsync::CSyncRecvBusinessChanges receiver(&m_base, nullptr, &client);
    EXPECT_TRUE(receiver.CatchupTardyBusinessNotebooks());

    const auto requests = service.ChunkRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().afterUSN, 5);
    EXPECT_EQ(requests.front().filter.notebookGuids, std::set<std::string>{reachable});
    qbsync::CSyncState state;
    ASSERT_TRUE(qbsync::LoadSyncState(&m_base, state, locals[reachable]));
    EXPECT_EQ(state.updateCount, 9);
    ASSERT_TRUE(qbsync::LoadSyncState(&m_base, state, locals[revoked]));
    EXPECT_EQ(state.updateCount, 5);
    EXPECT_TRUE(syncLog.AnyLineContains("because it is no longer accessible"));
}

TEST_F(BusinessSyncTest, ANotebookNewToThisDatabaseIsCaughtUpFromTheStartBeforeTheChunksAreWritten)
{
    service.PutNotebook(Business(), NamedNotebook("Team"));
    ASSERT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Completed);
    const std::string later = service.PutNotebook(Business(), NamedNotebook("Later"));
    Note note;
    note.__set_title("Minutes");
    note.__set_notebookGuid(later);
    const std::string noteGuid = service.PutNote(Business(), note, "<qbml><div>m</div></qbml>");
    syncLog.Clear();

    ASSERT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Completed);
    size_t discovered = 0;
    for (const std::string& line : syncLog.Lines(qbsync::SYNC_LOG_INFO))
        discovered += line.find("Discovered new business notebook \"Later\"") != std::string::npos;
    EXPECT_EQ(discovered, 1u);
    bool caughtUpFromStart = false;
    for (const auto& request : service.ChunkRequests())
        caughtUpFromStart |= request.afterUSN == 0 && request.filter.notebookGuids == std::set<std::string>{later};
    EXPECT_TRUE(caughtUpFromStart);
    EXPECT_NE(UidOf(noteGuid), 0u);
    EXPECT_EQ(StoredBusinessCount(), service.SyncStateOf(Business()).updateCount);
}

TEST_F(BusinessSyncTest, TheSharedNoteRecordsOfBusinessNotesAreFetchedOnceLeavingNotesDeletedHere)
{
    const std::string team = service.PutNotebook(Business(), NamedNotebook("Team"));
    Note kept;
    kept.__set_title("Kept");
    kept.__set_notebookGuid(team);
    service.PutNote(Business(), kept, "<qbml><div>k</div></qbml>");
    Note deleted = kept;
    deleted.__set_title("Deleted here");
    const std::string deletedGuid = service.PutNote(Business(), deleted, "<qbml><div>d</div></qbml>");
    ASSERT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Completed);
    const UINT base = m_base.GetBaseItemUid();
    EXPECT_TRUE(m_base.GetFlags(base, Aid(AttrDict::SYNC_FLAGS)) & 0x20) << "a first download only sets the bit";

    // A database whose business notes came before the records did.
    ASSERT_TRUE(m_base.ModifyFlags(base, Aid(AttrDict::SYNC_FLAGS), 0x20, 0));
    ASSERT_TRUE(m_base.DeleteItemNow(UidOf(deletedGuid), nullptr));
    ASSERT_EQ(Sql("SELECT count(*) FROM expunged_items WHERE csn != 0"), "1\n") << "the deletion waits to be sent";
    syncLog.Clear();
    qbsync::CQBBaseNoteDatabase database(m_base);
    qbsync::CNoteStoreClient client;
    ASSERT_TRUE(client.ConnectToBusinessShard(&database));
    qbsync::CSyncRecvBusinessChanges receiver(&m_base, nullptr, &client);
    EXPECT_TRUE(receiver.CatchupNotesSharedNotesOnce());
    EXPECT_TRUE(syncLog.AnyLineContains("Writing 1 notes' shared notes"));
    EXPECT_TRUE(syncLog.AnyLineContains("Updating local note \"Kept\""));
    EXPECT_TRUE(m_base.GetFlags(base, Aid(AttrDict::SYNC_FLAGS)) & 0x20);

    syncLog.Clear();
    EXPECT_TRUE(receiver.CatchupNotesSharedNotesOnce());
    EXPECT_FALSE(syncLog.AnyLineContains("shared notes")) << "once per database";
}

TEST_F(BusinessSyncTest, AnExpiredBusinessTokenOnEveryAttemptEndsAtTheAttemptLimit)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    service.InjectException(
        "getSyncState",
        [] {
            OrbisUserException expired;
            expired.__set_errorCode(9);
            expired.__set_parameter("authenticationToken");
            throw expired;
        },
        100);
    EXPECT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Failed);
    EXPECT_EQ(service.CallsOf("getSyncState").size(), 10u);
    EXPECT_TRUE(syncLog.AnyLineContains("Business resync attempt limit exceeded, terminating"));
}

TEST_F(BusinessSyncTest, AFailedPassKeepsTheBusinessCache)
{
    Note note;
    note.__set_title("Unreachable");
    note.__set_notebookGuid(service.PutNotebook(Business(), NamedNotebook("Team")));
    service.PutNote(Business(), note, "<qbml><div>x</div></qbml>");
    for (const char* method : {"getNoteWithResultSpec", "getEnhancedNoteContent", "getNoteContent"})
        service.InjectException(method, [] { throw OrbisSystemException(); }, 100);

    EXPECT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Failed);
    EXPECT_TRUE(storetest::FileExists(BusinessCachePath()));
    EXPECT_EQ(StoredBusinessCount(), 0);
}

// Throws the sync exception once, when the business receive logs its stored count.
class CThrowAtBusinessCount : public standin_test::CSyncLogLines {
public:
    void SetStatusAndLog(int status, int level, const char16_t* text) override
    {
        CSyncLogLines::SetStatusAndLog(status, level, text);
        if (CString(text).Find(u"Loaded business updateCount") >= 0 && !m_thrown.exchange(true))
            throw qbsync::CSyncException(qbsync::SYNC_EXCEPTION_CACHE_UNUSABLE);
    }

private:
    std::atomic<bool> m_thrown{false};
};

TEST_F(BusinessSyncTest, AnUnusableCacheDeletesTheBusinessCacheButNotTheAccountCache)
{
    service.PutNotebook(Business(), NamedNotebook("Team"));
    std::ofstream(BusinessCachePath()) << std::string(300, 'x');
    std::ofstream(CachePath()) << std::string(300, 'y');
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    const auto started = clock.TickCount64();
    CThrowAtBusinessCount thrower;

    EXPECT_EQ(RunBusinessPhase()->GetState(), SyncTaskState::Completed);
    EXPECT_GE(clock.TickCount64() - started, 1000u) << "the phase waited and tried again";
    EXPECT_FALSE(storetest::FileExists(BusinessCachePath()));
    EXPECT_TRUE(storetest::FileExists(CachePath()));
    EXPECT_EQ(StoredBusinessCount(), service.SyncStateOf(Business()).updateCount);
}

}  // namespace
}  // namespace businesssynctest
