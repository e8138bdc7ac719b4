// The note download from the stand-in service into a fresh note database:
// thousands of notes of a kilobyte, each with a kilobyte resource, fetched
// in batched requests and stored by the note writer tasks, beside SQLite's
// own rate for inserting the very rows those writers stored.

#include "qbclient/api/tests/StandInFixture.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/GetNotesTask.h"

#include "bench/BenchFolder.h"
#include "bench/BenchRatios.h"
#include "bench/PlainSqliteRows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNotes = 2000;
constexpr const char* kTables[] = {"items", "attrs", "note_attr", "resource_attr"};

std::string Md5Of(const std::string& bytes)
{
    CMd5 md5;
    md5.Compute(bytes.data(), bytes.size());
    return std::string(reinterpret_cast<const char*>(md5.GetDigest()), CMd5::kDigestSize);
}

std::string Guid(int kind, int i)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%02x000000-0000-4000-8000-%012d", kind, i);
    return text;
}

// The stand-in with the account and its notes; the metadata a sync chunk
// would carry.
class CServiceWithNotes {
public:
    CServiceWithNotes()
    {
        if (!m_service.Start())
            return;
        coralink::testing::StandInUser alice;
        alice.id = 1;
        alice.username = "alice";
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        m_service.AddUser(alice);
        qbsync::SyncContext().SetHost(m_service.Host() + ":" + std::to_string(m_service.Port()));
        qbsync::SetAuthTokenProvider(m_provider);
        for (int i = 0; i < kNotes; ++i) {
            const std::string body(1024, static_cast<char>('A' + i % 26));
            quillbox::orbis::Resource resource;
            resource.__set_guid(Guid(0x3c, i));
            resource.__set_noteGuid(Guid(0x1a, i));
            resource.__set_mime("image/png");
            resource.data.__set_body(body);
            resource.data.__set_size(static_cast<int32_t>(body.size()));
            resource.data.__set_bodyHash(Md5Of(body));
            resource.__isset.data = true;
            resource.__isset.attributes = true;
            quillbox::orbis::Note note;
            note.__set_guid(Guid(0x1a, i));
            note.__set_title("Note " + std::to_string(i));
            note.__set_created(1767225600000 + i);
            note.__set_updated(1767225600000 + i);
            note.__set_active(true);
            note.__set_updateSequenceNum(i + 1);
            note.__set_resources({resource});
            const std::string content = "<qb-note>" + std::string(1000, static_cast<char>('a' + i % 26)) + "</qb-note>";
            note.__set_contentHash(Md5Of(content));
            note.__set_contentLength(static_cast<int32_t>(content.size()));
            m_service.AddNote(note, content);
            note.resources[0].data.body.clear();
            note.resources[0].data.__isset.body = false;
            m_metadata.push_back(note);
        }
        m_ready = true;
    }
    ~CServiceWithNotes()
    {
        qbsync::SetAuthTokenProvider(nullptr);
        m_service.Stop();
    }
    bool IsReady() const { return m_ready; }

    qbsync::NoteList Notes() const
    {
        qbsync::NoteList notes;
        for (const auto& note : m_metadata)
            notes.push_back(std::make_unique<quillbox::orbis::Note>(note));
        return notes;
    }

private:
    coralink::testing::CStandInService m_service;
    std::shared_ptr<standin_test::CFixedTokenProvider> m_provider = std::make_shared<standin_test::CFixedTokenProvider>();
    std::vector<quillbox::orbis::Note> m_metadata;
    bool m_ready = false;
};

bool DownloadInto(CQBBase& base, const CServiceWithNotes& service)
{
    CRefCountPtr<qbsync::CSyncGetNotesTask> task(
        new qbsync::CSyncGetNotesTask(&base, nullptr, service.Notes(), qbsync::kAccountNoteContext, nullptr));
    qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
    return WaitForSingleObject(task->GetDoneEvent(), INFINITE) == WAIT_OBJECT_0 &&
           task->GetState() == qbsync::SyncTaskState::Completed;
}

void BM_DownloadNotesWithResources(benchmark::State& state)
{
    CServiceWithNotes service;
    if (!service.IsReady()) {
        state.SkipWithError("the stand-in service does not start");
        return;
    }
    CBenchFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CQBBase base;
        if (!base.Open(folder.File(("notes" + std::to_string(run++) + ".lnb").c_str()).GetString(),
                       QBBASE_OPEN_CREATE)) {
            state.SkipWithError("the database does not open");
            break;
        }
        state.ResumeTiming();
        if (!DownloadInto(base, service)) {
            state.SkipWithError("the download failed");
            break;
        }
        state.PauseTiming();
        base.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_DownloadNotesWithResources)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteInsertOfTheSameRows(benchmark::State& state)
{
    CBenchFolder folder;
    CWrittenRows rows;
    {
        CServiceWithNotes service;
        CQBBase base;
        if (!service.IsReady() || !base.Open(folder.File("source.lnb").GetString(), QBBASE_OPEN_CREATE) ||
            !DownloadInto(base, service)) {
            state.SkipWithError("the source database cannot be written");
            return;
        }
        base.Close();
        ReadWrittenRows(folder.NativeFile("source.lnb"), kTables, rows);
    }
    InsertIntoFreshFiles(state, folder, rows, kNotes);
}
BENCHMARK(BM_SqliteInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchratios::Pairs().push_back(
        {"BM_DownloadNotesWithResources/real_time", "BM_SqliteInsertOfTheSameRows/real_time",
         "notes/s of the download beside SQLite's insert rate (target: at least 0.5)"});
    return benchratios::RunAndPrintRatios(argc, argv);
}
