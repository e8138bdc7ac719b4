#pragma once
// CBase: the generic item store on one SQLite file.
//
// Items (a local uid, the service's GUID, a type and a change sequence
// number) and their typed attribute values, keyed by (uid, aid, afl), live
// in the tables items and attrs; expunged_items keeps the GUIDs of removed
// items; src_uid and src_csn are the one-row sources of new uids and change
// sequence numbers (csn). The note database derives from it.
//
// Every operation takes the store's recursive reader/writer lock (reads
// shared, changes exclusive) and runs on the calling thread's own SQLite
// connection. Failures are reported by a false, 0 or null result and the
// thread's last database error (BaseLastError.h); a statement that cannot
// be had or a parameter that cannot be bound throws CDBException, with the
// locks and transactions released on the way out. Operations that take a
// connection holder run inside the caller's lock and transaction.

#include "qbclient/store/sql/SQLiteConnectionMgr.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CAttr;
class CBuffer;
class CItem;
class CSQLiteConnectionRef;
class CTran;
class CUidVector;
class ITranCallback;

// Open flags.
inline constexpr DWORD BASE_OPEN_CREATE = 0x1;            // create the file when it is missing
inline constexpr DWORD BASE_OPEN_NEW_SCHEMA = 0x2;        // write a new schema even when the file exists
inline constexpr DWORD BASE_OPEN_DELETE_ON_CLOSE = 0x20;  // delete the file when the store closes

// State bits.
inline constexpr ULONGLONG BASE_STATE_OPEN = 0x1;
inline constexpr ULONGLONG BASE_STATE_CREATED = 0x2;       // the schema was created by this open
inline constexpr ULONGLONG BASE_STATE_READONLY = 0x4;      // a commit found the file read-only
inline constexpr ULONGLONG BASE_STATE_OPENING = 0x2000;
inline constexpr ULONGLONG BASE_STATE_NOTEDB_OPENING = 0x4000;
inline constexpr ULONGLONG BASE_STATE_CLOSING = 0x8000;

// One expected column of a table, as sqlite3_table_column_metadata reports
// it. A null type or collation is not compared.
struct ColumnSpec {
    const char* name;
    const char* declaredType;
    const char* collation;
    int notNull;
    int primaryKey;
    int autoIncrement;
};

class CBase {
public:
    CBase();
    // Closes the store (the result is not looked at).
    virtual ~CBase();
    CBase(const CBase&) = delete;
    CBase& operator=(const CBase&) = delete;

    // ---- hooks of the commit; here each does nothing and returns true ----
    virtual bool GetItemGuid(UINT uid, GUID& guid);
    virtual bool BeforeCommit(CTran* transaction, DWORD commitFlags);
    virtual bool AfterWrites(CTran* transaction, DWORD commitFlags);
    virtual bool IsSyncConflict(CTran* transaction, CItem* item, CItem* committedItem);
    virtual bool AfterCommit(CTran* transaction, DWORD commitFlags);

    // ---- opening and closing ----

    // Opens the file (the path is made absolute), creating or checking its
    // schema. An open store is closed first.
    [[nodiscard]] bool Open(const char16_t* path, DWORD flags);
    // True also when the store was not open. Fails with
    // CONNECTION_STILL_OPEN when other threads keep their connections for
    // more than about 5 seconds.
    bool Close();
    bool IsOpen() const { return (m_state.load() & BASE_STATE_OPEN) != 0; }

    // A new, empty schema in the current file.
    [[nodiscard]] bool Create();
    // Checks and repairs the tables of an existing file. Before a table
    // that holds rows is recreated, the file is copied aside.
    bool VerifySchema(CSQLiteConnectionRef& connection);

    bool CreateItemsTable(CSQLiteConnectionRef& connection);
    bool CreateAttrsTable(CSQLiteConnectionRef& connection);
    bool CreateExpungedItemsTable(CSQLiteConnectionRef& connection);
    bool CreateSrcUidTable(CSQLiteConnectionRef& connection);
    bool CreateSrcCsnTable(CSQLiteConnectionRef& connection);
    bool CreateItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column);
    bool CreateAttrsIndex(CSQLiteConnectionRef& connection, const char16_t* column);
    bool CreateExpungedItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column);
    // The index exists, or was made now.
    bool EnsureItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column);
    bool EnsureAttrsIndex(CSQLiteConnectionRef& connection, const char16_t* column);
    bool EnsureExpungedItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column);

    // Every listed column exists in the table with its declared type,
    // collation and flags (a count of 0 is true).
    bool TableMatches(CSQLiteConnectionRef& connection, const char* table, const ColumnSpec* columns,
                      std::size_t count);
    // Gives an older expunged_items its data column and checks the table.
    bool UpgradeExpungedItems(CSQLiteConnectionRef& connection);

    // PRAGMAs and VACUUM.
    bool SetCacheSize();
    bool SetSecureDelete(bool on);
    [[nodiscard]] bool Vacuum();

    // The file name of the path without folder and extension.
    void GetDatabaseName(CString& name) const;
    // 0 when the file's attributes cannot be read.
    ULONGLONG GetDatabaseFileSize() const;

    // ---- the store's parts ----
    CLock& GetLock() { return m_lock; }
    CSQLiteConnectionMgr& GetConnectionMgr() { return m_connections; }
    const CString& GetDatabasePath() const { return m_path; }
    DWORD GetOpenFlags() const { return m_openFlags; }
    ULONGLONG GetState() const { return m_state.load(); }
    void SetStateBits(ULONGLONG bits) { m_state.fetch_or(bits); }
    void ClearStateBits(ULONGLONG bits) { m_state.fetch_and(~bits); }
    // Counts one more commit and returns the new count (0 after each open).
    DWORD NextCommitNumber() { return ++m_commitCounter; }
    DWORD GetCommitCounter() const { return m_commitCounter; }
    ITranCallback* GetDefaultTranCallback() const { return m_defaultTranCallback; }
    void SetDefaultTranCallback(ITranCallback* callback) { m_defaultTranCallback = callback; }

    // ---- the open transactions ----
    void AddTran(CTran* transaction);
    bool RemoveTran(CTran* transaction);
    std::size_t GetTranCount();
    // The open transactions other than `except`, in the order they were added.
    std::vector<CTran*> GetOtherTrans(const CTran* except);
    // After a commit: brings every other open transaction up to date
    // (CTran::SyncWithCommit), under the list's critical section.
    void NotifyCommitted(CTran* committing, const std::vector<std::unique_ptr<CItem>>& oldVersions,
                         const std::vector<std::unique_ptr<CItem>>& createdCopies);

    // ---- reads of items ----
    bool GetItemUid(const GUID& guid, UINT& uid);
    UINT GetItemCsn(UINT uid);
    bool ItemExists(UINT uid);
    bool HasGuid(UINT uid);
    bool ItemHasGuid(UINT uid, const GUID& guid);
    bool HasItemWithGuid(const GUID& guid);

    // ---- the expunge log (expunged_items, ExpungeLog.cpp) ----
    // The item was deleted here and sync has not sent the deletion yet (its
    // row's csn is above 0). False also when the lookup fails.
    bool HasPendingExpunge(const GUID& guid);
    // Deletes the rows of the GUIDs in one SQL transaction under the write
    // hold (CANT_OBTAIN_LOCK when it is not had, nothing deleted); a failed
    // statement sets CANT_DELETE_FROM_EXPUNGED_ITEMS and the others go on.
    bool DeleteExpungeRecords(const std::vector<GUID>& guids);
    bool LoadItemRow(CSQLiteConnectionRef& connection, UINT uid, GUID& guid, UINT& type, UINT& csn);
    bool FindItemByGuid(CSQLiteConnectionRef& connection, const GUID& guid, UINT& uid, UINT& type, UINT& csn);

    // ---- reads of attribute values (`index` picks one of several values
    // of one aid and type: afl = (index << 16) + type) ----
    bool GetAttrData(UINT uid, UINT aid, UINT afl, CBuffer& data);
    UINT GetAttrCsn(UINT uid, UINT aid, UINT afl);
    bool HasAttr(UINT uid, UINT aid);
    bool GetUIntAttr(UINT uid, UINT aid, UINT& value, UINT index = 0);
    bool GetTextAttr(UINT uid, UINT aid, CString& text, UINT index = 0);
    bool GetTextAttrUtf8(UINT uid, UINT aid, std::string& text, UINT index = 0);
    bool GetTextAttrBuffer(UINT uid, UINT aid, CBuffer& text, UINT index = 0);
    UINT GetTextAttrLength(UINT uid, UINT aid, UINT index = 0);
    bool GetDateAttr(UINT uid, UINT aid, double& value, UINT index = 0);
    bool GetGuidAttr(UINT uid, UINT aid, GUID& guid, UINT index = 0);
    bool GetLongAttr(UINT uid, UINT aid, LONGLONG& value, UINT index = 0);
    // Appends the link's uids; true when the vector is not empty afterwards.
    bool GetLinks(UINT uid, UINT aid, UINT afl, std::vector<UINT>& uids);
    UINT GetLinkCount(UINT uid, UINT aid, UINT afl);
    bool GetLinksOfAllIndexes(UINT uid, UINT aid, UINT lowFlags, std::vector<UINT>& uids);
    bool HasLinkTo(UINT uid, UINT aid, UINT afl, UINT target);
    UINT GetMaxAttrCsn();
    // Sets the change sequence number of one attribute of each item at once,
    // in a database transaction of its own; true when every row was found.
    bool SetAttrsCsn(const std::vector<UINT>& uids, UINT aid, UINT csn);

    // ---- reads of expunge records ----
    bool GetExpungedItem(CSQLiteConnectionRef& connection, const GUID& guid, UINT& type, UINT& csn);
    bool IsExpungedWithCsn(CSQLiteConnectionRef& connection, const GUID& guid);

    // ---- writes of items and attribute values ----
    // The row of a new item; a GUID other than the null GUID first clears
    // its expunge record.
    bool InsertItem(CSQLiteConnectionRef& connection, UINT uid, const GUID& guid, UINT type, UINT csn);
    bool UpdateItemGuid(CSQLiteConnectionRef& connection, UINT uid, const GUID& guid);
    bool UpdateItemType(CSQLiteConnectionRef& connection, UINT uid, UINT type);
    bool UpdateItemCsn(CSQLiteConnectionRef& connection, UINT uid, UINT csn);
    // In a transaction of its own.
    bool SetItemGuid(UINT uid, const GUID& guid);
    // A value whose afl has the local-only bit is stored with csn 0.
    bool InsertAttr(CSQLiteConnectionRef& connection, UINT uid, CAttr& value, UINT csn);
    bool UpdateAttr(CSQLiteConnectionRef& connection, UINT uid, CAttr& value, UINT csn);
    bool DeleteAttr(CSQLiteConnectionRef& connection, UINT uid, UINT aid, UINT afl);
    bool DeleteItemAttrs(CSQLiteConnectionRef& connection, UINT uid);

    // ---- removal of items and expunge records ----
    // Records the item's GUID as expunged (for the kinds that sync knows)
    // and deletes its row.
    bool MoveItemToExpunged(CSQLiteConnectionRef& connection, UINT uid, UINT csn, const BYTE* data, UINT size);
    // In a transaction of its own: MoveItemToExpunged and DeleteItemAttrs.
    bool ExpungeItem(UINT uid, UINT csn, const BYTE* expungeData, UINT size);
    // The same for an item of a transaction, with its expunge data.
    bool ExpungeItem(const CItem& item, UINT csn);
    bool InsertExpungedItem(CSQLiteConnectionRef& connection, const GUID& guid, UINT type, UINT csn);
    bool DeleteExpungedItemRow(CSQLiteConnectionRef& connection, const GUID& guid);
    bool DeleteExpungedItem(const GUID& guid);
    // The number of GUIDs whose delete finished.
    UINT DeleteExpungedItems(const std::vector<GUID>& guids);

    // ---- csn resets after upload ----
    bool ResetAttrCsn(const CUidVector& uids, UINT csnMax);
    bool SetAttrCsn(const CUidVector& uids, UINT csn, UINT aid);
    // Gives the values with that aid of the listed items a fresh csn, which
    // marks them as local changes; an empty vector does nothing.
    bool StampAttrsCsn(const CUidVector& uids, UINT aid);

    // ---- sequence sources ----
    // Reserves `count` uids (0 counts as 1) outside any SQL transaction.
    bool AllocUids(UINT& firstUid, UINT count);
    // Inside the caller's transaction: gives back nextUid..lastUid when
    // nobody took uids since.
    bool ReleaseUids(UINT nextUid, UINT lastUid);
    // Inside the caller's transaction: the next csn.
    bool NextCsn(UINT& csn);

protected:
    // Holds the store's lock for one operation and checks that it was had;
    // when not, CANT_OBTAIN_LOCK is set and Held() is false.
    class CReadHold {
    public:
        explicit CReadHold(CBase& base);
        ~CReadHold();
        CReadHold(const CReadHold&) = delete;
        CReadHold& operator=(const CReadHold&) = delete;
        bool Held() const { return m_held; }

    private:
        CLock& m_lock;
        bool m_held;
    };
    class CWriteHold {
    public:
        explicit CWriteHold(CBase& base);
        ~CWriteHold();
        CWriteHold(const CWriteHold&) = delete;
        CWriteHold& operator=(const CWriteHold&) = delete;
        bool Held() const { return m_held; }

    private:
        CLock& m_lock;
        bool m_held;
    };

private:
    bool OpenLocked(const char16_t* path, DWORD flags);
    // Makes or checks the schema under SQLite's write lock; `newSchema`
    // makes it anew even when the file holds one.
    bool PrepareSchema(bool newSchema);
    bool OpenExistingFile(CSQLiteConnectionRef& connection);
    // The highest uid (csn) any row holds, 0 when none.
    UINT HighestInUse(CSQLiteConnectionRef& connection, const char16_t* column);
    bool FailOpen();
    // Creates a table: drops it, runs the CREATE, makes its indexes.
    bool CreateTable(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* createSql,
                     const char16_t* const* indexedColumns, std::size_t indexCount);
    bool CreateIndex(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column);
    bool EnsureIndex(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column);
    // Creates and seeds src_uid or src_csn.
    bool CreateSourceTable(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column);
    // True when the source table's one row holds a value other than 0.
    bool SourceIsUsable(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column);
    // Whether the check would recreate a table that may hold rows.
    bool SchemaCheckWouldDropRows(CSQLiteConnectionRef& connection);
    // Copies the file to "<path>.bak-<time>" through SQLite; false when no
    // copy could be made.
    bool KeepCopyOfFile(CSQLiteConnectionRef& connection);
    // Sets one unsigned column of an item's row; `error` when the step fails.
    bool UpdateItemNumber(CSQLiteConnectionRef& connection, UINT uid, const char16_t* sql, UINT value,
                          const char16_t* logFormat, DWORD error);
    // Reads one uid attribute row (PrepareOne) and hands its bytes to `use`.
    template <class Use>
    bool ReadAttr(UINT uid, UINT aid, UINT afl, Use&& use);

    CString m_path;
    CLock m_lock;
    CSQLiteConnectionMgr m_connections;
    DWORD m_openFlags = 0;
    // Read without the lock (Close of a closed store, IsOpen).
    std::atomic<ULONGLONG> m_state{0};
    DWORD m_commitCounter = 0;
    ITranCallback* m_defaultTranCallback = nullptr;
    std::vector<CTran*> m_trans;
    CCriticalSection m_transLock;
    CCriticalSection m_uidLock;
};

// The expected columns of the store's tables.
extern const ColumnSpec kItemsColumns[4];
extern const ColumnSpec kAttrsColumns[5];
extern const ColumnSpec kSrcUidColumns[1];
extern const ColumnSpec kSrcCsnColumns[1];
extern const ColumnSpec kExpungedItemsColumns[4];
