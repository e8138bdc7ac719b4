// Loading 10,000 notes by uid set through CNoteLoader, beside a bare
// sqlite3_step loop over the same query and file that only reads the
// columns. The difference is the cost of the reader pattern and of the
// records (texts converted to UTF-16).

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/NoteLoader.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SqlFunctions.h"
#include "qbclient/store/values/UidVector.h"

#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace {

constexpr UINT kNotes = 10000;
constexpr UINT kFirstUid = 100000;

// note_attr rows of kNotes notes with a title, a notebook name and tags.
bool FillNotes(CQBBase& base)
{
    CSQLiteConnectionRef connection(base);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(kNotes) +
        ") INSERT INTO note_attr (uid, title, author, notebook, notebook_uid, tags, date_created, date_updated, "
        "content_class, size) SELECT " + std::to_string(kFirstUid) +
        " + i, 'Meeting notes ' || i, 'Ann Lee', 'Work', 7, 'alpha, beta', 45000.5, 45001.5, NULL, 2048 FROM n";
    return connection.ExecUtf8(sql.c_str());
}

CUidVector AllUids()
{
    CUidVector uids;
    uids.Reserve(kNotes);
    for (UINT i = 0; i < kNotes; ++i)
        uids.Insert(kFirstUid + i);
    return uids;
}

struct NoteDatabase {
    CBenchFolder folder;
    CQBBase base;
    bool ready = false;

    NoteDatabase() { ready = base.Open(folder.File("notes.lnb").GetString(), QBBASE_OPEN_CREATE) && FillNotes(base); }
    ~NoteDatabase() { base.Close(); }
};

void BM_NoteLoaderByUids(benchmark::State& state)
{
    NoteDatabase db;
    if (!db.ready) {
        state.SkipWithError("the database could not be filled");
        return;
    }
    const CUidVector uids = AllUids();
    CNoteLoader loader(&db.base);
    for (auto _ : state) {
        CNoteLoader::NoteMap notes;
        if (!loader.LoadNotesByUids(uids, notes, false) || notes.size() != kNotes) {
            state.SkipWithError("the notes did not load");
            break;
        }
        benchmark::DoNotOptimize(notes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNotes);
}
BENCHMARK(BM_NoteLoaderByUids)->Unit(benchmark::kMillisecond);

// The yardstick: the same statement on its own connection, stepping and
// touching the columns without making records.
void BM_BareStepByUids(benchmark::State& state)
{
    NoteDatabase db;
    if (!db.ready) {
        state.SkipWithError("the database could not be filled");
        return;
    }
    const std::string file = db.folder.NativeFile("notes.lnb");
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK || !RegisterStoreSqlExtensions(handle) ||
        sqlite3_prepare_v2(handle, "SELECT * FROM note_attr WHERE UIDIN(uid, ?)", -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError("the bare connection failed");
        sqlite3_close_v2(handle);
        return;
    }
    const CUidVector uids = AllUids();
    for (auto _ : state) {
        sqlite3_bind_blob(statement, 1, uids.GetBlobData(), static_cast<int>(uids.GetBlobSize()), SQLITE_TRANSIENT);
        UINT rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            ++rows;
        }
        sqlite3_reset(statement);
        if (rows != kNotes) {
            state.SkipWithError("the rows did not come");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNotes);
    sqlite3_finalize(statement);
    sqlite3_close_v2(handle);
}
BENCHMARK(BM_BareStepByUids)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
