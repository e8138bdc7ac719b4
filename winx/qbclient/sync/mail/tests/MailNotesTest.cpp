// The e-mail outbox and the mail-notes task against the stand-in service
// and real files: keys, what is sent and what stays queued, the shard of a
// business request, and a stopped sync.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/core/files/Paths.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/mail/EmailNotesStore.h"
#include "qbclient/sync/mail/MailNotesTask.h"

#include <fstream>

namespace {

using namespace accountsynctest;
using quillbox::orbis::NoteEmailParameters;
using qbsync::CEmailNotesStore;

constexpr int kLimitReached = 6;
constexpr int kBadDataFormat = 2;

NoteEmailParameters Request(const std::string& guid, const std::string& title, bool business = false)
{
    NoteEmailParameters parameters;
    parameters.__set_guid(guid);
    quillbox::orbis::Note note;
    note.__set_title(title);
    if (business)
        note.__set_updateSequenceNum(-1);
    parameters.__set_note(note);
    parameters.__set_toAddresses({"bob@example.com"});
    parameters.__set_ccAddresses({"carol@example.com"});
    parameters.__set_subject(title);
    return parameters;
}

class MailNotesTest : public CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        AddBusinessShard("b1");
    }

    void Queue(const std::vector<NoteEmailParameters>& requests)
    {
        CEmailNotesStore outbox(m_base);
        for (const auto& request : requests)
            ASSERT_NE(outbox.Add(request), 0u);
        ASSERT_TRUE(outbox.Close());
    }
    std::vector<UINT> QueuedKeys()
    {
        CEmailNotesStore outbox(m_base);
        std::map<UINT, NoteEmailParameters> requests;
        outbox.LoadAll(requests);
        std::vector<UINT> keys;
        for (const auto& entry : requests)
            keys.push_back(entry.first);
        return keys;
    }
    void RunMailTask()
    {
        CRefCountPtr<qbsync::CSyncMailNotesTask> task(new qbsync::CSyncMailNotesTask(&m_base, nullptr));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        ASSERT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    }
    std::vector<std::string> EmailedGuids()
    {
        std::vector<std::string> guids;
        for (const auto& sent : service.EmailedNotes())
            guids.push_back(sent.guid);
        return guids;
    }
    bool OutboxExists() { return CEmailNotesStore(m_base).Exists(); }
};

TEST_F(MailNotesTest, TheOutboxNumbersItsRequestsAndKeepsThemWhole)
{
    CEmailNotesStore outbox(m_base);
    std::map<UINT, NoteEmailParameters> requests;
    EXPECT_FALSE(outbox.LoadAll(requests));  // no file yet
    EXPECT_FALSE(outbox.Exists());
    EXPECT_EQ(outbox.Add(Request("g1", "one")), 1u);
    EXPECT_EQ(outbox.Add(Request("g2", "two", true)), 2u);
    EXPECT_EQ(outbox.Count(), 2u);
    ASSERT_TRUE(outbox.Close());
    EXPECT_TRUE(outbox.Exists());

    ASSERT_TRUE(outbox.LoadAll(requests));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[2].note.title, "two");
    EXPECT_EQ(requests[2].note.updateSequenceNum, -1);
    EXPECT_EQ(requests[1].toAddresses, std::vector<std::string>{"bob@example.com"});
    ASSERT_TRUE(outbox.Remove(1));
    ASSERT_TRUE(outbox.Remove(2));
    ASSERT_TRUE(outbox.Close());
    EXPECT_FALSE(outbox.Exists());  // the last removal takes the file with it
}

TEST_F(MailNotesTest, ARefusalAtTheLimitKeepsThatRequestForTheNextRun)
{
    Queue({Request("g1", "first"), Request("g2", "second"), Request("g3", "third")});
    service.RefuseEmailNote("g2", kLimitReached);

    RunSync();  // the account phase starts the task when the outbox exists
    EXPECT_EQ(EmailedGuids(), (std::vector<std::string>{"g1", "g3"}));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Emailed 2 notes, 1 note failed"));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Emailing note id=2 \"second\""));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "* to: bob@example.com"));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "* cc: carol@example.com"));
    EXPECT_TRUE(OutboxExists());
    EXPECT_EQ(QueuedKeys(), std::vector<UINT>{2});

    service.RefuseEmailNote("g2", 0);
    RunMailTask();
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Emailed 1 note"));
    EXPECT_FALSE(OutboxExists());
}

TEST_F(MailNotesTest, AMalformedRequestIsDroppedWithItsErrorLine)
{
    Queue({Request("g1", "broken")});
    service.RefuseEmailNote("g1", kBadDataFormat);
    RunMailTask();
    EXPECT_TRUE(service.EmailedNotes().empty());
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_ERROR,
                                "OrbisUserException: errorCode=BAD_DATA_FORMAT parameter=\"Note.guid\""));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Emailed 0 notes, 1 note failed"));
    EXPECT_FALSE(OutboxExists());
}

TEST_F(MailNotesTest, ABusinessRequestGoesToTheBusinessShardWithoutItsMark)
{
    Queue({Request("g1", "team", true), Request("g2", "mine")});
    RunMailTask();
    const auto calls = service.CallsOf("emailNote");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].token, standin_test::kBusinessToken);
    EXPECT_EQ(calls[0].shardId, "b1");
    EXPECT_EQ(calls[1].token, standin_test::kAccountToken);
    EXPECT_EQ(calls[1].shardId, "s1");
    const auto sent = service.EmailedNotes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].note.__isset.updateSequenceNum);
}

TEST_F(MailNotesTest, AStoppedSyncSendsAndRemovesNothing)
{
    Queue({Request("g1", "first")});
    qbsync::SyncContext().m_stop = true;
    CRefCountPtr<qbsync::CSyncMailNotesTask> task(new qbsync::CSyncMailNotesTask(&m_base, nullptr));
    qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
    ASSERT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
    qbsync::SyncContext().m_stop = false;
    EXPECT_TRUE(service.CallsOf("emailNote").empty());
    EXPECT_EQ(QueuedKeys(), std::vector<UINT>{1});
}

TEST_F(MailNotesTest, ADamagedRecordIsLeftOutAndStays)
{
    Queue({Request("g1", "first")});
    {
        CHaystack file(kHaystackMagicEmailNotes);
        ASSERT_TRUE(file.Open((m_base.GetDatabasePath() + u".emailnotes").GetString(), HAYSTACK_OPEN_EXISTING));
        const char junk[] = "\x0c\x00\x02\x7f\x7f";
        ASSERT_TRUE(file.Write(2, 0, junk, sizeof junk - 1));
        file.Close(0);
    }
    EXPECT_EQ(QueuedKeys(), std::vector<UINT>{1});
    RunMailTask();
    EXPECT_EQ(EmailedGuids(), std::vector<std::string>{"g1"});
    EXPECT_TRUE(OutboxExists());  // the damaged record is still there
}

}  // namespace
