// The framework every typed attribute table shares.

#include "qbclient/store/tables/AttrTable.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// The item type is the low byte of the type word; the byte above marks
// linked and shared items.
constexpr UINT kItemTypeMask = 0xFF;

// MULTI and REVMULTI: the kind bits a link look-up ignores.
constexpr UINT kLinkKindBits = 0xC0;

std::string Utf8(const char16_t* text)
{
    return text ? winx::Utf16ToUtf8(text) : std::string();
}

bool EqualUtf8(const char* actual, const char16_t* expected)
{
    return actual && Utf8(expected) == actual;
}

}  // namespace

// ---- CAttrColumnValue ----

CAttrColumnValue CAttrColumnValue::Integer(int value)
{
    CAttrColumnValue result;
    result.m_kind = Kind::Integer;
    result.m_integer = value;
    return result;
}

CAttrColumnValue CAttrColumnValue::Long(LONGLONG value)
{
    CAttrColumnValue result;
    result.m_kind = Kind::Long;
    result.m_long = value;
    return result;
}

CAttrColumnValue CAttrColumnValue::GuidText(const GUID& guid)
{
    CAttrColumnValue result;
    result.m_kind = Kind::GuidText;
    result.m_guid = guid;
    result.m_text = winx::GuidToString(guid, false);
    return result;
}

CAttrColumnValue CAttrColumnValue::GuidBlob(const GUID& guid)
{
    CAttrColumnValue result;
    result.m_kind = Kind::GuidBlob;
    result.m_guid = guid;
    return result;
}

CAttrColumnValue CAttrColumnValue::Real(double value)
{
    CAttrColumnValue result;
    result.m_kind = Kind::Real;
    result.m_real = value;
    return result;
}

CAttrColumnValue CAttrColumnValue::Text(CString value)
{
    CAttrColumnValue result;
    result.m_kind = Kind::Text;
    result.m_text = std::move(value);
    return result;
}

CAttrColumnValue CAttrColumnValue::Null()
{
    CAttrColumnValue result;
    result.m_kind = Kind::Null;
    return result;
}

bool CAttrColumnValue::BindAt(CSQLiteStatement& statement, int index) const
{
    int rc = SQLITE_OK;
    switch (m_kind) {
    case Kind::Integer:
        rc = sqlite3_bind_int(statement, index, m_integer);
        break;
    case Kind::Long:
        rc = sqlite3_bind_int64(statement, index, m_long);
        break;
    case Kind::GuidBlob:
        rc = sqlite3_bind_blob(statement, index, &m_guid, sizeof(GUID), SQLITE_TRANSIENT);
        break;
    case Kind::Real:
        rc = sqlite3_bind_double(statement, index, m_real);
        break;
    case Kind::Text:
    case Kind::GuidText:
        // Records its own error.
        return statement.BindUtf8Text(index, winx::Utf16ToUtf8(m_text.GetString()));
    case Kind::Null:
        rc = sqlite3_bind_null(statement, index);
        break;
    }
    if (rc == SQLITE_OK)
        return true;
    statement.UpdateErrorText(false);
    return false;
}

bool CAttrColumnValue::IsZero() const
{
    switch (m_kind) {
    case Kind::Integer:
        return m_integer == 0;
    case Kind::Long:
        return m_long == 0;
    case Kind::Real:
        return m_real == 0.0;
    case Kind::Text:
        return m_text.IsEmpty() || m_text.GetString()[0] == 0;
    case Kind::GuidText:
    case Kind::GuidBlob:
        return m_guid == GUID_NULL;
    case Kind::Null:
        return true;
    }
    return false;
}

bool CAttrColumnValue::BindAt(CSQLiteStatement& statement, int index, bool nullWhenZero) const
{
    if (!nullWhenZero || !IsZero())
        return BindAt(statement, index);
    if (sqlite3_bind_null(statement, index) == SQLITE_OK)
        return true;
    statement.UpdateErrorText(false);
    return false;
}

bool CAttrColumnValue::BindNamed(CSQLiteStatement& statement, const char* name, bool nullWhenZero) const
{
    const int index = sqlite3_bind_parameter_index(statement, name);
    return index != 0 && BindAt(statement, index, nullWhenZero);
}

// ---- CAttrTableSchema ----

CAttrTableSchema::CAttrTableSchema(const Definition& definition) : m_definition(definition)
{
    const CString table(definition.table);
    m_createSql.Format(u"CREATE TABLE %s (", table);
    m_insertSql.Format(u"INSERT INTO %s VALUES (", table);
    for (const AttrColumnDesc& column : definition.columns) {
        if (column.index != 0) {
            m_createSql += u", ";
            m_insertSql += u",";
        }
        m_createSql += column.name;
        if (column.type)
            m_createSql.AppendFormat(u" %s", column.type);
        if (column.constraint)
            m_createSql.AppendFormat(u" %s", column.constraint);
        if (column.collation)
            m_createSql.AppendFormat(u" COLLATE %s", column.collation);
        m_insertSql.AppendFormat(u"@%s", column.name);
        m_parameterNames.push_back("@" + Utf8(column.name));
        if (column.index != 0) {
            CString index;
            index.Format(u"CREATE INDEX %s_%s_idx on %s (%s)", table, column.name, table, column.name);
            m_indexSql.push_back(std::move(index));
        }
    }
    m_createSql += u")";
    m_insertSql += u")";
    m_countSql.Format(u"SELECT COUNT(*) FROM %s", table);
    m_shapeSql.Format(u"SELECT * FROM %s WHERE 0 LIMIT 0", table);
    m_deleteSql.Format(u"DELETE FROM %s WHERE UIDIN(uid, ?)", table);
    m_dropSql.Format(u"DROP TABLE '%s'", table);
}

bool CAttrTableSchema::IsMirroredType(UINT type) const
{
    const auto& types = m_definition.itemTypes;
    return std::find(types.begin(), types.end(), type & kItemTypeMask) != types.end();
}

// ---- opening ----

void CAttrTable::Open(DWORD flags)
{
    if ((flags & QBBASE_OPEN_RECREATE) != 0 || !Verify()) {
        CreateTable();
        Verify();
    }
}

bool CAttrTable::Verify()
{
    if (!CheckSchema())
        return false;
    CSQLiteConnectionRef connection(m_base);
    CSQLiteStatement statement(connection, m_schema.GetCountSql());
    // A count that cannot be read says nothing about the table: rebuilding
    // it is the safe answer.
    if (!statement.StepRow())
        return false;
    const sqlite3_int64 rows = sqlite3_column_int64(statement, 0);
    return rows == static_cast<sqlite3_int64>(CountMirroredItems());
}

bool CAttrTable::CheckSchema()
{
    CSQLiteConnectionRef connection(m_base);
    const std::string table = Utf8(m_schema.GetTable());
    const auto columns = m_schema.Get().columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        const AttrColumnDesc& column = columns[i];
        if (column.index != static_cast<int>(i))
            return false;
        const char* declaredType = nullptr;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(connection.GetHandle(), nullptr, table.c_str(), Utf8(column.name).c_str(),
                                          &declaredType, &collation, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
        if (column.type && !EqualUtf8(declaredType, column.type))
            return false;
        if (!EqualUtf8(collation, column.collation ? column.collation : u"BINARY"))
            return false;
    }
    // A step brings a statement prepared before the table changed up to date.
    CSQLiteStatement shape(connection, m_schema.GetShapeSql());
    shape.StepRow();
    return sqlite3_column_count(shape) == static_cast<int>(columns.size());
}

bool CAttrTable::CreateTable()
{
    CString prefix;
    prefix.Format(u"%s::CreateTable: executed in ", m_schema.Get().className);
    CBlockProfiler profiler(prefix.GetString(), u"\n");
    m_base->OnBaseEvent(u"attrIndexCreate", m_schema.GetTable());

    CSQLiteConnectionRef connection(m_base);
    // What is done is kept even when a step fails: the next open finds the
    // table incomplete and builds it again.
    CDBTransaction transaction(connection);
    transaction.SetCommitOnExit(true);
    transaction.Begin(u"BEGIN");
    if (!RecreateTable(connection))
        return false;
    std::vector<UINT> uids;
    CollectMirroredUids(uids);
    if (m_schema.Has(ATTR_TABLE_FILL_FROM_LOADED_ITEMS))
        return FillFromLoadedItems(connection, uids);
    for (UINT uid : uids) {
        if (!InsertRowForUid(connection, uid))
            return false;
    }
    return true;
}

bool CAttrTable::FillFromLoadedItems(CSQLiteConnectionRef& connection, const std::vector<UINT>& uids)
{
    // The loaded items are dropped now and then, so that a large table
    // does not hold every item in memory at once.
    constexpr size_t kItemsPerTransaction = 512;
    CSharedLockGuard hold(&m_base->GetLock());
    CTran tran(m_base);
    size_t loaded = 0;
    for (UINT uid : uids) {
        CItem* item = tran.GetItem(uid);
        if (!(item ? InsertRowForItem(connection, tran, *item) : InsertRowForUid(connection, uid)))
            return false;
        if (++loaded % kItemsPerTransaction == 0)
            tran.Reset();
    }
    return true;
}

bool CAttrTable::RecreateTable(CSQLiteConnectionRef& connection)
{
    const AttrTableErrors& errors = m_schema.Get().errors;
    // There may be no table to drop; that only leaves an error text.
    connection.Exec(m_schema.GetDropSql());
    const bool bare = m_schema.Has(ATTR_TABLE_BARE_CREATE_ERRORS);
    if (!connection.Exec(m_schema.GetCreateSql())) {
        CString message;
        if (!bare)
            message.Format(u"error: %s", connection.GetErrorText());
        CBaseLastError::SetError(errors.create, message);
        return false;
    }
    const auto columns = m_schema.Get().columns;
    const auto& indexes = m_schema.GetIndexSql();
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (!connection.Exec(indexes[i])) {
            CString message;
            if (!bare)
                message.Format(u"index on '%s', error: %s", columns[i + 1].name, connection.GetErrorText());
            CBaseLastError::SetError(errors.createIndex, message);
            return false;
        }
    }
    m_base->SetStateBits(m_schema.Get().rebuiltBit);
    return true;
}

UINT CAttrTable::CountMirroredItems()
{
    const auto lists = m_schema.Get().lists;
    if (lists.size() == 1)
        return m_base->GetForwardLinkCount(m_base->Aid(lists[0]), m_base->Aid(lists[0]));
    std::vector<UINT> uids;
    CollectMirroredUids(uids);
    return static_cast<UINT>(uids.size());
}

void CAttrTable::CollectMirroredUids(std::vector<UINT>& uids)
{
    std::vector<UINT> members;
    for (AttrDict list : m_schema.Get().lists)
        m_base->GetForwardLinks(members, m_base->Aid(list), m_base->Aid(list));
    CUidVector seen;
    for (UINT uid : members) {
        if (seen.Insert(uid))
            uids.push_back(uid);
    }
    if (m_schema.Has(ATTR_TABLE_SORTED_FILL))
        std::sort(uids.begin(), uids.end());
}

// ---- rows ----

void CAttrTable::NoteRowsWritten(CTran& tran) const
{
    if (m_schema.Has(ATTR_TABLE_MARKS_TRAN))
        tran.SetAttrTablesChanged();
}

void CAttrTable::ApplyOtherItem(CSQLiteConnectionRef&, CTran&, CItem&) {}

bool CAttrTable::StepInsert(CSQLiteStatement& statement)
{
    if (statement.StepDone())
        return true;
    CBaseLastError::SetError(m_schema.Get().errors.insert, statement.GetErrorText());
    return false;
}

// The insert text names each column's parameter once, in column order, so
// the parameter of column i is at position i + 1: no lookup by name per row.
int CAttrTable::ParameterPosition(size_t column)
{
    return static_cast<int>(column) + 1;
}

bool CAttrTable::InsertRowForUid(CSQLiteConnectionRef& connection, UINT uid)
{
    CSQLiteStatement statement(connection, m_schema.GetInsertSql());
    const auto sources = m_schema.Get().sources;
    for (size_t i = 0; i < sources.size(); ++i) {
        const bool nullWhenZero = i != 0 && (sources[i].insertOptions & ATTR_INSERT_KEEP_ZERO) == 0;
        if (!sources[i].fromStore(*m_base, uid).BindAt(statement, ParameterPosition(i), nullWhenZero))
            return false;
    }
    return StepInsert(statement);
}

bool CAttrTable::InsertRowForItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item)
{
    CSQLiteStatement statement(connection, m_schema.GetInsertSql());
    const auto sources = m_schema.Get().sources;
    for (size_t i = 0; i < sources.size(); ++i) {
        if ((sources[i].insertOptions & ATTR_INSERT_AFTER_WRITES) != 0)
            continue;
        const bool nullWhenZero = i != 0 && (sources[i].insertOptions & ATTR_INSERT_KEEP_ZERO) == 0;
        if (!sources[i].fromItem(*m_base, tran, item).BindAt(statement, ParameterPosition(i), nullWhenZero))
            return false;
    }
    if (m_schema.Has(ATTR_TABLE_PENDS_WRITTEN_ITEMS))
        m_pendingUids.Insert(item.GetUid());
    if (!StepInsert(statement))
        return false;
    NoteRowsWritten(tran);
    return true;
}

UINT CAttrTable::KeyAid(const AttrChangeKey& key) const
{
    return key.isName ? 0 : m_base->Aid(key.number);
}

CAttr* CAttrTable::FindChangeKey(const CItem& item, const AttrChangeKey& key) const
{
    const UINT aid = KeyAid(key);
    for (const auto& value : item.GetAttrs()) {
        if (value->GetAid() != aid)
            continue;
        bool matches = true;
        if (key.match == AttrChangeKey::Match::Exact)
            matches = value->GetAfl() == key.afl;
        else if (key.match == AttrChangeKey::Match::AnyKind)
            matches = (value->GetAfl() & ~kLinkKindBits) == (key.afl & ~kLinkKindBits);
        if (matches)
            return value.get();
    }
    return nullptr;
}

// The removed keys are matched exactly, also for link keys looked up
// without their kind bits; only an aid-only key takes any removed afl.
bool CAttrTable::WasRemoved(const CItem& item, const AttrChangeKey& key) const
{
    switch (key.match) {
    case AttrChangeKey::Match::None:
        return false;
    case AttrChangeKey::Match::AnyAfl:
        return WasAidRemoved(item, key);
    default:
        return item.HasRemovedAttr(KeyAid(key), key.afl);
    }
}

bool CAttrTable::WasAidRemoved(const CItem& item, const AttrChangeKey& key) const
{
    return item.HasRemovedAttrId(KeyAid(key));
}

bool CAttrTable::HasChangedValueOfAid(const CItem& item, const AttrChangeKey& key) const
{
    const UINT aid = KeyAid(key);
    for (const auto& value : item.GetAttrs()) {
        if (value->GetAid() == aid && IsChanged(value.get()))
            return true;
    }
    return false;
}

bool CAttrTable::IsChanged(const CAttr* value)
{
    return value && (value->GetStatus() == asCreated || value->GetStatus() == asUpdated);
}

bool CAttrTable::UpdateRowForItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item)
{
    CSQLUpdate update(m_schema.GetTable());
    for (const AttrColumnUpdate& column : m_schema.Get().updates) {
        if (column.when && !column.when(*m_base, item))
            continue;
        if ((column.options & ATTR_UPDATE_EVERY_VALUE_OF_AID) != 0) {
            if (WasAidRemoved(item, column.first) || HasChangedValueOfAid(item, column.first))
                update.AddSet(column.column, column.makeBinder(m_base, &tran, &item));
            continue;
        }
        CAttr* first = FindChangeKey(item, column.first);
        CAttr* second = nullptr;
        if ((!first || (column.options & ATTR_UPDATE_EITHER_KEY) != 0) &&
            column.second.match != AttrChangeKey::Match::None)
            second = FindChangeKey(item, column.second);
        const bool anyAfl = (column.options & ATTR_UPDATE_NULL_ON_ANY_AFL) != 0;
        const bool removed = (!first && (anyAfl ? WasAidRemoved(item, column.first) : WasRemoved(item, column.first))) ||
                             (!second && WasRemoved(item, column.second));
        if (first || second) {
            if (IsChanged(first) || IsChanged(second))
                update.AddSet(column.column, column.makeBinder(m_base, &tran, &item));
            else if ((column.options & ATTR_UPDATE_EITHER_KEY) != 0 && removed)
                update.AddSetNull(column.column);
        } else if (removed) {
            if ((column.options & ATTR_UPDATE_REBIND_ON_REMOVAL) != 0)
                update.AddSet(column.column, column.makeBinder(m_base, &tran, &item));
            else
                update.AddSetNull(column.column);
        }
    }
    if (m_schema.Has(ATTR_TABLE_PENDS_WRITTEN_ITEMS))
        m_pendingUids.Insert(item.GetUid());
    if (update.IsEmpty())
        return true;
    update.AddWhere(u"uid", m_schema.Get().makeUidBinder(m_base, &tran, &item), u"AND");
    CSQLiteStatement statement(connection, update.GetSql());
    if (!update.Bind(statement))
        return false;
    if (!statement.StepDone()) {
        CBaseLastError::SetError(m_schema.Get().errors.update, statement.GetErrorText());
        return false;
    }
    if (m_schema.Has(ATTR_TABLE_INSERTS_MISSING_ROW) && sqlite3_changes(connection.GetHandle()) == 0) {
        // The row went missing (a pass that failed earlier): writing it
        // whole keeps the rest of the commit mirrored.
        return InsertRowForItem(connection, tran, item);
    }
    NoteRowsWritten(tran);
    return true;
}

bool CAttrTable::DeleteKilledRows(CSQLiteConnectionRef& connection, CTran& tran)
{
    CUidVector killed;
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        if (item->GetState() == CItem::stateKilled && m_schema.IsMirroredType(item->GetType()))
            killed.Insert(uid);
    }
    if (killed.IsEmpty())
        return true;
    CSQLiteStatement statement(connection, m_schema.GetDeleteSql());
    if (!statement.BindUidVector(1, killed)) {
        CString message;
        message.Format(u"delete %s vuid", m_schema.GetTable());
        throw CDBException(CDBException::CantBindParameter, message);
    }
    if (statement.StepDone()) {
        NoteRowsWritten(tran);
        return true;
    }
    CBaseLastError::SetError(m_schema.Get().errors.remove, statement.GetErrorText());
    return false;
}

bool CAttrTable::ApplyTranChanges(CTran& tran)
{
    CSQLiteConnectionRef connection(m_base);
    for (const auto& [uid, entry] : tran.GetLoadedItems().Items()) {
        CItem& item = *entry;
        const int state = item.GetState();
        const bool created = state == CItem::stateCreated;
        if (!created && state != CItem::stateChanged && (item.GetFlags() & CItem::FLAG_UPDATED) == 0)
            continue;
        if (!m_schema.IsMirroredType(item.GetType())) {
            ApplyOtherItem(connection, tran, item);
            continue;
        }
        if (created ? !InsertRowForItem(connection, tran, item) : !UpdateRowForItem(connection, tran, item))
            return false;
    }
    return DeleteKilledRows(connection, tran);
}

// ---- commit hooks ----

bool CAttrTable::PrepareCommit(CTran& tran, DWORD)
{
    m_pendingUids.Clear();
    return ApplyTranChanges(tran);
}

void CAttrTable::CompleteCommit(CTran&, DWORD)
{
    m_pendingUids.Clear();
}
