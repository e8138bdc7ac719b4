// Type-ahead suggestions over 10,000 indexed notes, beside the bare prefix
// query on the index's vocabulary (tasfts_terms) that the suggestions start
// from, on the same file and connection. The suggestions add the ranking,
// the Hangul recomposition and the choice among the candidates.

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBTASFts3.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/core/threads/Lock.h"

#include "bench/BenchFolder.h"
#include "bench/BenchRatios.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

constexpr int kNotes = 10000;
constexpr int kNotesPerCommit = 500;
constexpr const char16_t* kPrefixes[] = {u"pro", u"note", u"st", u"re", u"ma"};

const char16_t* const kWords[] = {u"project", u"progress", u"promise", u"notebook", u"notes", u"notice", u"station",
                                  u"storage", u"strategy", u"review", u"release", u"record", u"market", u"manager",
                                  u"material", u"meeting", u"budget", u"design", u"travel", u"garden"};

struct SharedDatabase {
    CBenchFolder folder;
    CQBBase base;
    bool ready = false;

    SharedDatabase()
    {
        if (!folder.IsValid() || !base.Open(folder.File("tas.lnb").GetString(), QBBASE_OPEN_CREATE))
            return;
        for (int first = 0; first < kNotes; first += kNotesPerCommit) {
            CSharedLockGuard hold(&base.GetLock());
            CTran tran(&base);
            for (int i = first; i < first + kNotesPerCommit; ++i) {
                std::u16string body = u"<qb-note>";
                for (int w = 0; w < 12; ++w) {
                    body += kWords[(i * 7 + w * 3) % std::size(kWords)];
                    body += u' ';
                }
                body += u"</qb-note>";
                CItem* note = base.CreateNote(tran, kWords[i % std::size(kWords)], nullptr, 0);
                if (!note || !base.SetNoteContent(note, body.c_str()))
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

void BM_Suggestions(benchmark::State& state)
{
    SharedDatabase& db = Database();
    if (!db.ready) {
        state.SkipWithError("the database could not be built");
        return;
    }
    size_t index = 0;
    for (auto _ : state) {
        std::vector<CString> out;
        db.base.GetTasFts().FindSuggestions(kPrefixes[index++ % std::size(kPrefixes)], {}, out, 10);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Suggestions)->Unit(benchmark::kMicrosecond);

// Runs one statement on the shared file, the prefixes bound to the first
// `prefixParameters` parameters and, with `limitParameter`, a limit of 20.
void RunStatement(benchmark::State& state, const char* sql, int prefixParameters, int limitParameter)
{
    SharedDatabase& db = Database();
    if (!db.ready) {
        state.SkipWithError("the database could not be built");
        return;
    }
    CSQLiteConnectionRef connection(db.base);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.GetHandle(), sql, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(connection.GetHandle()));
        return;
    }
    size_t index = 0;
    for (auto _ : state) {
        const std::string prefix = CString(kPrefixes[index++ % std::size(kPrefixes)]).ToUtf8();
        for (int i = 1; i <= prefixParameters; ++i)
            sqlite3_bind_text(statement, i, prefix.c_str(), -1, SQLITE_TRANSIENT);
        if (limitParameter > 0)
            sqlite3_bind_int(statement, limitParameter, 20);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(statement);
}

void BM_BareTermsPrefixQuery(benchmark::State& state)
{
    RunStatement(state,
                 "SELECT term, occurrences, documents FROM tasfts_terms WHERE col='*' AND term BETWEEN ? AND "
                 "?||CAST(X'FF' AS CHAR)",
                 2, 0);
}
BENCHMARK(BM_BareTermsPrefixQuery)->Unit(benchmark::kMicrosecond);

// Where the suggestions' time goes: the statement they run, as it is, on
// its own (without the program's work around it), and its document count.
void BM_SuggestionStatementAlone(benchmark::State& state)
{
    RunStatement(state,
                 "SELECT T.term, T.occurrences, T.documents, numdocs, TASSCORE(T.occurrences, T.documents, numdocs) "
                 "AS tasscore FROM tasfts_terms AS T, (SELECT COUNT(*) AS numdocs FROM tasfts) WHERE T.col='*' AND "
                 "T.term BETWEEN ? AND ?||CAST(X'FF' AS CHAR) ORDER BY tasscore DESC LIMIT ?",
                 2, 3);
}
BENCHMARK(BM_SuggestionStatementAlone)->Unit(benchmark::kMicrosecond);

void BM_DocumentCount(benchmark::State& state)
{
    RunStatement(state, "SELECT COUNT(*) AS numdocs FROM tasfts", 0, 0);
}
BENCHMARK(BM_DocumentCount)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchratios::AddPair("BM_Suggestions", "BM_BareTermsPrefixQuery",
                         "suggestions against the bare tasfts_terms prefix query (target: at least 0.5)");
    benchratios::AddPair("BM_DocumentCount", "BM_BareTermsPrefixQuery",
                         "the statement's (SELECT COUNT(*) FROM tasfts) alone against the bare query");
    return benchratios::RunAndPrintRatios(argc, argv);
}
