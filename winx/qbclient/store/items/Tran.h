#pragma once
// CTran: the unit of work of the item store.
//
// A caller constructs a transaction on a store, looks items up through it,
// creates, changes, links and kills items there, and writes everything
// together with Commit. Every item the transaction touches is loaded into it
// once and kept in one of its two maps, so repeated look-ups return the same
// object and changes stay invisible to the store until the commit. Links are
// kept on both sides: the link operations change the reciprocal link of the
// target too. An open transaction is registered with its store, so that
// another transaction's commit can bring it up to date (SyncWithCommit).
//
// A transaction and its items belong to the thread that uses them, which
// holds the store's lock (shared) while it works with them: that hold is
// what keeps another thread's commit from bringing this transaction up to
// date in the middle of an operation. Every operation on the maps checks it
// in debug builds. Failures set the thread's last database error and return
// false or null.

#include "qbclient/store/items/ItemMap.h"
#include "qbclient/store/items/TranCallback.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/ThreadAffinity.h"
#include "platform/Types.h"

#include <set>
#include <vector>

class CBase;
class CSQLiteConnectionRef;

class CTran {
public:
    // Registers with the store; a null callback takes the store's default.
    CTran(CBase* store, const char16_t* name = nullptr, ITranCallback* callback = nullptr);
    // Unregisters and deletes the items.
    ~CTran();
    CTran(const CTran&) = delete;
    CTran& operator=(const CTran&) = delete;

    // Deletes the items of both maps, clears the flags and zeroes the counts,
    // the uid block and the csn.
    void Reset();

    // ---- look-ups (the item belongs to the transaction) ----
    // The loaded item; ITEM_DELETED when killed here; else read from the
    // store without the values' bytes (ITEM_NOT_FOUND when missing).
    CItem* GetItem(UINT uid);
    CItem* GetItemByGuid(const GUID& guid);
    // Never reads the store: the loaded item, or null with ITEM_DELETED or
    // ITEM_NOT_FOUND.
    CItem* FindLoadedItem(UINT uid) const;

    // ---- creating and killing ----
    // A new item (state 1) with the next uid of the transaction's block. A
    // GUID other than the null GUID must be free (ITEM_ALREADY_EXISTS) unless
    // its item was killed in this transaction.
    CItem* CreateItem(const GUID& guid, UINT type);
    // True when the item is killed, or was already killed here.
    [[nodiscard]] bool KillItem(CItem* item);
    [[nodiscard]] bool KillItemByUid(UINT uid);
    // Removes every value, and first the reciprocal links of link values.
    bool RemoveAllAttrs(CItem* item);

    // ---- links (add and set need an afl of type 0 with FLINK or BLINK;
    // the removals an afl of type 0; else INVALID_PARAM) ----
    CLinkAttr* AddLink(CItem* item, UINT aid, UINT afl, UINT target, bool reciprocal = true);
    CLinkAttr* AddLinks(CItem* item, UINT aid, UINT afl, const UINT* targets, UINT count);
    CLinkAttr* AddLinkAttr(CItem* item, CAttr* linkValue);
    // The link holds exactly the given targets afterwards.
    [[nodiscard]] bool SetLinks(CItem* item, UINT aid, UINT afl, const UINT* targets, UINT count);
    bool RemoveLinkTarget(CItem* item, UINT aid, UINT afl, UINT target, bool keepEmpty = false);
    bool RemoveLinkTargets(CItem* item, UINT aid, UINT afl, const UINT* targets, UINT count, bool keepEmpty = false);
    bool RemoveLink(CItem* item, UINT aid, UINT afl, bool strict = false);
    bool RemoveAttrValue(CItem* item, CAttr* value, bool strict = false);
    bool RemoveReciprocalUid(CItem* target, UINT aid, UINT afl, UINT uid, bool strict);
    bool RemoveReciprocals(CItem* item, CAttr* linkValue, bool strict);
    // Every link value has a target, at most one unless MULTI or REVMULTI,
    // and each target holds the reciprocal link.
    bool ValidateLinks(CItem* item);

    // ---- other operations ----
    // False when the GUID is unchanged; DUPLICATE_ITEM_NAME when another item
    // of the transaction holds it.
    [[nodiscard]] bool ChangeItemGuid(CItem* item, const GUID& guid);
    bool GetKilledUids(std::vector<UINT>& uids) const;
    UINT GetMemorySize() const;
    template <class... Args>
    void SetErrorText(const char16_t* format, const Args&... args)
    {
        m_errorText.Format(format, args...);
    }

    // ---- commit (TranCommit.cpp) ----
    // Writes everything in one SQL transaction; see TranCallback.h for the
    // flags and step codes. Afterwards the transaction is no longer
    // registered; after a failure it holds no items.
    [[nodiscard]] bool Commit(DWORD flags = 0, DWORD_PTR callerValue = 0);
    // Brings this transaction up to date after another transaction's commit.
    void SyncWithCommit(CTran* committing, const CItemList& oldVersions, const CItemList& createdCopies);
    // The failure end of a commit.
    void FailCommit(DWORD failCode, DWORD_PTR callerValue);

    // ---- members ----
    CBase* GetStore() const { return m_store; }
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    const CItemMap& GetLoadedItems() const { return m_loaded; }
    const CItemMap& GetKilledItems() const { return m_killed; }
    ITranCallback* GetCallback() const { return m_callback; }
    void SetCallback(ITranCallback* callback) { m_callback = callback; }
    bool HasSyncError() const { return m_syncError; }
    bool IsCancelled() const { return m_cancelled; }
    void SetCancelled(bool cancelled = true) { m_cancelled = cancelled; }
    bool GetHookResult() const { return m_hookResult; }
    void SetForce(bool force = true) { m_force = force; }
    // Set by an attribute table that wrote rows in the commit: the commit
    // then ends with COMMIT even when it wrote no item.
    void SetAttrTablesChanged() { m_attrTablesChanged = true; }
    bool GetAttrTablesChanged() const { return m_attrTablesChanged; }
    DWORD GetLimitFailureCode() const { return m_limitFailureCode; }
    void SetLimitFailureCode(DWORD code) { m_limitFailureCode = code; }
    const CString& GetErrorText() const { return m_errorText; }
    UINT GetSavedCount() const { return m_savedCount; }
    UINT GetKilledCount() const { return m_killedCount; }
    void SetUidBlockSize(UINT size) { m_uidBlockSize = size; }
    UINT GetCsn() const { return m_csn; }
    UINT GetCommitNumber() const { return m_commitNumber; }
    // Asks for secure delete during the next commit.
    void RequestSecureDelete() { m_secureDelete = kSecureDeleteRequested; }
    // A hook of the running commit switched secure delete on itself; the
    // commit switches it off again when it ends.
    void MarkSecureDeleteOn() { m_secureDelete = kSecureDeleteOn; }
    // 0 off, 1 asked for, 2 switched on by this transaction.
    int GetSecureDeleteState() const { return m_secureDelete; }

private:
    static constexpr int kSecureDeleteRequested = 1;
    static constexpr int kSecureDeleteOn = 2;

    // The steps of a commit between taking the lock and the SQL commit.
    class CCommitRun;

    // Debug builds: the calling thread must own the transaction and hold the
    // store's lock.
    void CheckLockHeld() const;
    // Inserts a freshly read item into the loaded map (INVALID_ITEM_DATA).
    CItem* AdoptLoaded(std::unique_ptr<CItem> item);
    bool ReserveUid(UINT& uid);
    bool IsLinkAfl(UINT afl) const;
    // The common checks of the add and set operations.
    bool CheckAddLink(CItem* item, UINT afl);
    // The item's link value (aid, afl): found by key, or attached new when no
    // value of the same aid and afl (multiplicity aside) exists.
    CLinkAttr* FindOrAttachLink(CItem* item, UINT aid, UINT afl, bool& attached);
    // Gives up a link value that ended empty after a failed add.
    void DropIfEmpty(CItem* item, CLinkAttr* value, bool attached);
    // Kills an item that is in neither map.
    bool KillUnloaded(UINT uid);
    // One conflict of SyncWithCommit.
    void ReportSyncConflict(const char16_t* what, DWORD code, const CItem& item);
    // A full copy of `version` into one of this transaction's maps.
    void AdoptCopy(CItemMap& map, const CItem& version, const char16_t* what);

    CBase* m_store;
    CString m_name;
    winx::CThreadAffinity m_affinity;  // the thread that uses the transaction and its items
    CItemMap m_loaded;
    CItemMap m_killed;
    // GUIDs the store was asked for and did not hold: a download asks for
    // each new note and resource before it creates it. Forgotten when
    // another transaction commits; the store's unique GUIDs stay the last
    // word should one create the same GUID meanwhile.
    std::set<GUID, GuidLess> m_absentGuids;
    ITranCallback* m_callback;
    bool m_syncError = false;
    bool m_cancelled = false;
    bool m_hookResult = false;
    bool m_force = false;
    bool m_attrTablesChanged = false;
    DWORD m_limitFailureCode = 0;
    CString m_errorText;
    UINT m_savedCount = 0;
    UINT m_killedCount = 0;
    UINT m_uidBlockSize = 0;
    UINT m_nextUid = 0;
    UINT m_lastUid = 0;
    UINT m_csn = 0;
    UINT m_commitNumber = 0;
    int m_secureDelete = 0;
};
