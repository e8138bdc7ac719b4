#pragma once
// The typed attribute tables: ordinary SQL tables in the note database file
// (tag_attr, note_attr, ...) that mirror chosen attributes of one kind of
// item as typed, indexed columns, one row per item, so that lists, counts,
// sort orders and searches are answered by SQL. Readers elsewhere read them
// directly and by column position, so the column order is part of the file
// format; only the table's own class writes them.
//
// Every table is described by a CAttrTableSchema: its column descriptors
// (from which the CREATE TABLE, CREATE INDEX and INSERT texts and the schema
// check are generated), how each column's value is computed from a stored
// item and from an item of a committing transaction, and which attribute
// keys make an UPDATE rewrite a column. CAttrTable does the rest for all of
// them: the check and rebuild when the database opens, the initial fill, and
// the upkeep inside every commit (an INSERT for each created item, an UPDATE
// of only the changed columns for each changed item, one DELETE for all
// killed items).
//
// Zero values are stored differently by the two write paths, and readers
// rely on both: an insert stores NULL for 0, 0.0 and the empty text (never
// for the uid); an update stores the value itself, and NULL only for a
// mirrored attribute that was removed.

#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/tables/SQLUpdate.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <span>
#include <vector>

class CAttr;
class CItem;
class CQBBase;
class CSQLiteConnectionRef;
class CSQLiteStatement;
class CTran;

// One column of a table.
struct AttrColumnDesc {
    int index;                    // position, equal to the record's position
    const char16_t* name;         // also the INSERT parameter's name ("@name")
    const char16_t* type;         // "INTEGER", "TEXT" or "REAL"
    const char16_t* constraint;   // "PRIMARY KEY", "DEFAULT NULL", "DEFAULT 0" or null
    const char16_t* collation;    // "NOCASEUTF8", "NOCASE" or null (BINARY)
};

// A column's value as the tables store it: unsigned 32-bit values as signed
// integers, LONG values as 64-bit integers, booleans 0 or 1, dates as REAL
// day numbers, texts as UTF-8, GUIDs as unbraced upper-case text or as their
// 16 bytes.
class CAttrColumnValue {
public:
    static CAttrColumnValue Integer(int value);
    static CAttrColumnValue UInt(UINT value) { return Integer(static_cast<int>(value)); }
    static CAttrColumnValue Bool(bool value) { return Integer(value ? 1 : 0); }
    static CAttrColumnValue Long(LONGLONG value);
    static CAttrColumnValue Real(double value);
    static CAttrColumnValue Text(CString value);
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; the null GUID counts as zero.
    static CAttrColumnValue GuidText(const GUID& guid);
    // A 16-byte BLOB; the null GUID counts as zero.
    static CAttrColumnValue GuidBlob(const GUID& guid);
    // SQL NULL in both write paths.
    static CAttrColumnValue Null();

    // At a 1-based position, the value unchanged.
    bool BindAt(CSQLiteStatement& statement, int index) const;
    // By parameter name; with `nullWhenZero` a 0, 0.0 or "" is bound as NULL.
    // False when the statement has no such parameter or SQLite refuses.
    bool BindNamed(CSQLiteStatement& statement, const char* name, bool nullWhenZero) const;
    // At a 1-based position, with `nullWhenZero` as BindNamed.
    bool BindAt(CSQLiteStatement& statement, int index, bool nullWhenZero) const;

private:
    enum class Kind { Integer, Long, Real, Text, GuidText, GuidBlob, Null };

    // 0, 0.0, "", the null GUID or NULL.
    bool IsZero() const;

    Kind m_kind = Kind::Integer;
    int m_integer = 0;
    LONGLONG m_long = 0;
    double m_real = 0;
    CString m_text;
    GUID m_guid = GUID_NULL;
};

// An attribute key whose change or removal in a commit rewrites a column.
struct AttrChangeKey {
    enum class Match {
        None,     // no key (the second key of a one-key column)
        Exact,    // the value with exactly (aid, afl)
        AnyKind,  // a link value with that aid whose afl matches when MULTI and REVMULTI are ignored
        AnyAfl,   // the first value with that aid, whatever its afl (removal: any removed key of that aid)
    };
    Match match = Match::None;
    bool isName = false;          // the item's name: attribute id 0
    AttrDict number = AttrDict::ATTRIBUTES;
    UINT afl = 0;

    static constexpr AttrChangeKey Exact(AttrDict number, UINT afl) { return {Match::Exact, false, number, afl}; }
    static constexpr AttrChangeKey AnyKind(AttrDict number, UINT afl) { return {Match::AnyKind, false, number, afl}; }
    static constexpr AttrChangeKey AnyAfl(AttrDict number) { return {Match::AnyAfl, false, number, 0}; }
    static constexpr AttrChangeKey Name() { return {Match::Exact, true, AttrDict::ATTRIBUTES, 2}; }
};

// The base of every column binder: the column's value computed from the
// item of the committing transaction when the UPDATE is bound.
class BinderBase : public CSQLUpdate::IBinder {
public:
    BinderBase(CQBBase* base, CTran* tran, CItem* item) : m_base(base), m_tran(tran), m_item(item) {}

protected:
    CQBBase* m_base;
    CTran* m_tran;
    CItem* m_item;
};

// How a column's value is computed: from the stored item (the initial fill)
// and from an item of a committing transaction, whose other items are read
// through the transaction so that values changed in the same commit count.
using AttrStoreValueFn = CAttrColumnValue (*)(CQBBase& base, UINT uid);
using AttrItemValueFn = CAttrColumnValue (*)(CQBBase& base, CTran& tran, CItem& item);

// A binder whose value is one AttrItemValueFn; the tables name theirs
// <Table><Column>Binder.
template <AttrItemValueFn Compute>
class TItemColumnBinder : public BinderBase {
public:
    using BinderBase::BinderBase;
    bool Bind(CSQLiteStatement& statement, const CString&, int index) override
    {
        return Compute(*m_base, *m_tran, *m_item).BindAt(statement, index);
    }
};

using AttrBinderFactory = std::unique_ptr<CSQLUpdate::IBinder> (*)(CQBBase* base, CTran* tran, CItem* item);

template <class Binder>
std::unique_ptr<CSQLUpdate::IBinder> MakeBinder(CQBBase* base, CTran* tran, CItem* item)
{
    return std::make_unique<Binder>(base, tran, item);
}

// How the insert paths bind a column.
enum AttrInsertOption : DWORD {
    // The value is bound as it is: a stored 0 stays 0 (colours, where NULL
    // reads as "no colour").
    ATTR_INSERT_KEEP_ZERO = 0x1,
    // Not bound when a committing transaction creates the item: the row is
    // inserted with NULL and the column is filled after the items are
    // written.
    ATTR_INSERT_AFTER_WRITES = 0x2,
};

struct AttrColumnSource {
    AttrStoreValueFn fromStore;
    AttrItemValueFn fromItem;
    DWORD insertOptions = 0;
};

// How an UPDATE treats a column.
enum AttrUpdateOption : DWORD {
    // A removed key re-binds the column (its value then says "missing")
    // instead of setting NULL.
    ATTR_UPDATE_REBIND_ON_REMOVAL = 0x1,
    // A change of either key re-binds the column, not only of the first
    // one present.
    ATTR_UPDATE_EITHER_KEY = 0x2,
    // Any removed key with the first key's attribute id sets NULL, whatever
    // its afl (a link of one kind removed and re-added as another).
    ATTR_UPDATE_NULL_ON_ANY_AFL = 0x4,
    // The column follows every value with the first key's attribute id (a
    // count of them, or a value of any afl): a removed key of that id, or
    // else any new or changed value of it, re-binds the column once; it is
    // never set to NULL.
    ATTR_UPDATE_EVERY_VALUE_OF_AID = 0x8,
};

// Whether a column is examined at all for this item.
using AttrUpdateCondition = bool (*)(CQBBase& base, CItem& item);

// One column an UPDATE examines, in the table's examination order. The
// second key is looked up only when the first is absent (unless
// ATTR_UPDATE_EITHER_KEY).
struct AttrColumnUpdate {
    const char16_t* column;
    AttrChangeKey first;
    AttrChangeKey second;
    AttrBinderFactory makeBinder;
    DWORD options = 0;
    AttrUpdateCondition when = nullptr;
};

// What a table does beyond the common passes.
enum AttrTableBehaviour : DWORD {
    // Every item the commit inserts or updates goes into pendingUids, whose
    // computed columns CompleteCommit fills.
    ATTR_TABLE_PENDS_WRITTEN_ITEMS = 0x1,
    // Every successful write marks the transaction (attrTablesChanged), so
    // that its commit ends with COMMIT even when it wrote no item.
    ATTR_TABLE_MARKS_TRAN = 0x2,
    // An UPDATE that finds no row inserts the item's row instead.
    ATTR_TABLE_INSERTS_MISSING_ROW = 0x4,
    // The initial fill runs in ascending uid order, not in list order.
    ATTR_TABLE_SORTED_FILL = 0x8,
    // A failed CREATE TABLE or CREATE INDEX leaves its code without a text.
    ATTR_TABLE_BARE_CREATE_ERRORS = 0x10,
    // The initial fill loads each item once and binds its row from the
    // loaded item (one read per item, not one per column); for tables whose
    // item values are the stored values.
    ATTR_TABLE_FILL_FROM_LOADED_ITEMS = 0x20,
};

// The six last-error codes of a table.
struct AttrTableErrors {
    DWORD create;
    DWORD insert;
    DWORD update;
    DWORD remove;
    DWORD select;
    DWORD createIndex;
};

// Everything that makes one table, and the SQL texts generated from it
// (built once, when the schema object is made, and kept for the process).
class CAttrTableSchema {
public:
    struct Definition {
        const char16_t* table;                     // "tag_attr"
        const char16_t* className;                 // "CTagAttr"
        std::span<const AttrColumnDesc> columns;
        std::span<const AttrColumnSource> sources; // one per column
        std::span<const AttrColumnUpdate> updates; // the examination order
        AttrBinderFactory makeUidBinder;           // for the WHERE term
        std::span<const AttrDict> lists;           // the lists whose members are mirrored
        std::span<const UINT> itemTypes;           // the item types the commit passes handle
        ULONGLONG rebuiltBit;                      // ORed into the store's state word
        AttrTableErrors errors;
        DWORD behaviour = 0;                       // AttrTableBehaviour bits
        // The line of the database controller's open report for a table
        // rebuilt during the open ("* thread attributes table rebuilt").
        const char16_t* reportLine = nullptr;
    };

    explicit CAttrTableSchema(const Definition& definition);
    CAttrTableSchema(const CAttrTableSchema&) = delete;
    CAttrTableSchema& operator=(const CAttrTableSchema&) = delete;

    const Definition& Get() const { return m_definition; }
    const char16_t* GetTable() const { return m_definition.table; }

    // "CREATE TABLE t (uid INTEGER PRIMARY KEY, name TEXT DEFAULT NULL COLLATE NOCASEUTF8, ...)"
    const CString& GetCreateSql() const { return m_createSql; }
    // "CREATE INDEX t_<column>_idx on t (<column>)" for every column but uid.
    const std::vector<CString>& GetIndexSql() const { return m_indexSql; }
    // "INSERT INTO t VALUES (@uid,@name,...)"
    const CString& GetInsertSql() const { return m_insertSql; }
    // The INSERT parameter names in UTF-8 ("@uid", ...).
    const std::vector<std::string>& GetParameterNames() const { return m_parameterNames; }
    const CString& GetCountSql() const { return m_countSql; }
    const CString& GetShapeSql() const { return m_shapeSql; }
    const CString& GetDeleteSql() const { return m_deleteSql; }
    const CString& GetDropSql() const { return m_dropSql; }

    bool IsMirroredType(UINT type) const;
    bool Has(AttrTableBehaviour behaviour) const { return (m_definition.behaviour & behaviour) != 0; }

private:
    Definition m_definition;
    CString m_createSql;
    std::vector<CString> m_indexSql;
    CString m_insertSql;
    std::vector<std::string> m_parameterNames;
    CString m_countSql;
    CString m_shapeSql;
    CString m_deleteSql;
    CString m_dropSql;
};

class CAttrTable {
public:
    virtual ~CAttrTable() = default;
    CAttrTable(const CAttrTable&) = delete;
    CAttrTable& operator=(const CAttrTable&) = delete;

    const CAttrTableSchema& GetSchema() const { return m_schema; }
    CQBBase* GetBase() const { return m_base; }

    // ---- opening ----
    // With open flag 0x2, or when Verify fails: CreateTable, then Verify once
    // more (whose answer does not stop the open).
    void Open(DWORD flags);
    // The table has the expected columns and one row per mirrored item.
    bool Verify();
    // Every column has its descriptor's declared type and collation, and the
    // table has no other column.
    bool CheckSchema();
    // Drops, re-creates, indexes and fills the table in one SQL transaction,
    // fires "attrIndexCreate" first; true when every step succeeded (what was
    // done is committed either way).
    bool CreateTable();
    bool RecreateTable(CSQLiteConnectionRef& connection);
    const CString& GetInsertSQL() const { return m_schema.GetInsertSql(); }

    // ---- rows ----
    bool InsertRowForUid(CSQLiteConnectionRef& connection, UINT uid);
    bool InsertRowForItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item);
    static int ParameterPosition(size_t column);
    // Rewrites only the columns whose attributes were added, changed or
    // removed in the transaction; no SQL when none was.
    bool UpdateRowForItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item);
    // The rows of the transaction's created, changed and killed items of the
    // table's kinds; false at the first failing item. An item counts as
    // changed in state 3 or when it carries CItem::FLAG_UPDATED.
    bool ApplyTranChanges(CTran& tran);

    // ---- commit hooks ----
    // Before the items are written.
    virtual bool PrepareCommit(CTran& tran, DWORD commitFlags);
    // After the items are written, before the SQL commit.
    virtual void CompleteCommit(CTran& tran, DWORD commitFlags);

    // Uids whose computed columns CompleteCommit refreshes; empty outside a
    // commit.
    const CUidVector& GetPendingUids() const { return m_pendingUids; }

protected:
    CAttrTable(CQBBase* base, const CAttrTableSchema& schema) : m_base(base), m_schema(schema) {}

    // The number of items the table mirrors, and their uids in fill order:
    // the members of the schema's lists, list by list, each uid once (a uid
    // listed twice would fail its second insert and make every open rebuild
    // the table again).
    UINT CountMirroredItems();
    void CollectMirroredUids(std::vector<UINT>& uids);

    // A created or changed item of a type the table does not mirror, for
    // tables whose rows follow other items (a renamed notebook, a changed
    // resource).
    virtual void ApplyOtherItem(CSQLiteConnectionRef& connection, CTran& tran, CItem& item);
    // Marks the transaction after a successful write when the table asks
    // for it.
    void NoteRowsWritten(CTran& tran) const;

    CQBBase* m_base;
    CUidVector m_pendingUids;

private:
    // The item's value for the key, or null.
    CAttr* FindChangeKey(const CItem& item, const AttrChangeKey& key) const;
    bool WasRemoved(const CItem& item, const AttrChangeKey& key) const;
    bool WasAidRemoved(const CItem& item, const AttrChangeKey& key) const;
    // Some value with the key's attribute id is new or changed.
    bool HasChangedValueOfAid(const CItem& item, const AttrChangeKey& key) const;
    static bool IsChanged(const CAttr* value);
    UINT KeyAid(const AttrChangeKey& key) const;
    bool StepInsert(CSQLiteStatement& statement);
    bool FillFromLoadedItems(CSQLiteConnectionRef& connection, const std::vector<UINT>& uids);
    bool DeleteKilledRows(CSQLiteConnectionRef& connection, CTran& tran);

    const CAttrTableSchema& m_schema;
};
