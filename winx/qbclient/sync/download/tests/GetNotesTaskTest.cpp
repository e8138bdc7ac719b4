// The note download against the stand-in service: bodies fetched in
// multi-call requests within the batch budget and stored through the note
// saver, nothing fetched again for stored bodies, one call per note at
// threshold 0, a reset connection retried, and a stop that fails the task.

#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/GetResourcesTask.h"
#include "qbclient/sync/download/HugeResourceDownload.h"
#include "qbclient/sync/download/NoteSaver.h"

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include <gtest/gtest.h>

namespace {

using qbsync::CSyncGetNotesTask;
using qbsync::NoteList;
using quillbox::orbis::Note;
using quillbox::orbis::Resource;
using resourcetest::Md5Bytes;

constexpr const char* kNotebookGuid = "2b000000-0000-4000-8000-000000000001";

std::string NoteGuid(int i)
{
    char text[40];
    std::snprintf(text, sizeof(text), "1a000000-0000-4000-8000-%012d", i);
    return text;
}

std::string ResourceGuid(int i)
{
    char text[40];
    std::snprintf(text, sizeof(text), "3c000000-0000-4000-8000-%012d", i);
    return text;
}

class GetNotesTaskTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        qbsync::SyncContext().m_incompleteSync = false;
    }
    void TearDown() override
    {
        qbsync::SyncContext().m_batchThreshold = 5 * 1024 * 1024;
        qbsync::SyncContext().m_incompleteSync = true;
        CAccountSyncTest::TearDown();
    }

    // `count` notes of 1 KiB content with one 1 KiB resource each on the
    // service; the metadata a sync chunk carries, as the download gets it.
    std::vector<Note> PutNotes(int count)
    {
        std::vector<Note> chunk;
        for (int i = 0; i < count; ++i) {
            const std::string content = "<qb-note>" + std::string(1000, static_cast<char>('a' + i % 26)) + "</qb-note>";
            const std::string body(1024, static_cast<char>('A' + i % 26));
            Resource resource;
            resource.__set_guid(ResourceGuid(i));
            resource.__set_noteGuid(NoteGuid(i));
            resource.__set_mime("image/png");
            resource.data.__set_body(body);
            resource.data.__set_size(static_cast<int32_t>(body.size()));
            resource.data.__set_bodyHash(Md5Bytes(body));
            resource.__isset.data = true;
            resource.attributes.__set_fileName("picture.png");
            resource.__isset.attributes = true;

            Note note;
            note.__set_guid(NoteGuid(i));
            note.__set_title("Note " + std::to_string(i));
            note.__set_contentHash(Md5Bytes(content));
            note.__set_contentLength(static_cast<int32_t>(content.size()));
            note.__set_created(1767225600000 + i);
            note.__set_updated(1767225600000 + i);
            note.__set_active(true);
            note.__set_notebookGuid(kNotebookGuid);
            note.__set_updateSequenceNum(100 + i);
            note.__set_resources({resource});
            service.AddNote(note, content);

            Note metadata = note;
            metadata.resources[0].data.body.clear();
            metadata.resources[0].data.__isset.body = false;
            chunk.push_back(metadata);
        }
        return chunk;
    }

    CRefCountPtr<CSyncGetNotesTask> Download(const std::vector<Note>& notes)
    {
        NoteList list;
        for (const Note& note : notes)
            list.push_back(std::make_unique<Note>(note));
        CRefCountPtr<CSyncGetNotesTask> task(
            new CSyncGetNotesTask(&m_base, nullptr, std::move(list), qbsync::kAccountNoteContext, nullptr));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task;
    }

    // The requests that carried any of the note download's calls.
    std::vector<coralink::testing::StandInRequest> DownloadRequests() const
    {
        std::vector<coralink::testing::StandInRequest> found;
        for (const auto& request : service.Requests()) {
            const auto& m = request.methods;
            if (std::any_of(m.begin(), m.end(), [](const std::string& method) {
                    return method == "getNoteContent" || method == "getResource" || method == "getNoteWithResultSpec";
                }))
                found.push_back(request);
        }
        return found;
    }

    void ExpectStored(int count)
    {
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const UINT note = UidOf(NoteGuid(i));
            ASSERT_NE(note, 0u);
            std::string content;
            m_base.GetNoteContentUtf8(note, content);
            EXPECT_EQ(content.size(), 1000u + std::string("<qb-note></qb-note>").size());
            const UINT resource = UidOf(ResourceGuid(i));
            ASSERT_NE(resource, 0u);
            CBuffer data;
            ASSERT_TRUE(m_base.GetResourceData(resource, data));
            const std::string bytes(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
            EXPECT_EQ(Md5Bytes(bytes), Md5Bytes(std::string(1024, static_cast<char>('A' + i % 26))));
        }
    }
};

TEST_F(GetNotesTaskTest, BodiesComeInMultiCallRequestsWithinTheBudgetAndAreNotFetchedAgain)
{
    // Each note's calls are estimated at 3 x 1019 + 1024 = 4081 bytes: the
    // second note of a batch reaches the 8000-byte budget and closes it.
    qbsync::SyncContext().m_batchThreshold = 8000;
    const std::vector<Note> notes = PutNotes(12);
    const auto task = Download(notes);
    EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    ExpectStored(12);
    EXPECT_FALSE(task->m_writtenUids.IsEmpty());

    const auto requests = DownloadRequests();
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& request : requests)
        EXPECT_EQ(request.methods,
                  (std::vector<std::string>{"getNoteContent", "getResource", "getNoteContent", "getResource"}));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "[GetNotesBatch] Retrieving 12 notes"));

    // A second download of the same metadata finds every body stored.
    const size_t before = service.Requests().size();
    const auto again = Download(notes);
    EXPECT_EQ(again->GetState(), qbsync::SyncTaskState::Completed);
    const auto requestsAfter = service.Requests();
    for (size_t i = before; i < requestsAfter.size(); ++i)
        EXPECT_TRUE(requestsAfter[i].methods.empty()) << requestsAfter[i].methods.front();
}

TEST_F(GetNotesTaskTest, ThresholdZeroFetchesEachNoteWithOneCall)
{
    qbsync::SyncContext().m_batchThreshold = 0;
    const auto task = Download(PutNotes(3));
    EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    ExpectStored(3);
    const auto requests = DownloadRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests)
        EXPECT_EQ(request.methods, std::vector<std::string>{"getNoteWithResultSpec"});
}

TEST_F(GetNotesTaskTest, AResetConnectionIsRetriedAndTheRunCompletes)
{
    qbsync::SyncContext().m_batchThreshold = 8000;
    const std::vector<Note> notes = PutNotes(6);
    coralink::testing::StandInHttpFault reset;
    reset.kind = coralink::testing::StandInHttpFault::Kind::Reset;
    service.InjectHttpFault("/orbis/note/s1", reset, 1);
    const auto task = Download(notes);
    EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "[GetNotesTask] Retrying connection, attempt 1 of 2 (notes)"));
    ExpectStored(6);
}

// A note whose resource is above the huge threshold: the body comes by GET
// "<prefix>res/<guid>" with the token in "Auth:" and is stored as a file.
class HugeResourceTest : public GetNotesTaskTest {
protected:
    void SetUp() override
    {
        GetNotesTaskTest::SetUp();
        qbsync::SyncContext().m_hugeResourceThreshold = 5 * 1024 * 1024;
        const std::string prefix = "http://127.0.0.1:" + std::to_string(service.Port()) + "/shard/s1/";
        Commit([&](CTran& tran) {
            CItem* baseItem = tran.GetItem(m_base.GetBaseItemUid());
            ASSERT_NE(baseItem, nullptr);
            baseItem->SetTextAttrA(Aid(AttrDict::ACCOUNT_WEBAPIURLPREFIX), prefix.c_str());
        });
    }
    void TearDown() override
    {
        qbsync::SyncContext().m_hugeResourceThreshold = 100 * 1024 * 1024;
        GetNotesTaskTest::TearDown();
    }
    // One note with a 6 MiB resource; `withBody` false: the service has no
    // data for it.
    Note PutHugeNote(bool withBody)
    {
        std::vector<Note> notes = PutNotes(1);
        Resource& resource = notes[0].resources[0];
        const std::string body(6 * 1024 * 1024, 'h');
        resource.__set_guid(ResourceGuid(99));
        resource.data.__set_size(static_cast<int32_t>(body.size()));
        resource.data.__set_bodyHash(Md5Bytes(body));
        Resource stored = resource;
        if (withBody)
            stored.data.__set_body(body);
        service.AddResource(stored);
        return notes[0];
    }
};

TEST_F(HugeResourceTest, AHugeBodyComesByGetWithTheTokenAndIsStored)
{
    const Note note = PutHugeNote(true);
    const auto task = Download({note});
    EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    const UINT resource = UidOf(ResourceGuid(99));
    ASSERT_NE(resource, 0u);
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(resource, data));
    EXPECT_EQ(Md5Bytes(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize())),
              note.resources[0].data.bodyHash);
    bool fetched = false;
    for (const auto& request : service.Requests()) {
        EXPECT_EQ(std::count(request.methods.begin(), request.methods.end(), "getResource") != 0 &&
                      request.body.size() > 5 * 1024 * 1024,
                  false);
        if (request.path == "/shard/s1/res/" + ResourceGuid(99)) {
            fetched = true;
            EXPECT_EQ(request.Header("Auth"), standin_test::kAccountToken);
        }
    }
    EXPECT_TRUE(fetched);
}

TEST_F(HugeResourceTest, AMissingBodyFailsAtTheStatusCodeAndTheNoteStaysStored)
{
    const Note note = PutHugeNote(false);
    const auto task = Download({note});
    EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
    EXPECT_NE(UidOf(note.guid), 0u);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_ERROR, "* error: (checking status code) HTTP_INVALID_SERVER_RESPONSE"))
        << ::testing::PrintToString(syncLog.Errors());
}

TEST_F(HugeResourceTest, TheTokenGoesOnlyToTheServiceHost)
{
    const struct {
        const char* prefix;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:1/shard/s1/", true},
        {"https://127.0.0.1/shard/s1/", true},
        {"http://example.com/shard/s1/", false},
        {"https://127.0.0.1.example.com/shard/s1/", false},
        {"https://user@127.0.0.1/shard/s1/", false},
        {"ftp://127.0.0.1/shard/s1/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(qbsync::HugeResourceDownloader(c.prefix, "token").MayCarryToken(), c.allowed);
    }
    EXPECT_EQ(qbsync::HugeResourceDownloader("P/", "t").ResourceUrl(ParseGuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")),
              "P/res/0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
}

TEST_F(GetNotesTaskTest, ResourcesChangedWithoutTheirNoteComeInBatchesOrOneByOne)
{
    const std::vector<Note> notes = PutNotes(5);
    ASSERT_EQ(Download(notes)->GetState(), qbsync::SyncTaskState::Completed);
    const struct {
        int32_t threshold;
        std::vector<size_t> callsPerRequest;
    } cases[] = {
        {2500, {3, 2}},  // the third 1 KiB body passes the budget
        {0, {1, 1, 1, 1, 1}},
    };
    char version = 'z';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        qbsync::SyncContext().m_batchThreshold = c.threshold;
        qbsync::ResourceList resources;
        for (int i = 0; i < 5; ++i) {
            // A new body on the service; the chunk carries size and hash only.
            const std::string body(1024, static_cast<char>(version - i));
            Resource changed = notes[i].resources[0];
            changed.data.__set_body(body);
            changed.data.__set_bodyHash(Md5Bytes(body));
            service.AddResource(changed);
            changed.data.body.clear();
            changed.data.__isset.body = false;
            resources.push_back(std::make_unique<Resource>(changed));
        }
        const size_t before = service.Requests().size();
        CRefCountPtr<qbsync::CSyncGetResourcesTask> task(
            new qbsync::CSyncGetResourcesTask(&m_base, nullptr, std::move(resources), 0, nullptr));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        ASSERT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Completed);
        std::vector<size_t> callsPerRequest;
        const auto requests = service.Requests();
        for (size_t i = before; i < requests.size(); ++i)
            if (!requests[i].methods.empty())
                callsPerRequest.push_back(requests[i].methods.size());
        EXPECT_EQ(callsPerRequest, c.callsPerRequest);
        for (int i = 0; i < 5; ++i) {
            CBuffer data;
            ASSERT_TRUE(m_base.GetResourceData(UidOf(ResourceGuid(i)), data));
            ASSERT_EQ(data.GetSize(), 1024u);
            EXPECT_EQ(data.GetData()[0], static_cast<BYTE>(version - i));
        }
        version = 'm';
    }
}

TEST_F(GetNotesTaskTest, AStopEndsTheTaskFailed)
{
    const std::vector<Note> notes = PutNotes(2);
    qbsync::SyncContext().m_stop = true;
    const auto task = Download(notes);
    qbsync::SyncContext().m_stop = false;
    EXPECT_EQ(task->GetState(), qbsync::SyncTaskState::Failed);
    EXPECT_EQ(UidOf(NoteGuid(0)), 0u);
}

}  // namespace
