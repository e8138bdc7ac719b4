// Rebuilding the sharing, chat, people, space, attachment, material and
// external-user attribute tables from the item store (drop, create, index
// and fill each), beside SQLite's own rate for inserting the very rows the
// rebuild wrote, into the same tables with the same indexes.

#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include "bench/BenchFolder.h"
#include "bench/PlainSqliteRows.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kItems = 20000;

// The tables, the item type and list of their rows.
struct MirroredKind {
    AttrTableId table;
    const char* name;
    UINT type;
    AttrDict list;
};
constexpr MirroredKind kKinds[] = {
    {AttrTableId::SharedNotebook, "sharednotebook_attr", 11, AttrDict::SHARED_NOTEBOOKS},
    {AttrTableId::Message, "message_attr", 50, AttrDict::MESSAGES},
    {AttrTableId::ThreadChange, "threadchange_attr", 55, AttrDict::THREAD_CHANGES},
    {AttrTableId::Thread, "thread_attr", 52, AttrDict::ACTIVE_THREADS},
    {AttrTableId::Identity, "identity_attr", 53, AttrDict::IDENTITIES},
    {AttrTableId::Contact, "contact_attr", 54, AttrDict::CONTACTS},
    {AttrTableId::ExtUser, "extUser_attr", 15, AttrDict::EXTUSERS},
    {AttrTableId::Attachment, "attachment_attr", 51, AttrDict::ATTACHMENTS},
    {AttrTableId::Workspace, "workspace_attr", 16, AttrDict::WORKSPACES},
    {AttrTableId::WorkspaceMembership, "workspacemembership_attr", 18, AttrDict::WORKSPACEMEMBERSHIPS},
    {AttrTableId::WorkspaceInvitation, "workspaceinvitation_attr", 17, AttrDict::WORKSPACEINVITATIONS},
    {AttrTableId::Groupspace, "groupspace_attr", 26, AttrDict::GROUPSPACES},
    {AttrTableId::GroupspaceMembership, "groupspacemembership_attr", 28, AttrDict::GROUPSPACEMEMBERSHIPS},
    {AttrTableId::GroupspaceInvitation, "groupspaceinvitation_attr", 27, AttrDict::GROUPSPACEINVITATIONS},
    {AttrTableId::NotebookGroupspaceNotebook, "notebookgroupspacenotebook_attr", 29,
     AttrDict::NOTEBOOK_GROUPSPACENOTEBOOKS},
    {AttrTableId::NoteGroupspaceNote, "notegroupspacenote_attr", 30, AttrDict::NOTE_GROUPSPACENOTES},
    {AttrTableId::Material, "material_attr", 21, AttrDict::MATERIALS},
};

// kItems items spread over the kinds, each with a name, a creation date and
// a few values.
bool CreateItems(CQBBase& base)
{
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    for (int i = 0; i < kItems; ++i) {
        const MirroredKind& kind = kKinds[i % std::size(kKinds)];
        const std::u16string name = u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        CItem* item = base.CreateItem(tran, name.c_str(), kind.type);
        const UINT list = base.Aid(kind.list);
        if (!item || !tran.AddLink(item, list, 0xA0, list) ||
            !SetItemDateAttr(item, base.Aid(AttrDict::DATE_CREATED), 739000.5 + i) ||
            !SetItemUIntAttr(item, base.Aid(AttrDict::FLAGS), static_cast<UINT>(i & 7)) ||
            !SetItemTextAttr(item, base.Aid(AttrDict::CONTACT_ID), u"someone@example.com"))
            return false;
    }
    return tran.Commit();
}

bool OpenWithItems(CQBBase& base, const CString& path)
{
    return base.Open(path.GetString(), QBBASE_OPEN_CREATE) && CreateItems(base);
}

void BM_RebuildTheTablesFromTheStore(benchmark::State& state)
{
    CBenchFolder folder;
    CQBBase base;
    if (!OpenWithItems(base, folder.File("source.lnb"))) {
        state.SkipWithError("the source database cannot be written");
        return;
    }
    for (auto _ : state) {
        for (const MirroredKind& kind : kKinds) {
            std::unique_ptr<CAttrTable> table = base.GetAttrTables().CreateTemporary(kind.table);
            if (!table || !table->CreateTable()) {
                state.SkipWithError("a table cannot be rebuilt");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_RebuildTheTablesFromTheStore)->Unit(benchmark::kMillisecond);

void BM_SqliteInsertOfTheSameRows(benchmark::State& state)
{
    CBenchFolder folder;
    std::vector<const char*> tables;
    for (const MirroredKind& kind : kKinds)
        tables.push_back(kind.name);
    CWrittenRows rows;
    {
        CQBBase base;
        if (!OpenWithItems(base, folder.File("source.lnb"))) {
            state.SkipWithError("the source database cannot be written");
            return;
        }
        base.Close();
        ReadWrittenRows(folder.NativeFile("source.lnb"), tables, rows);
    }
    InsertIntoFreshFiles(state, folder, rows, kItems);
}
BENCHMARK(BM_SqliteInsertOfTheSameRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
