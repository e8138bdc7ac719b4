// Committing new notes with their resources through the note database
// (items, attributes and the attribute tables' rows, with the commit's
// computed columns), beside SQLite's own rate for inserting the very rows
// that commit wrote, into the same tables with the same indexes.

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SqlFunctions.h"
#include "qbclient/store/items/Tran.h"

#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

constexpr int kNotes = 1000;
constexpr const char* kTables[] = {"items", "attrs", "note_attr", "resource_attr"};

// One commit of kNotes notes, each with a kilobyte of content and one
// resource of four kilobytes.
bool CommitNotes(CQBBase& base)
{
    const std::u16string content = u"<qb-note>" + std::u16string(1000, u'x') + u"</qb-note>";
    const std::string data(4096, 'd');
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    for (int i = 0; i < kNotes; ++i) {
        CItem* note = base.CreateNote(tran, u"A note", nullptr, 0);
        if (!note || !note->SetTextAttr(base.Aid(AttrDict::CONTENT), content.c_str(), 1))
            return false;
        CItem* resource = base.CreateResource(tran, note, u"", data.data(), static_cast<UINT>(data.size()));
        if (!resource || !resource->SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png"))
            return false;
    }
    return tran.Commit();
}

void BM_CommitNotesWithResources(benchmark::State& state)
{
    CBenchFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CQBBase base;
        const CString path = folder.File(("notes" + std::to_string(run++) + ".lnb").c_str());
        if (!base.Open(path.GetString(), QBBASE_OPEN_CREATE)) {
            state.SkipWithError("the database does not open");
            break;
        }
        state.ResumeTiming();
        if (!CommitNotes(base)) {
            state.SkipWithError("the commit failed");
            break;
        }
        state.PauseTiming();
        base.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_CommitNotesWithResources)->Unit(benchmark::kMillisecond);

// A connection to a database file with the store's functions and collation.
class CConnection {
public:
    explicit CConnection(const std::string& file)
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK || !RegisterStoreSqlExtensions(m_db))
            Close();
    }
    ~CConnection() { Close(); }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    sqlite3* Get() const { return m_db; }
    bool Exec(const std::string& sql)
    {
        return m_db && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    void Close()
    {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* m_db = nullptr;
};

// The tables' CREATE texts and every row the commit wrote, read back.
struct CWrittenRows {
    std::vector<std::string> schema;
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> tables;
};

bool ReadWrittenRows(const std::string& file, CWrittenRows& rows)
{
    CConnection db(file);
    if (!db.Get())
        return false;
    for (const char* table : kTables) {
        sqlite3_stmt* statement = nullptr;
        const std::string schemaSql =
            std::string("SELECT sql FROM sqlite_master WHERE tbl_name = '") + table + "' AND sql NOT NULL";
        sqlite3_prepare_v2(db.Get(), schemaSql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        auto& values = rows.tables.emplace_back(table, std::vector<std::vector<std::string>>{}).second;
        sqlite3_prepare_v2(db.Get(), (std::string("SELECT * FROM ") + table).c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string>& row = values.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
                row.emplace_back(bytes ? std::string(bytes, sqlite3_column_bytes(statement, i)) : std::string());
            }
        }
        sqlite3_finalize(statement);
    }
    return !rows.tables.empty();
}

bool InsertRows(CConnection& db, const CWrittenRows& rows)
{
    if (!db.Exec("BEGIN"))
        return false;
    for (const auto& [table, values] : rows.tables) {
        if (values.empty())
            continue;
        std::string sql = "INSERT INTO " + table + " VALUES (";
        for (size_t i = 0; i < values.front().size(); ++i)
            sql += i == 0 ? "?" : ",?";
        sql += ")";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.Get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        for (const auto& row : values) {
            for (size_t i = 0; i < row.size(); ++i)
                sqlite3_bind_blob(statement, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                                  SQLITE_STATIC);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    return db.Exec("COMMIT");
}

void BM_SqliteInsertOfTheSameRows(benchmark::State& state)
{
    CBenchFolder folder;
    CWrittenRows rows;
    {
        CQBBase base;
        if (!base.Open(folder.File("source.lnb").GetString(), QBBASE_OPEN_CREATE) || !CommitNotes(base)) {
            state.SkipWithError("the source database cannot be written");
            return;
        }
        base.Close();
        ReadWrittenRows(folder.NativeFile("source.lnb"), rows);
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CConnection db(folder.NativeFile("plain" + std::to_string(run++) + ".db"));
        for (const std::string& sql : rows.schema)
            db.Exec(sql);
        state.ResumeTiming();
        if (!InsertRows(db, rows)) {
            state.SkipWithError("the rows cannot be inserted");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_SqliteInsertOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
