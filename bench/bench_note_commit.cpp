// Committing new notes with their resources through the note database
// (items, attributes and the attribute tables' rows, with the commit's
// computed columns), beside SQLite's own rate for inserting the very rows
// that commit wrote, into the same tables with the same indexes.

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include "bench/BenchFolder.h"
#include "bench/PlainSqliteRows.h"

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
        ReadWrittenRows(folder.NativeFile("source.lnb"), kTables, rows);
    }
    InsertIntoFreshFiles(state, folder, rows, kNotes);
}
BENCHMARK(BM_SqliteInsertOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
