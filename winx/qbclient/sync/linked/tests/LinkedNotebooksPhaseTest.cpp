// The linked notebooks phase against the stand-in service where bob (shard
// s2) shares a notebook with alice (shard s1) and publishes another: the
// shared notebook's notes reach alice's database over s2 under the shared
// token, a public notebook is paged with fullSyncOnly true then false, the
// due rule, the owners' order, quota refusals, revoked and taken-down
// shares, and updates that name alice's own items.

#include "qbclient/sync/linked/tests/LinkedNotebooksFixture.h"

#include "qbclient/sync/linked/SyncRecvLinkedNotebookChanges.h"

namespace {

using namespace linkedtest;
using namespace qbsync;

constexpr const char* kLinkedGuid = "11111111-0000-4000-8000-000000000001";
constexpr const char* kOtherLinkedGuid = "11111111-0000-4000-8000-000000000002";

CString ShareKey()
{
    return CString(kShareKey);
}

TEST_F(CLinkedNotebooksTest, TheSharedNotebookIsDownloadedOnTheOwnersShardWithTheSharedToken)
{
    BobNote(recipesGuid, "Pancakes");
    quillbox::orbis::Notebook other;
    other.__set_name("Private");
    BobNote(service.PutNotebook(kBobId, other), "Diary");
    const UINT linked = LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, ShareKey());

    auto task = RunPhase();
    EXPECT_EQ(task->GetState(), SyncTaskState::Completed);
    // The details were fetched, so the notebook is synced in every run.
    EXPECT_EQ(ItemUInt(linked, AttrDict::FLAGS) & 0x10000u, 0x10000u);

    const auto chunks = service.CallsOf("getFilteredSyncChunk");
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].path, "/orbis/note/s2");
    EXPECT_EQ(chunks[0].token, kSharedToken);
    // Bob's note of the shared notebook, and nothing of his other notebook.
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE title='Pancakes';"), "1\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE title='Diary';"), "0\n");
    const UINT pancakes = static_cast<UINT>(std::stoul(Sql("SELECT uid FROM note_attr WHERE title='Pancakes';")));
    EXPECT_EQ(m_base.GetNoteNotebook(pancakes), linked);
    EXPECT_TRUE(task->m_receivedUids.Contains(pancakes));
    EXPECT_GE(task->m_receivedUids.GetCount(), 1u);
    // The state is stored: a second run asks for no chunk.
    const size_t before = service.CallsOf("getFilteredSyncChunk").size();
    RunPhase();
    EXPECT_EQ(service.CallsOf("getFilteredSyncChunk").size(), before);
}

TEST_F(CLinkedNotebooksTest, APublicNotebookIsPagedFullSyncOnlyFirstThenIncrementally)
{
    quillbox::orbis::Notebook garden;
    garden.__set_name("Garden");
    const std::string gardenGuid = service.PutNotebook(kBobId, garden);
    service.AddPublicNotebook({kBobId, "garden", gardenGuid});
    BobNote(gardenGuid, "Roses");
    LinkedNotebook(u"Garden", u"bob", kLinkedGuid, nullptr, u"garden", 0x30000);

    RunPhase();
    BobNote(gardenGuid, "Tulips");
    RunPhase();

    const auto requests = service.LinkedChunkRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_TRUE(requests.front().fullSyncOnly);
    EXPECT_EQ(requests.front().afterUSN, 0);
    EXPECT_FALSE(requests.back().fullSyncOnly);
    EXPECT_GT(requests.back().afterUSN, 0);
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE title IN ('Roses','Tulips');"), "2\n");
}

TEST_F(CLinkedNotebooksTest, ATakenDownPublicNotebookIsDeletedWithTheLineOfItsReason)
{
    struct Case {
        const char* message;
        const char* line;
    };
    for (const Case& c : {Case{"Country", "Public notebook was taken down for this country."},
                          Case{"Abuse", "Public notebook was taken down."}}) {
        SCOPED_TRACE(c.message);
        quillbox::orbis::Notebook garden;
        garden.__set_name(std::string("Garden ") + c.message);
        const std::string gardenGuid = service.PutNotebook(kBobId, garden);
        const std::string uri = std::string("garden-") + c.message;
        service.AddPublicNotebook({kBobId, uri, gardenGuid});
        const UINT linked = LinkedNotebook(u"Garden", u"bob", kLinkedGuid, nullptr, CString(uri.c_str()), 0x30000);
        const std::string message = c.message;
        service.InjectException("getLinkedNotebookSyncChunk", [message] {
            quillbox::orbis::OrbisSystemException failure;
            failure.__set_errorCode(18);
            failure.__set_message(message);
            throw failure;
        });
        RunPhase();
        EXPECT_TRUE(syncLog.AnyLineContains(c.line));
        EXPECT_FALSE(Exists(linked));
    }
}

TEST_F(CLinkedNotebooksTest, AnAutomaticRunSkipsANotebookWithSyncPeriodZeroAndAManualRunSyncsIt)
{
    BobNote(recipesGuid, "Pancakes");
    const UINT linked = LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, ShareKey(), nullptr, 0x50000);
    Commit([&](CTran& tran) { tran.GetItem(linked)->SetUIntAttr(Aid(AttrDict::SYNC_PERIOD), 0); });

    RunPhase(0x1);
    EXPECT_TRUE(service.CallsOf("getFilteredSyncChunk").empty());
    RunPhase(0);
    EXPECT_FALSE(service.CallsOf("getFilteredSyncChunk").empty());
}

TEST_F(CLinkedNotebooksTest, OwnersAreSyncedInCodeUnitOrder)
{
    LinkedNotebook(u"From bob", u"bob", kLinkedGuid, ShareKey());
    LinkedNotebook(u"From Alice", u"Alice", kOtherLinkedGuid, ShareKey());
    RunPhase();
    const int alice = LineIndex("Synchronizing linked notebook \"From Alice\" shared by Alice");
    const int bob = LineIndex("Synchronizing linked notebook \"From bob\" shared by bob");
    ASSERT_GE(alice, 0);
    ASSERT_GE(bob, 0);
    EXPECT_LT(alice, bob);
}

TEST_F(CLinkedNotebooksTest, QuotaReachedFailsThePhaseWithError21AndMarksTheNotebook)
{
    BobNote(recipesGuid, "Pancakes");
    const UINT linked = LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, ShareKey());
    service.InjectException("getFilteredSyncChunk", [] {
        quillbox::orbis::OrbisUserException failure;
        failure.__set_errorCode(7);
        failure.__set_parameter("Accounting.uploadLimit");
        throw failure;
    });
    auto task = RunPhase();
    EXPECT_EQ(task->GetState(), SyncTaskState::Failed);
    EXPECT_EQ(task->m_errorCode, 21);
    EXPECT_EQ(ItemText(linked, AttrDict::SYNC_ERRORINFO), u"QUOTA_REACHED");
    EXPECT_TRUE(task->m_quotaReachedNotebookUids.Contains(linked));
}

TEST_F(CLinkedNotebooksTest, AChunkNamingAlicesOwnNoteLeavesItUntouched)
{
    const UINT own = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Mine"); });
    const std::string guid = "22222222-0000-4000-8000-000000000001";
    const GUID id = ParseGuid(guid);
    const UINT note = Create([&](CTran& t) {
        CItem* created = m_base.CreateNote(t, u"Alice's own", &id, 0);
        EXPECT_TRUE(m_base.MoveNoteToNotebook(t, created, own, nullptr));
        return created;
    });
    BobNote(recipesGuid, "Hijack", guid);
    LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, ShareKey());

    RunPhase();
    EXPECT_EQ(m_base.GetNoteNotebook(note), own);
    EXPECT_EQ(m_base.GetItemNameString(note, false), u"Alice's own");
    EXPECT_TRUE(syncLog.AnyLineContains("Refused update of note " + guid));
}

TEST_F(CLinkedNotebooksTest, ARevokedShareDeletesTheNotebookAndRescuesItsChangedNote)
{
    const UINT linked = LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, ShareKey(), nullptr, 0x50000);
    Commit([&](CTran& tran) {
        tran.GetItem(linked)->SetUIntAttr(Aid(AttrDict::NOTEBOOK_RESTRICTIONS),
                                          CSyncRecvLinkedNotebookChanges::kRestrictionsUnknown);
        const GUID shared = ParseGuid(recipesGuid);
        tran.GetItem(linked)->SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &shared);
    });
    const UINT draft = Create([&](CTran& t) {
        CItem* created = m_base.CreateNote(t, u"Draft", nullptr, 2);
        EXPECT_TRUE(m_base.MoveNoteToNotebook(t, created, linked, nullptr));
        return created;
    });
    service.InjectException("getNotebook", [] {
        quillbox::orbis::OrbisNotFoundException failure;
        failure.__set_identifier("SharedNotebook.id");
        throw failure;
    });
    RunPhase();
    EXPECT_FALSE(Exists(linked));
    ASSERT_TRUE(Exists(draft));
    const UINT unsynced = m_base.FindNotebookByName(u"Unsynced Notes");
    ASSERT_NE(unsynced, 0u);
    EXPECT_EQ(m_base.GetNoteNotebook(draft), unsynced);
    EXPECT_TRUE(syncLog.AnyLineContains("Deleting revoked linked notebook \"Recipes\" shared by bob"));
}

TEST_F(CLinkedNotebooksTest, AShardIdThatIsNoPlainNameNeverReachesARequest)
{
    const UINT linked = LinkedNotebook(u"Recipes", u"bob", kLinkedGuid, ShareKey());
    Commit([&](CTran& tran) { tran.GetItem(linked)->SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), u"s2/../x"); });
    RunPhase();
    for (const auto& request : service.Requests())
        EXPECT_EQ(request.path.find(".."), std::string::npos) << request.path;
    EXPECT_TRUE(syncLog.AnyLineContains("Refused shard id"));
}

}  // namespace
