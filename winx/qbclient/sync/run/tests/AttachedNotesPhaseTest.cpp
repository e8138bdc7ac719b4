// The attached notes phase against the stand-in service and a real
// database: one connection per shard in shard order, the notes stored
// outside any notebook, failures kept on their attachments, and the
// on-demand fetch of one attachment's note.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/run/AttachedNotesPhase.h"

#include <set>

namespace {

using namespace accountsynctest;
using qbsync::CSyncAttachedNotesTask;

constexpr const char* kNote1 = "a77ac4ed-0000-4000-8000-000000000001";
constexpr const char* kNote2 = "a77ac4ed-0000-4000-8000-000000000002";
constexpr const char* kNote3 = "a77ac4ed-0000-4000-8000-000000000003";
constexpr const char* kMissing = "a77ac4ed-0000-4000-8000-0000000000ff";

class AttachedNotesPhaseTest : public CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        // The account's token also opens the notes it was sent on shard s2.
        AddBusinessShard("s2", false);
    }

    void ServiceNote(const char* guid, const std::string& title)
    {
        quillbox::orbis::Note note;
        note.__set_guid(guid);
        note.__set_title(title);
        note.__set_notebookGuid("0wner-notebook");
        note.__set_tagNames({"owner tag"});
        service.AddNote(note, "<qb-note/>");
    }
    UINT Attachment(const char* noteGuid, const char16_t* shard, const char16_t* name = u"")
    {
        const GUID guid = ParseGuid(std::string(noteGuid));
        return Create([&](CTran& t) { return m_base.CreateAttachmentItem(t, name); },
                      [&](CTran&, CItem& a) {
                          SetItemUIntAttr(&a, Aid(AttrDict::ATTACHMENT_TYPE), 1);
                          SetItemTextAttr(&a, Aid(AttrDict::ATTACHMENT_SHARDID), shard);
                          a.SetGuidAttr(Aid(AttrDict::ATTACHMENT_GUID), &guid);
                      });
    }
    bool RunPhase()
    {
        CRefCountPtr<CSyncAttachedNotesTask> task(new CSyncAttachedNotesTask(&m_base, nullptr));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task->GetState() == qbsync::SyncTaskState::Completed;
    }
    // The shard of each note store request, and the connections they used.
    std::vector<std::string> NoteRequestShards(std::set<std::uint64_t>& connections) const
    {
        std::vector<std::string> shards;
        for (const auto& request : service.Requests()) {
            if (request.path.rfind("/orbis/note/", 0) != 0)
                continue;
            shards.push_back(request.path.substr(12));
            connections.insert(request.connectionId);
        }
        return shards;
    }
    CString ErrorInfo(UINT attachment, UINT index)
    {
        return m_base.GetText(attachment, Aid(AttrDict::SYNC_ERRORINFO), index);
    }
    bool DontSync(UINT attachment) { return m_base.GetFlags(attachment, Aid(AttrDict::LOCAL_FLAGS)) & 0x1; }
};

TEST_F(AttachedNotesPhaseTest, NotesOfShardsS2S1S2TakeOneConnectionPerShard)
{
    ServiceNote(kNote1, "first");
    ServiceNote(kNote2, "second");
    ServiceNote(kNote3, "third");
    Attachment(kNote1, u"s2");
    Attachment(kNote2, u"s1");
    Attachment(kNote3, u"s2");
    Attachment(kNote3, u"s2");  // the same note twice: asked for once

    EXPECT_TRUE(RunPhase());
    std::set<std::uint64_t> connections;
    EXPECT_EQ(NoteRequestShards(connections), (std::vector<std::string>{"s1", "s2", "s2"}));
    EXPECT_EQ(connections.size(), 2u);
    for (const char* guid : {kNote1, kNote2, kNote3}) {
        const UINT note = UidOf(guid);
        ASSERT_NE(note, 0u) << guid;
        EXPECT_EQ(m_base.GetNoteNotebook(note), 0u) << "kept outside the account's notebooks";
    }
    EXPECT_TRUE(syncLog.AnyLineContains("CSyncAttachedNotesDelegate::ctor"));
}

TEST_F(AttachedNotesPhaseTest, FailuresAreKeptOnTheirAttachments)
{
    const UINT missing = Attachment(kMissing, u"s1", u"Plans");
    const UINT twin = Attachment(kMissing, u"s1");

    // The service's own failure: only the text, the next run asks again.
    service.InjectException("getNoteWithResultSpec", [] {
        quillbox::orbis::OrbisSystemException failure;
        failure.errorCode = 1;
        failure.__set_message("busy");
        throw failure;
    });
    EXPECT_TRUE(RunPhase());
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "[RecvAttachedNotes] 2 attachments were not synchronized"));
    EXPECT_EQ(ErrorInfo(missing, 0), u"busy (UNKNOWN)");
    EXPECT_EQ(ErrorInfo(twin, 1), u"UNKNOWN");
    EXPECT_FALSE(DontSync(missing));

    // Not found: the attachment is not asked for again; its text is the
    // identifier and key, under the name of code 15.
    syncLog.Clear();
    EXPECT_TRUE(RunPhase());
    const std::string name = OrbisErrorCodeName(15);
    const std::string text = std::string("id=Note.guid, key=") + kMissing;
    EXPECT_EQ(ErrorInfo(missing, 0).ToUtf8(), text + " (" + name + ")");
    EXPECT_EQ(ErrorInfo(missing, 2).ToUtf8(), text);
    EXPECT_TRUE(DontSync(missing));
    EXPECT_TRUE(DontSync(twin));
    EXPECT_TRUE(syncLog.AnyLineContains("* Attachment \"Plans\", error: id=Note.guid"));

    syncLog.Clear();
    const size_t requests = service.Requests().size();
    EXPECT_TRUE(RunPhase());  // nothing pending: no connection
    EXPECT_EQ(service.Requests().size(), requests);
}

TEST_F(AttachedNotesPhaseTest, ANoteFetchedOnDemandIsSavedAsSharedThroughMessaging)
{
    ServiceNote(kNote1, "on demand");
    quillbox::orbis::MessageAttachment attachment;
    attachment.__set_guid(kNote1);
    attachment.__set_shardId("s2");
    attachment.__set_userId(42);
    const auto fetch = qbsync::FetchAttachedNote(&m_base, attachment);
    ASSERT_TRUE(fetch.fetched);
    EXPECT_EQ(fetch.noteUid, UidOf(kNote1));
    EXPECT_EQ(m_base.GetUInt(fetch.noteUid, Aid(AttrDict::SHAREDVIAMESSAGING)), 1u);
    EXPECT_EQ(m_base.GetText(fetch.noteUid, Aid(AttrDict::SHAREDNOTE_SHARDID)), u"s2");
    EXPECT_EQ(m_base.GetUInt(fetch.noteUid, Aid(AttrDict::SHAREDNOTE_USERID)), 42u);
    EXPECT_EQ(m_base.GetNoteNotebook(fetch.noteUid), 0u);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO,
                                "[RecvAttachedNotes] \"{A77AC4ED-0000-4000-8000-000000000001}\" from \"s2\""));

    attachment.__set_guid(kMissing);
    const auto failed = qbsync::FetchAttachedNote(&m_base, attachment);
    EXPECT_FALSE(failed.fetched);
    EXPECT_NE(failed.status, 0);
}

}  // namespace
