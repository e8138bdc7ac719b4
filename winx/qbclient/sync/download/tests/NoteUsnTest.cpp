// A note's update sequence numbers against the stand-in service and a real
// note database: the service's number through the note's shard, and the
// local number with the stored sync state standing in for a missing USN.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/download/NoteUsn.h"

namespace {

using namespace accountsynctest;
using namespace qbsync;

class NoteUsnTest : public CAccountSyncTest {
protected:
    std::string ServiceNote()
    {
        quillbox::orbis::Note note;
        note.__set_title("remote");
        return service.PutNote(kUserId, note, "<en-note/>");
    }
    void SetUsn(UINT note, UINT usn)
    {
        Commit([&](CTran& tran) { tran.GetItem(note)->SetUIntAttr(Aid(AttrDict::USN), usn); });
    }
};

TEST_F(NoteUsnTest, TheRemoteNumberComesFromTheNotesShardAndANoteWithoutGuidAsksNothing)
{
    const std::string guid = ServiceNote();
    const UINT note = NewNote(guid.c_str());
    const int32_t remote = GetRemoteNoteUsn(m_base, note);
    EXPECT_GT(remote, 0);
    EXPECT_EQ(remote, service.SyncStateOf(kUserId).updateCount);
    ASSERT_EQ(service.CallsOf("getNoteWithResultSpec").size(), 1u);
    EXPECT_EQ(service.CallsOf("getNoteWithResultSpec")[0].shardId, "s1");

    const UINT local = Create([&](CTran& t) { return m_base.CreateNote(t, u"local", nullptr, 0); });
    EXPECT_EQ(GetRemoteNoteUsn(m_base, local), 0);
    EXPECT_EQ(service.CallsOf("getNoteWithResultSpec").size(), 1u);
}

TEST_F(NoteUsnTest, ASharedNoteWithoutAStoredShardIsLookedUpOnTheAccountsShard)
{
    const std::string guid = ServiceNote();
    const GUID id = ParseGuid(guid);
    const UINT shared = Create([&](CTran& t) { return m_base.CreateNote(t, u"shared", &id, 4); });
    EXPECT_GT(GetRemoteNoteUsn(m_base, shared), 0);
    ASSERT_EQ(service.CallsOf("getNoteWithResultSpec").size(), 1u);
    EXPECT_EQ(service.CallsOf("getNoteWithResultSpec")[0].shardId, "s1");
}

TEST_F(NoteUsnTest, TheLocalNumberIsTheNotesUsnElseTheAccountsStoredUpdateCount)
{
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Plain"); });
    const UINT note = Create([&](CTran& t) {
        CItem* created = m_base.CreateNote(t, u"n", nullptr, 0);
        EXPECT_TRUE(m_base.MoveNoteToNotebook(t, created, notebook, nullptr));
        return created;
    });
    CSyncState state;
    state.updateCount = 33;
    ASSERT_TRUE(SaveSyncState(&m_base, state, kAccountSyncState));
    EXPECT_EQ(GetLocalNoteUsn(m_base, note), 33);
    SetUsn(note, 12);
    EXPECT_EQ(GetLocalNoteUsn(m_base, note), 12);

    const UINT orphan = Create([&](CTran& t) { return m_base.CreateNote(t, u"orphan", nullptr, 4); });
    EXPECT_EQ(GetLocalNoteUsn(m_base, orphan), 0);
}

}  // namespace
