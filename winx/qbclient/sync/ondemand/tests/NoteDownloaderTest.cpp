// The download of one note by GUID on the note-store request thread, and
// the on-demand downloads running beside a sync run on the shared pool.

#include "qbclient/sync/ondemand/NoteDownloader.h"
#include "qbclient/sync/ondemand/SyncDaemon.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "qbclient/api/clients/StoreClientRequestThreads.h"

#include "testing/Waits.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::WaitUntil;
using namespace qbsync;
using quillbox::orbis::Note;

class NoteDownloaderTest : public ondemandtest::COnDemandTest {
protected:
    void TearDown() override
    {
        if (auto* controller = CSingletonT<CNoteStoreClientController>::Peek())
            controller->OnBaseClosing();
        if (auto* daemon = CSyncDaemon::Peek())
            daemon->OnBaseClosing();
        COnDemandTest::TearDown();
    }

    // Note `i` on the service only.
    void ServiceNote(int i)
    {
        Note note;
        note.__set_guid(NoteGuid(i));
        note.__set_title("Linked to " + std::to_string(i));
        note.__set_notebookGuid(kNotebookGuid);
        note.__set_created(1767225600000);
        note.__set_updated(1767225600000);
        note.__set_active(true);
        note.__set_updateSequenceNum(400 + i);
        service.AddNote(note, Content(i));
    }
};

TEST_F(NoteDownloaderTest, AMissingNoteOfTheAccountIsFetchedAndStored)
{
    ServiceNote(0);
    const UINT uid = DownloadNote(ParseGuid(NoteGuid(0)), 0);
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(uid, UidOf(NoteGuid(0)));
    std::string content;
    m_base.GetNoteContentUtf8(uid, content);
    EXPECT_EQ(content, Content(0));
    EXPECT_FALSE(m_base.IsNoteModified(uid)) << "stored as the service's, nothing to send";
    // The note, then its content and resource bodies, from the account's
    // shard.
    const auto calls = service.CallsOf("getNoteWithResultSpec");
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls)
        EXPECT_EQ(call.shardId, "s1");
}

TEST_F(NoteDownloaderTest, ANoteTheServiceLacksGivesNothing)
{
    EXPECT_EQ(DownloadNote(ParseGuid(NoteGuid(7)), 0), 0u);
    EXPECT_EQ(UidOf(NoteGuid(7)), 0u);
}

TEST_F(NoteDownloaderTest, ANotebookOfTheAccountKeepsTheConnectionsShard)
{
    const UINT stored = StoredNote(1, {});
    ServiceNote(2);
    const UINT uid = DownloadNote(ParseGuid(NoteGuid(2)), m_base.GetNoteNotebook(stored));
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(m_base.GetNoteNotebook(uid), m_base.GetNoteNotebook(stored));
    for (const auto& call : service.CallsOf("getNoteWithResultSpec"))
        EXPECT_EQ(call.shardId, "s1");
}

TEST_F(NoteDownloaderTest, ABusinessNotebookWhoseShardCannotBeReachedGivesNothingWithoutAFetch)
{
    ServiceNote(3);
    Commit([&](CTran& tran) { tran.GetItem(m_base.GetBaseItemUid())->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), 7); });
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Team"); },
                                 [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), 7); });
    ASSERT_TRUE(m_base.IsBusinessNotebook(notebook));
    provider->businessToken.clear();
    EXPECT_EQ(DownloadNote(ParseGuid(NoteGuid(3)), notebook), 0u);
    EXPECT_TRUE(service.CallsOf("getNoteWithResultSpec").empty());
}

TEST_F(NoteDownloaderTest, ARunDaemonDownloadsAndABlockingDownloadAllComplete)
{
    // The run's own notes on the service's sync model.
    const std::string notebook = service.PutNotebook(accountsynctest::kUserId, Notebook("Busy"));
    for (int i = 0; i < 12; ++i) {
        Note note;
        note.__set_title("Run note " + std::to_string(i));
        note.__set_notebookGuid(notebook);
        note.__set_created(1767225600000);
        note.__set_updated(1767225600000 + i);
        note.__set_active(true);
        service.PutNote(accountsynctest::kUserId, note, Content(i));
    }
    std::vector<UINT> listed;
    std::vector<UINT> needed;
    for (int i = 0; i < 6; ++i)
        listed.push_back(PartialNote(i));
    for (int i = 6; i < 9; ++i)
        needed.push_back(PartialNote(i));
    ServiceNote(20);
    service.SetRequestDelay(20);

    ondemandtest::CWantEverything<ISyncDaemonCallback> wanted;
    CSyncDaemon* daemon = CSyncDaemon::Instance();
    daemon->AddNoteCallback(&wanted);
    // The run with its messaging phase.
    CRefCountPtr<CSyncClientTask> run(new CSyncClientTask(&m_base, nullptr, 0x20, nullptr));
    GetSyncThreadPool()->Submit(run.Get(), 0, 0);
    for (const UINT uid : listed)
        daemon->RequestNote(uid, 1);
    const UINT fetched = DownloadNote(ParseGuid(NoteGuid(20)), 0);
    EXPECT_TRUE(daemon->DownloadNotes(needed));
    ASSERT_EQ(WaitForSingleObject(run->GetDoneEvent(), 60000), WAIT_OBJECT_0);
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(listed.begin(), listed.end(), [&](UINT n) { return HasContent(n); }); }));
    daemon->RemoveNoteCallback(&wanted);

    EXPECT_EQ(run->GetState(), SyncTaskState::Completed);
    EXPECT_NE(fetched, 0u);
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE title LIKE 'Run note %' AND partial_sync IS NOT 1;"), "12\n");
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
