// Whole sync runs that download notes from the stand-in service: the notes
// of a pass go to get-notes tasks of an eighth of their number (at least
// 50), newest first; everything is stored, and a second run fetches
// nothing.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include <gtest/gtest.h>

namespace {

using quillbox::orbis::Note;
using quillbox::orbis::Resource;
using resourcetest::Md5Bytes;

class NoteDownloadRunTest : public accountsynctest::CAccountSyncTest {
protected:
    // A note of `i` with 1 KiB of content and a resource of 1 KiB, updated
    // at `updated`.
    std::string PutNote(int i, const std::string& notebookGuid, int64_t updated)
    {
        const std::string body(1024, static_cast<char>('A' + i % 26));
        Resource resource;
        resource.__set_guid(Guid(0x3c, i));
        resource.__set_noteGuid(Guid(0x1a, i));
        resource.__set_mime("image/png");
        resource.data.__set_body(body);
        resource.data.__set_size(static_cast<int32_t>(body.size()));
        resource.data.__set_bodyHash(Md5Bytes(body));
        resource.__isset.data = true;
        Note note;
        note.__set_guid(Guid(0x1a, i));
        note.__set_title("Note " + std::to_string(i));
        note.__set_created(1767225600000);
        note.__set_updated(updated);
        note.__set_active(true);
        note.__set_notebookGuid(notebookGuid);
        note.__set_resources({resource});
        return service.PutNote(accountsynctest::kUserId, note,
                               "<qb-note>" + std::string(1000, static_cast<char>('a' + i % 26)) + "</qb-note>");
    }
    static std::string Guid(int kind, int i)
    {
        char text[40];
        std::snprintf(text, sizeof(text), "%02x000000-0000-4000-8000-%012d", kind, i);
        return text;
    }
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : syncLog.Lines(qbsync::SYNC_LOG_INFO))
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
};

TEST_F(NoteDownloadRunTest, OneRunStoresEveryNoteNewestFirstAndASecondFetchesNothing)
{
    const std::string notebook = service.PutNotebook(accountsynctest::kUserId, Notebook("Work"));
    constexpr int kNotes = 120;
    for (int i = 0; i < kNotes; ++i)
        PutNote(i, notebook, 1767225600000 + 1000LL * (i == 7 ? 5000 : i));  // note 7 is the newest

    const auto run = RunSync();
    EXPECT_EQ(run->GetState(), qbsync::SyncTaskState::Completed);
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE title LIKE 'Note %' AND partial_sync IS NOT 1;"), std::to_string(kNotes) + "\n");
    for (int i : {0, 7, kNotes - 1}) {
        SCOPED_TRACE(i);
        CBuffer data;
        ASSERT_TRUE(m_base.GetResourceData(UidOf(Guid(0x3c, i)), data));
        EXPECT_EQ(Md5Bytes(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize())),
                  Md5Bytes(std::string(1024, static_cast<char>('A' + i % 26))));
    }
    // 120 notes: tasks of 50 (an eighth is less), the newest note first.
    EXPECT_EQ(LinesStartingWith("[SyncRecvChanges] Submitting get "),
              (std::vector<std::string>{"[SyncRecvChanges] Submitting get 50 notes task",
                                        "[SyncRecvChanges] Submitting get 50 notes task",
                                        "[SyncRecvChanges] Submitting get 20 notes task"}));
    const auto retrieving = LinesStartingWith("[GetNotesBatch] Retrieving note ");
    ASSERT_FALSE(retrieving.empty());
    EXPECT_EQ(std::count(retrieving.begin(), retrieving.end(), "[GetNotesBatch] Retrieving note \"Note 7\""), 1);
    EXPECT_FALSE(StoredState().updateCount == 0);

    const size_t before = service.Calls().size();
    const auto again = RunSync();
    EXPECT_EQ(again->GetState(), qbsync::SyncTaskState::Completed);
    const auto calls = service.Calls();
    for (size_t i = before; i < calls.size(); ++i)
        EXPECT_TRUE(calls[i].method != "getNoteContent" && calls[i].method != "getResource") << calls[i].method;
}

TEST_F(NoteDownloadRunTest, OnDemandSyncWritesNotesNotStoredHereFromTheirMetadataAlone)
{
    const std::string notebook = service.PutNotebook(accountsynctest::kUserId, Notebook("Work"));
    for (int i = 0; i < 3; ++i)
        PutNote(i, notebook, 1767225600000 + i);
    qbsync::SyncContext().m_onDemandSync = true;
    const auto run = RunSync();
    qbsync::SyncContext().m_onDemandSync = false;

    EXPECT_EQ(run->GetState(), qbsync::SyncTaskState::Completed);
    EXPECT_EQ(Sql("SELECT count(*) FROM note_attr WHERE title LIKE 'Note %';"), "3\n");
    // Stored without a USN: the body download is still to come.
    EXPECT_EQ(m_base.GetUInt(UidOf(Guid(0x1a, 1)), m_base.Aid(AttrDict::USN)), 0u);
    EXPECT_TRUE(LinesStartingWith("[SyncRecvChanges] Submitting get ").empty());
    for (const auto& call : service.Calls())
        EXPECT_TRUE(call.method != "getNoteContent" && call.method != "getResource") << call.method;
}

}  // namespace
