// The upload's selection of changed items (CSyncSendChanges::
// LoadChangedItems) over 100,000 changed attribute rows of 25,000 notes,
// beside a bare sqlite3_step loop over the same query and file that only
// reads the columns. The target: the selection within twice the bare scan.

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SqlFunctions.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace {

constexpr UINT kNotes = 25000;
constexpr UINT kAttrsPerNote = 4;
constexpr UINT kFirstUid = 1000000;
constexpr const char* kScan =
    "SELECT a.uid, a.aid, a.afl, a.csn, i.type FROM attrs a, items i WHERE a.csn > 0 AND a.uid = i.uid AND i.type > 0";

// kNotes note rows, each with kAttrsPerNote text values of their own csn.
bool FillChangedNotes(CQBBase& base)
{
    CSQLiteConnectionRef connection(base);
    const std::string notes = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                              std::to_string(kNotes) + ") INSERT INTO items (uid, guid, type, csn) SELECT " +
                              std::to_string(kFirstUid) + " + i, NULL, 1, 1 FROM n";
    const std::string attrs = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                              std::to_string(kNotes * kAttrsPerNote) +
                              ") INSERT INTO attrs (uid, aid, afl, csn, data) SELECT " + std::to_string(kFirstUid) +
                              " + i / " + std::to_string(kAttrsPerNote) + ", 300 + i % " +
                              std::to_string(kAttrsPerNote) + ", 2, 2 + i, 'value' FROM n";
    return connection.ExecUtf8("BEGIN") && connection.ExecUtf8(notes.c_str()) && connection.ExecUtf8(attrs.c_str()) &&
           connection.ExecUtf8("COMMIT");
}

struct ChangedDatabase {
    CBenchFolder folder;
    CQBBase base;
    bool ready = false;

    ChangedDatabase()
    {
        ready = base.Open(folder.File("notes.lnb").GetString(), QBBASE_OPEN_CREATE) && FillChangedNotes(base);
    }
    ~ChangedDatabase() { base.Close(); }
};

void BM_LoadChangedItems(benchmark::State& state)
{
    ChangedDatabase db;
    if (!db.ready) {
        state.SkipWithError("the database could not be filled");
        return;
    }
    qbsync::CSyncSendChanges sender(&db.base, nullptr, nullptr);
    for (auto _ : state) {
        sender.LoadChangedItems(qbsync::kAccountScope);
        if (sender.ChangedNotes().GetCount() != kNotes) {
            state.SkipWithError("the notes were not selected");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNotes * kAttrsPerNote);
}
BENCHMARK(BM_LoadChangedItems)->Unit(benchmark::kMillisecond);

// The yardstick: the same statement on its own connection, stepping and
// reading the five columns.
void BM_BareChangedRowScan(benchmark::State& state)
{
    ChangedDatabase db;
    if (!db.ready) {
        state.SkipWithError("the database could not be filled");
        return;
    }
    const std::string file = db.folder.NativeFile("notes.lnb");
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK || !RegisterStoreSqlExtensions(handle) ||
        sqlite3_prepare_v2(handle, kScan, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError("the bare connection failed");
        sqlite3_close_v2(handle);
        return;
    }
    for (auto _ : state) {
        UINT rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 5; ++column)
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, column));
            ++rows;
        }
        sqlite3_reset(statement);
        if (rows != kNotes * kAttrsPerNote) {
            state.SkipWithError("the rows did not come");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNotes * kAttrsPerNote);
    sqlite3_finalize(statement);
    sqlite3_close_v2(handle);
}
BENCHMARK(BM_BareChangedRowScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
