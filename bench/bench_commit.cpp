// The item store's commit path against plain SQLite on the same rows: items
// with several attribute values each (two texts, a number, a date) are
// created and committed through CTran in batches; then the very rows the
// store wrote (its items and attrs tables) are written again with plain
// prepared statements, one transaction per batch, into a file with the same
// tables and indexes in the same folder. Items per second for both.

#include "bench/BenchFolder.h"
#include "BenchRatios.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/threads/Lock.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 2000;
constexpr UINT kNoteType = 1;


// Creates and commits kItems items through the store, `batch` per
// transaction; false when a commit fails.
bool CommitThroughStore(CBase& base, int batch)
{
    for (int done = 0; done < kItems; done += batch) {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base, u"bench");
        for (int i = done; i < done + batch && i < kItems; ++i) {
            CItem* item = tran.CreateItem(GUID_NULL, kNoteType);
            if (!item)
                return false;
            CString title;
            title.Format(u"Meeting notes %d \u2014 caf\u00e9", i);
            item->SetTextAttr(0, title);
            item->SetUIntAttr(1, static_cast<UINT>(1000 + i));
            item->SetDateAttr(2, 45000.5 + i);
            item->SetTextAttr(3, u"J\u00fcrgen M\u00fcller <juergen@example.com>");
        }
        if (!tran.Commit(TRAN_COMMIT_NO_HOOKS))
            return false;
    }
    return true;
}

struct Row {
    std::vector<sqlite3_value*> values;
};

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbClose>;
struct StmtFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

DbPtr OpenDb(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    return DbPtr(db);
}

StmtPtr Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return StmtPtr(statement);
}

// The rows of one table as the store left them, each value copied.
class CTableRows {
public:
    CTableRows(sqlite3* db, const char* select)
    {
        StmtPtr statement = Prepare(db, select);
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(statement.get(), i)));
            m_rows.push_back(std::move(row));
        }
    }
    ~CTableRows()
    {
        for (auto& row : m_rows)
            for (sqlite3_value* value : row)
                sqlite3_value_free(value);
    }
    CTableRows(const CTableRows&) = delete;
    CTableRows& operator=(const CTableRows&) = delete;

    const std::vector<std::vector<sqlite3_value*>>& Rows() const { return m_rows; }

private:
    std::vector<std::vector<sqlite3_value*>> m_rows;
};

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Insert(sqlite3_stmt* statement, const std::vector<sqlite3_value*>& row)
{
    sqlite3_reset(statement);
    for (size_t i = 0; i < row.size(); ++i)
        sqlite3_bind_value(statement, static_cast<int>(i) + 1, row[i]);
    return sqlite3_step(statement) == SQLITE_DONE;
}

// Writes the store's rows into a fresh file with the same tables and
// indexes, the rows of `batch` items per transaction.
bool WritePlain(const std::string& path, const CTableRows& items, const CTableRows& attrs, int batch)
{
    DbPtr db = OpenDb(path);
    if (!db || !Exec(db.get(), "PRAGMA journal_mode=DELETE") || !Exec(db.get(), "PRAGMA page_size=4096") ||
        !Exec(db.get(),
              "CREATE TABLE items (uid INTEGER PRIMARY KEY, guid BLOB UNIQUE, type INTEGER DEFAULT 0, "
              "csn INTEGER DEFAULT 0);"
              "CREATE INDEX items_type ON items(type); CREATE INDEX items_csn ON items(csn);"
              "CREATE TABLE attrs (uid INTEGER NOT NULL, aid INTEGER DEFAULT 0, afl INTEGER DEFAULT 0, "
              "csn INTEGER DEFAULT 0, data BLOB NOT NULL, PRIMARY KEY(uid, aid, afl));"
              "CREATE INDEX attrs_uid ON attrs(uid); CREATE INDEX attrs_aid ON attrs(aid);"
              "CREATE INDEX attrs_afl ON attrs(afl); CREATE INDEX attrs_csn ON attrs(csn);"))
        return false;
    StmtPtr insertItem = Prepare(db.get(), "INSERT INTO items VALUES (?, ?, ?, ?)");
    StmtPtr insertAttr = Prepare(db.get(), "INSERT INTO attrs VALUES (?, ?, ?, ?, ?)");
    if (!insertItem || !insertAttr)
        return false;
    size_t attr = 0;
    const auto& itemRows = items.Rows();
    const auto& attrRows = attrs.Rows();
    for (size_t done = 0; done < itemRows.size(); done += static_cast<size_t>(batch)) {
        if (!Exec(db.get(), "BEGIN"))
            return false;
        const size_t end = std::min(itemRows.size(), done + static_cast<size_t>(batch));
        for (size_t i = done; i < end; ++i) {
            if (!Insert(insertItem.get(), itemRows[i]))
                return false;
            const sqlite3_int64 uid = sqlite3_value_int64(itemRows[i][0]);
            for (; attr < attrRows.size() && sqlite3_value_int64(attrRows[attr][0]) == uid; ++attr) {
                if (!Insert(insertAttr.get(), attrRows[attr]))
                    return false;
            }
        }
        if (!Exec(db.get(), "COMMIT"))
            return false;
    }
    return true;
}

void SetItems(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    state.counters["batch"] = static_cast<double>(state.range(0));
}

void BM_CommitStore(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CBenchFolder folder;
        CBase base;
        if (!folder.IsValid() || !base.Open(CString(folder.NativeFile("store.lnb").c_str()), BASE_OPEN_CREATE)) {
            state.SkipWithError("the store could not be created");
            break;
        }
        state.ResumeTiming();
        if (!CommitThroughStore(base, batch)) {
            state.SkipWithError("a commit failed");
            break;
        }
        state.PauseTiming();
        base.Close();
        state.ResumeTiming();
    }
    SetItems(state);
}

void BM_CommitPlainSQLite(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    // The rows the store writes for these items, taken from a store once.
    CBenchFolder folder;
    {
        CBase base;
        if (!folder.IsValid() || !base.Open(CString(folder.NativeFile("store.lnb").c_str()), BASE_OPEN_CREATE) ||
            !CommitThroughStore(base, batch)) {
            state.SkipWithError("the store could not be filled");
            return;
        }
        base.Close();
    }
    DbPtr store = OpenDb(folder.NativeFile("store.lnb"));
    const CTableRows items(store.get(), "SELECT uid, guid, type, csn FROM items ORDER BY uid");
    const CTableRows attrs(store.get(), "SELECT uid, aid, afl, csn, data FROM attrs ORDER BY uid, aid, afl");
    store.reset();
    if (items.Rows().size() != kItems) {
        state.SkipWithError("the store holds another count of items");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = folder.NativeFile("plain" + std::to_string(round++) + ".db");
        state.ResumeTiming();
        if (!WritePlain(path, items, attrs, batch)) {
            state.SkipWithError("plain SQLite failed");
            break;
        }
    }
    SetItems(state);
}

// Real time: most of a commit is waiting for the disk.
BENCHMARK(BM_CommitStore)->Arg(10)->Arg(100)->Arg(1000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitPlainSQLite)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- the note database's upkeep at commit ----
//
// 1,000 notes of 4 KB of QBML each, committed one note per transaction
// through the note database: with the whole upkeep (details, quota, the fts
// feed and the type-ahead index), with options 0x4012 (no content-derived
// updates, no quota step, no full-text feed), and SQLite's own insert of the
// same bytes.

constexpr int kNotes = 1000;
constexpr DWORD kReducedUpkeep = 0x4012;

std::u16string NoteContent(int i)
{
    std::u16string text = u"<qb-note>Note " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"<div>";
    while (text.size() < 4096 - 20)
        text += u"words of a longer meeting summary ";
    return text + u"</div></qb-note>";
}

void CommitNotes(benchmark::State& state, DWORD options)
{
    CBenchFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CQBBase base;
        const CString path = folder.File(("upkeep" + std::to_string(run++) + ".lnb").c_str());
        if (!base.Open(path.GetString(), QBBASE_OPEN_CREATE)) {
            state.SkipWithError("the database does not open");
            break;
        }
        state.ResumeTiming();
        for (int i = 0; i < kNotes; ++i) {
            CSharedLockGuard hold(base.GetLock());
            CTran tran(&base);
            CItem* note = base.CreateNote(tran, nullptr, nullptr, 0);
            if (!note || !base.SetNoteContent(note, NoteContent(i).c_str()) || !tran.Commit(options)) {
                state.SkipWithError("the commit failed");
                break;
            }
        }
        state.PauseTiming();
        base.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}

void BM_NotesFullUpkeep(benchmark::State& state)
{
    CommitNotes(state, 0);
}

void BM_NotesReducedUpkeep(benchmark::State& state)
{
    CommitNotes(state, kReducedUpkeep);
}

void BM_NotesPlainSQLite(benchmark::State& state)
{
    CBenchFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* raw = nullptr;
        const std::string path = folder.NativeFile("plain" + std::to_string(run++) + ".db");
        std::unique_ptr<sqlite3, DbClose> db(sqlite3_open(path.c_str(), &raw) == SQLITE_OK ? raw : nullptr);
        if (!db || !Exec(db.get(), "CREATE TABLE notes (uid INTEGER PRIMARY KEY, content BLOB)")) {
            state.SkipWithError("the file does not open");
            break;
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db.get(), "INSERT INTO notes (content) VALUES (?)", -1, &insert, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kNotes; ++i) {
            const std::u16string content = NoteContent(i);
            Exec(db.get(), "BEGIN");
            sqlite3_bind_blob(insert, 1, content.data(), static_cast<int>(content.size() * 2), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            Exec(db.get(), "COMMIT");
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}

BENCHMARK(BM_NotesFullUpkeep)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesReducedUpkeep)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesPlainSQLite)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::printf("%d items, 4 attribute values each, in batches of 10, 100 and 1000 items per transaction\n",
                kItems);
    for (const char* batch : {"10", "100", "1000"}) {
        benchratios::AddPair(std::string("BM_CommitStore/") + batch + "/iterations:3/real_time",
                             std::string("BM_CommitPlainSQLite/") + batch + "/iterations:3/real_time",
                             std::string("commit path vs plain SQLite, batch ") + batch + " (target >= 0.5)");
    }
    benchratios::AddPair("BM_NotesFullUpkeep/iterations:1/real_time", "BM_NotesReducedUpkeep/iterations:1/real_time",
                         "1,000 notes of 4 KB, full upkeep vs options 0x4012 (target >= 0.25)");
    benchratios::AddPair("BM_NotesFullUpkeep/iterations:1/real_time", "BM_NotesPlainSQLite/iterations:1/real_time",
                         "1,000 notes of 4 KB, full upkeep vs SQLite's insert of the bytes");
    return benchratios::RunAndPrintRatios(argc, argv);
}
