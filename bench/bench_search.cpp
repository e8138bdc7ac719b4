// Local search over 100,000 generated notes: a free-text query and a query of
// three keywords through CSearch (scope, parse, statements, combination),
// beside the same MATCH and the same three SELECTs prepared directly through
// SQLite on the same file, their uids combined in plain vectors. Target:
// within 1.5 times the direct queries.

#include "qbclient/search/Search.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"

#include "bench/BenchFolder.h"
#include "bench/BenchRatios.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kNotesPerCommit = 2000;
constexpr const char16_t* kFreeText = u"garden";
constexpr const char16_t* kKeywords = u"created:2016 updated:20170601 author:ann*";

const char16_t* const kWords[] = {u"project", u"progress", u"promise", u"notebook", u"notes", u"notice", u"station",
                                  u"storage", u"strategy", u"review", u"release", u"record", u"market", u"manager",
                                  u"material", u"meeting", u"budget", u"design", u"travel", u"garden", u"kitchen",
                                  u"invoice", u"holiday", u"letter", u"summary", u"planning", u"schedule"};
const char16_t* const kTags[] = {u"work", u"home", u"ideas", u"archive", u"receipts"};
const char16_t* const kAuthors[] = {u"Ann Smith", u"Bob Jones", u"Annika Berg", u"Carl Diaz"};

int NoteCount()
{
    const char* count = std::getenv("CORALINK_BENCH_NOTES");
    return count ? std::max(1000, std::atoi(count)) : 100000;
}

struct SharedDatabase {
    CBenchFolder folder;
    CQBBase base;
    bool ready = false;

    SharedDatabase()
    {
        if (!folder.IsValid() || !base.Open(folder.File("search.lnb").GetString(), QBBASE_OPEN_CREATE))
            return;
        std::vector<UINT> tags;
        {
            CSharedLockGuard hold(&base.GetLock());
            CTran tran(&base);
            for (const char16_t* name : kTags)
                tags.push_back(base.CreateTagItem(tran, name)->GetUid());
            if (!tran.Commit())
                return;
        }
        const int notes = NoteCount();
        for (int first = 0; first < notes; first += kNotesPerCommit) {
            CSharedLockGuard hold(&base.GetLock());
            CTran tran(&base);
            for (int i = first; i < std::min(notes, first + kNotesPerCommit); ++i) {
                std::u16string body = u"<qb-note><div>";
                for (int w = 0; w < 24; ++w) {
                    body += kWords[(i * 7 + w * 5 + w * w) % std::size(kWords)];
                    body += u' ';
                }
                body += u"</div></qb-note>";
                CItem* note = base.CreateNote(tran, kWords[i % std::size(kWords)], nullptr, 0);
                if (!note || !base.SetNoteContent(note, body.c_str()))
                    return;
                note->SetDateAttr(base.Aid(AttrDict::DATE_CREATED), 735000.0 + (i % 2000));
                note->SetDateAttr(base.Aid(AttrDict::DATE_UPDATED), 735500.0 + (i % 1700));
                note->SetTextAttr(base.Aid(AttrDict::AUTHOR), kAuthors[i % std::size(kAuthors)]);
                if (!base.SetNoteTagsInTran(tran, note, {tags[i % tags.size()], tags[(i / 3) % tags.size()]}, 0))
                    return;
            }
            if (!tran.Commit())
                return;
        }
        ready = true;
    }
};

SharedDatabase& Database()
{
    static SharedDatabase database;
    return database;
}

// A statement on the thread's connection, stepped to its end into uids.
std::vector<UINT> Collect(sqlite3_stmt* statement)
{
    std::vector<UINT> uids;
    while (sqlite3_step(statement) == SQLITE_ROW)
        uids.push_back(static_cast<UINT>(sqlite3_column_int(statement, 0)));
    sqlite3_reset(statement);
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

std::vector<UINT> Intersect(const std::vector<UINT>& a, const std::vector<UINT>& b)
{
    std::vector<UINT> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

void RunSearch(benchmark::State& state, const char16_t* query)
{
    SharedDatabase& db = Database();
    if (!db.ready) {
        state.SkipWithError("the database could not be built");
        return;
    }
    size_t found = 0;
    for (auto _ : state) {
        CSearch search(&db.base);
        search.SetScopeKind(1);
        CUidVector uids;
        search.ParseAndExecute(query, uids, SEARCH_PARSE_KEEP);
        found = uids.GetCount();
    }
    state.counters["notes"] = static_cast<double>(found);
}

void BM_SearchFreeText(benchmark::State& state)
{
    RunSearch(state, kFreeText);
}
BENCHMARK(BM_SearchFreeText)->Unit(benchmark::kMillisecond);

void BM_SearchThreeKeywords(benchmark::State& state)
{
    RunSearch(state, kKeywords);
}
BENCHMARK(BM_SearchThreeKeywords)->Unit(benchmark::kMillisecond);

void BM_DirectMatch(benchmark::State& state)
{
    SharedDatabase& db = Database();
    if (!db.ready) {
        state.SkipWithError("the database could not be built");
        return;
    }
    CSQLiteConnectionRef connection(db.base);
    sqlite3_stmt* match = nullptr;
    sqlite3_prepare_v2(connection.GetHandle(),
                       "SELECT DISTINCT uid FROM fts, fts_aux WHERE fts.rowid = fts_aux.rowid AND "
                       "FTSTYPE(fts_aux.type, 255) AND text MATCH '\"garden*\"'",
                       -1, &match, nullptr);
    size_t found = 0;
    for (auto _ : state)
        found = Collect(match).size();
    sqlite3_finalize(match);
    state.counters["notes"] = static_cast<double>(found);
}
BENCHMARK(BM_DirectMatch)->Unit(benchmark::kMillisecond);

void BM_DirectThreeSelects(benchmark::State& state)
{
    SharedDatabase& db = Database();
    if (!db.ready) {
        state.SkipWithError("the database could not be built");
        return;
    }
    CSQLiteConnectionRef connection(db.base);
    sqlite3* handle = connection.GetHandle();
    sqlite3_stmt* created = nullptr;
    sqlite3_stmt* updated = nullptr;
    sqlite3_stmt* author = nullptr;
    sqlite3_prepare_v2(handle, "SELECT uid FROM note_attr WHERE date_created >= ? ORDER BY uid", -1, &created,
                       nullptr);
    sqlite3_prepare_v2(handle, "SELECT uid FROM note_attr WHERE date_updated >= ? ORDER BY uid", -1, &updated,
                       nullptr);
    sqlite3_prepare_v2(handle, "SELECT uid FROM note_attr WHERE NORMALIZEDSTRMATCH(author, ?) ORDER BY uid", -1,
                       &author, nullptr);
    // 2016-01-01 and 2017-06-01, local midnights, as the query means them.
    sqlite3_bind_double(created, 1, LocalDateToUtc(735964.0));
    sqlite3_bind_double(updated, 1, LocalDateToUtc(736481.0));
    sqlite3_bind_text(author, 1, "ann%", -1, SQLITE_STATIC);
    size_t found = 0;
    for (auto _ : state)
        found = Intersect(Intersect(Collect(created), Collect(updated)), Collect(author)).size();
    sqlite3_finalize(updated);
    sqlite3_finalize(created);
    sqlite3_finalize(author);
    state.counters["notes"] = static_cast<double>(found);
}
BENCHMARK(BM_DirectThreeSelects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchratios::AddPair("BM_SearchFreeText", "BM_DirectMatch",
                         "free-text search against the bare MATCH (target: at least 0.67)");
    benchratios::AddPair("BM_SearchThreeKeywords", "BM_DirectThreeSelects",
                         "three keywords against the three bare SELECTs (target: at least 0.67)");
    return benchratios::RunAndPrintRatios(argc, argv);
}
