// Sorting uids by a column of the attribute tables: SQLite orders the rows
// of the given uids; nothing is sorted in memory.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/store/readers/ReaderQuery.h"

#include <algorithm>

namespace {

constexpr UINT kOpenTodoFlag = 0x200;
constexpr UINT kCheckedTodoFlag = 0x100;

// The ORDER BY expression of each note sort kind, from kind 1.
constexpr const char16_t* kNoteOrders[] = {
    u"uid", u"title", u"author", u"notebook", u"notebook_uid", u"tags", u"date_created",
    u"CASE WHEN date_updated IS NULL THEN date_created ELSE date_updated END", u"date_deleted", u"date_subject",
    u"date_share", u"reminder_order", u"reminder_time", u"reminder_done_time", u"source", u"source_url",
    u"source_app", u"latitude", u"longitude", u"altitude", u"geo_address", u"geo_country", u"geo_adminlevel1",
    u"geo_adminlevel2", u"geo_adminlevel3", u"GEOLOC(geo_country, geo_adminlevel1, geo_adminlevel2, geo_adminlevel3, 1)",
    u"GEOLOC(geo_country, geo_adminlevel1, geo_adminlevel2, geo_adminlevel3, 2)", u"has_encryption", u"has_todo",
    u"is_deleted", u"(10 * IFNULL(sync_required,0) + IFNULL(partial_sync,0))", u"size"};

const char16_t* MaterialOrder(int kind)
{
    switch (kind) {
    case 1:
    case 31:
        return u"uid";
    case 2:
        return u"name";
    case 7:
        return u"date_created";
    case 32:
        return u"size";
    default:
        return nullptr;
    }
}

constexpr const char16_t* kThreadOrders[] = {u"uid", u"id", u"max_message_id", u"max_deleted_message_id",
                                             u"last_read_message_id", u"message_count", u"has_unread"};
constexpr int kThreadByNewestMessage = 8;

CString Statement(const char16_t* format, const char16_t* order, bool descending)
{
    CString sql;
    sql.Format(format, order);
    if (descending)
        sql += u" DESC";
    return sql;
}

// Replaces the uids by the rows fetched, when any came.
bool TakeFetched(CReaderQuery& query, std::vector<UINT>& uids)
{
    std::vector<UINT> fetched;
    fetched.reserve(uids.size());
    if (!query.FetchUids(fetched))
        return false;
    uids = std::move(fetched);
    return true;
}

}  // namespace

UINT CQBBase::TodoStateFromFlags(UINT flags)
{
    return ((flags & kOpenTodoFlag) != 0 ? 1 : 0) + ((flags & kCheckedTodoFlag) != 0 ? 2 : 0);
}

bool CQBBase::SortNotes(std::vector<UINT>& uids, int kind, bool descending)
{
    CBlockProfiler profile(u"SortNotes", u"\n");
    if (uids.size() < 2)
        return true;
    if (kind < 1 || kind > static_cast<int>(std::size(kNoteOrders)))
        return false;
    const UidHashSet set(uids.begin(), uids.end());
    CReaderQuery query(*this,
                       Statement(u"SELECT uid FROM note_attr WHERE UIDIN2(uid, ?) ORDER BY %s", kNoteOrders[kind - 1],
                                 descending));
    query.BindUidHashSet(1, set, u"sorting vuid");
    return TakeFetched(query, uids);
}

bool CQBBase::SortMaterials(std::vector<UINT>& uids, int kind, bool descending)
{
    if (uids.size() < 2)
        return true;
    const char16_t* order = MaterialOrder(kind);
    if (!order)
        return false;
    std::vector<UINT> sorted = uids;
    std::sort(sorted.begin(), sorted.end());
    CReaderQuery query(*this,
                       Statement(u"SELECT uid FROM material_attr WHERE UIDIN(uid, ?) ORDER BY %s", order, descending));
    query.BindUids(1, sorted, u"sorting vuid");
    return TakeFetched(query, uids);
}

bool CQBBase::SortThreads(std::vector<UINT>& uids, int kind, bool descending)
{
    if (uids.size() < 2)
        return true;
    if (kind < 1 || kind > kThreadByNewestMessage)
        return false;
    std::vector<UINT> sorted = uids;
    std::sort(sorted.begin(), sorted.end());
    const CString sql =
        kind == kThreadByNewestMessage
            ? Statement(u"SELECT thread_uid FROM message_attr WHERE UIDIN(thread_uid, ?) GROUP BY thread_uid ORDER BY MAX(%s)",
                        u"sent_date", descending)
            : Statement(u"SELECT uid FROM thread_attr WHERE UIDIN(uid, ?) ORDER BY %s", kThreadOrders[kind - 1],
                        descending);
    CReaderQuery query(*this, sql);
    query.BindUids(1, sorted, u"thread sorting vuid");
    return TakeFetched(query, uids);
}
