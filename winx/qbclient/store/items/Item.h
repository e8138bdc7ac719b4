#pragma once
// CItem: one item of the store held in memory by a transaction.
//
// An item carries its identity (uid, GUID, type), the csn read with it, its
// state within the transaction that holds it, its attribute values sorted
// by key (aid, afl; both unsigned) and the keys removed since it was loaded.
// Items are read, created, changed and killed only through a transaction
// (Tran.h), which owns them through its two item maps (ItemMap.h); they are
// used by the transaction's thread only.
//
// Every failure sets the thread's last database error (BaseLastError.h) and
// returns false or null.

#include "qbclient/store/values/Attr.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBase;
class CSQLiteConnectionRef;
class CTran;

// The key of an attribute value.
struct AttrKey {
    UINT aid;
    UINT afl;
    auto operator<=>(const AttrKey&) const = default;
};

// An item's values, sorted ascending by (aid, afl) with unique keys. Owns
// the values.
class CAttrList {
public:
    CAttrList() = default;
    CAttrList(const CAttrList&) = delete;
    CAttrList& operator=(const CAttrList&) = delete;

    // Inserts by key (appending when the key is above the last one); false
    // with ATTR_ALREADY_EXISTS, the value being deleted, when the key is
    // there.
    CAttr* Insert(std::unique_ptr<CAttr> value);
    // Takes the value out of the list; null when it is not in the list.
    std::unique_ptr<CAttr> Take(const CAttr* value);
    void Clear() { m_values.clear(); }

    // The value with exactly that key, or null with ATTR_NOT_FOUND.
    CAttr* FindByKey(UINT aid, UINT afl) const;
    // A value with that aid whose afl equals `afl` when MULTI and REVMULTI are
    // ignored on both sides, or null with ATTR_NOT_FOUND.
    CAttr* FindLink(UINT aid, UINT afl) const;
    // The first value with that aid (lowest afl), or null with ATTR_NOT_FOUND.
    CAttr* FindFirst(UINT aid) const;
    // Whether a value has exactly that key; sets no error.
    bool Contains(UINT aid, UINT afl) const;

    size_t GetCount() const { return m_values.size(); }
    bool IsEmpty() const { return m_values.empty(); }
    CAttr* GetAt(size_t index) const { return m_values[index].get(); }

    auto begin() const { return m_values.begin(); }
    auto end() const { return m_values.end(); }

private:
    // The first position whose key is not below (aid, afl).
    size_t LowerBound(UINT aid, UINT afl) const;

    std::vector<std::unique_ptr<CAttr>> m_values;
};

class CItem final : public IAttrOwner {
public:
    // States of an item within its transaction.
    enum State : int {
        stateEmpty = 0,          // constructed or cleared
        stateCreated = 1,        // created in this transaction, never stored
        stateCreatedCopy = 2,    // header copy of an item another commit created
        stateChanged = 3,        // changed in this transaction
        stateStale = 4,          // another commit changed it; this is the version before
        stateKilled = 5,         // killed in this transaction
        stateKilledByOther = 6,  // another commit killed it; this is the version before
        stateLoaded = 7,         // loaded from the store, unchanged
    };

    // When a save replaces a stored GUID other than the null GUID, the
    // replaced GUID is recorded as expunged.
    static constexpr DWORD FLAG_EXPUNGE_REPLACED_GUID = 0x2;
    // The item counts as changed for the attribute tables although its state
    // does not say so (the upload sets it).
    static constexpr DWORD FLAG_UPDATED = 0x4;

    // Why a save refused to write (GetSaveConflict), as the codes of a
    // transaction's sync conflicts: another open of the file changed a value
    // of the item in another way since it was read, or killed the item.
    static constexpr DWORD kConflictChanged = 0x101;
    static constexpr DWORD kConflictKilled = 0x201;
    // Killed here, but changed there since it was read.
    static constexpr DWORD kConflictChangedKilledHere = 0x103;

    // Run by the commit just before the item is killed in the store.
    // Reference-counted: the item holds one reference.
    class OnItemDeleteDelegate : public CRefCount<OnItemDeleteDelegate> {
    public:
        virtual void Execute(CTran* transaction, DWORD commitFlags) = 0;
    };

    CItem(CBase* store, const GUID& guid, UINT uid, UINT type);
    // Same store, identity, csn, flags, state and expunge data, copies of all
    // values (lazy values are read first); no delegate, no removed keys.
    CItem(const CItem& other);
    CItem& operator=(const CItem&) = delete;
    ~CItem();

    // ---- identity ----
    CBase* GetStore() const override { return m_store; }
    UINT GetUid() const override { return m_uid; }
    const GUID& GetGuid() const { return m_guid; }
    bool HasNullGuid() const { return m_guid == GUID_NULL; }
    UINT GetType() const { return m_type; }
    UINT GetCsn() const { return m_csn; }
    // The items.csn value read with the item.
    void SetCsn(UINT csn) { m_csn = csn; }
    DWORD GetFlags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    // Bytes the store keeps with the expunge record when the item is killed.
    CBuffer& GetExpungeData() { return m_expungeData; }
    const CBuffer& GetExpungeData() const { return m_expungeData; }
    OnItemDeleteDelegate* GetDeleteDelegate() const { return m_deleteDelegate.Get(); }
    void SetDeleteDelegate(OnItemDeleteDelegate* delegate) { m_deleteDelegate = CRefCountPtr<OnItemDeleteDelegate>(delegate); }

    // A different GUID or type marks the item changed. In a transaction,
    // change the GUID through CTran::ChangeItemGuid, which keeps its maps
    // in step.
    void SetGuid(const GUID& guid);
    void SetType(UINT type);

    // ---- state ----
    int GetState() const { return m_state; }
    // No change when equal; a created item only accepts stateCreatedCopy.
    void SetState(int state);
    // State 3 unless the item is created or changed already.
    void MarkChanged();

    // ---- typed values (key: aid and (index << 16) + type) ----
    // Add fails with ATTR_ALREADY_EXISTS when the key exists; Set changes the
    // value of the key or adds one. Both return the value and mark the item
    // changed. Get copies the value out; false with ATTR_NOT_FOUND when there
    // is none (a value shorter than its type reads as zero).
    CAttr* AddBlobAttr(UINT aid, const void* data, UINT size, UINT index = 0);
    CAttr* SetBlobAttr(UINT aid, const void* data, UINT size, UINT index = 0);
    CAttr* AddDateAttr(UINT aid, double value, UINT index = 0);
    CAttr* SetDateAttr(UINT aid, double value, UINT index = 0);
    bool GetDateAttr(UINT aid, double& value, UINT index = 0) const;
    CAttr* AddGuidAttr(UINT aid, const GUID* guid, UINT index = 0);
    CAttr* SetGuidAttr(UINT aid, const GUID* guid, UINT index = 0);
    bool GetGuidAttr(UINT aid, GUID& guid, UINT index = 0) const;
    CAttr* AddLongAttr(UINT aid, LONGLONG value, UINT index = 0);
    CAttr* SetLongAttr(UINT aid, LONGLONG value, UINT index = 0);
    CAttr* AddTextAttrA(UINT aid, const char* text, UINT index = 0);
    CAttr* SetTextAttrA(UINT aid, const char* text, UINT index = 0);
    bool GetTextAttrA(UINT aid, std::string& text, UINT index = 0) const;
    CAttr* AddTextAttr(UINT aid, const char16_t* text, UINT index = 0);
    CAttr* SetTextAttr(UINT aid, const char16_t* text, UINT index = 0);
    bool GetTextAttr(UINT aid, CString& text, UINT index = 0) const;
    CAttr* AddUIntAttr(UINT aid, UINT value, UINT index = 0);
    CAttr* SetUIntAttr(UINT aid, UINT value, UINT index = 0);
    bool GetUIntAttr(UINT aid, UINT& value, UINT index = 0) const;

    // ---- the value list ----
    const CAttrList& GetAttrs() const { return m_attrs; }
    // Makes the item the value's owner and inserts it by key; null with
    // ATTR_ALREADY_EXISTS (the value being deleted) when the key exists. The
    // state does not change.
    CAttr* AttachAttr(std::unique_ptr<CAttr> value);
    // Deletes the value of the same key (without recording its key as
    // removed), then attaches the given one. The state does not change.
    CAttr* ReplaceAttr(std::unique_ptr<CAttr> value);
    // The first value with that aid (lowest afl), or null with ATTR_NOT_FOUND.
    CAttr* FindAttr(UINT aid) const { return m_attrs.FindFirst(aid); }
    // Take the value out, record its key as removed, delete it and mark the
    // item changed; false with ATTR_NOT_FOUND when it is not there.
    bool RemoveAttr(UINT aid, UINT afl);
    bool RemoveAttrObj(CAttr* value);
    // Removes every value with that aid; true when one was removed.
    bool DeleteAttrs(UINT aid);
    // Deletes a value without recording its key or changing the state: for a
    // value this transaction attached a moment ago and gives up again.
    void DiscardAttr(CAttr* value);

    // Keys removed since the item was loaded or cleared.
    const std::set<AttrKey>& GetRemovedKeys() const { return m_removedKeys; }
    bool HasRemovedAttr(UINT aid, UINT afl) const { return m_removedKeys.count({aid, afl}) != 0; }
    // Some key with the attribute id was removed, whatever its flags.
    bool HasRemovedAttrId(UINT aid) const
    {
        const auto it = m_removedKeys.lower_bound(AttrKey{aid, 0});
        return it != m_removedKeys.end() && it->aid == aid;
    }

    // ---- links (the value found by CAttrList::FindLink) ----
    // Appends the targets; true when the vector is not empty afterwards,
    // false when there is no such value.
    bool GetLinks(UINT aid, UINT afl, std::vector<UINT>& uids) const;
    UINT GetLinkCount(UINT aid, UINT afl) const;
    bool HasLink(UINT aid, UINT afl, UINT uid) const;

    // ---- store access ----
    // Replaces the values by the stored rows; `withData` reads their bytes,
    // otherwise each value is read on first access. State 7 unless created.
    // A row walk that fails part way fails the load (the error recorded on
    // the connection): a short list would read as removed values.
    bool LoadAttrs(bool withData);
    // Writes what this item's holder changed: the item's row (a GUID or
    // type set since it was loaded), its created and changed values and the
    // keys it removed, inside the caller's SQL transaction when there is
    // one. Values and rows it did not touch are left as the store holds
    // them, so what another open of the file committed meanwhile stays.
    // Where the store's row no longer holds what a changed value was based
    // on, link targets are merged (both sides' additions and removals);
    // any other value changed both here and there fails the save with
    // TRAN_SYNC_ERROR and GetSaveConflict set, as does a loaded item whose
    // row is gone, and a created item whose uid is taken. The item's state
    // does not change.
    bool Save(UINT csn);
    // The conflict that failed the last save, 0 when none.
    DWORD GetSaveConflict() const { return m_saveConflict; }
    // For an item killed here: true when the store holds no row of it other
    // than what its removed values were read as, so that killing it deletes
    // nothing another open of the file wrote since. False with
    // TRAN_SYNC_ERROR and GetSaveConflict set otherwise, or with the error
    // of a failed read.
    bool StoredRowsAreAsRead(CSQLiteConnectionRef& connection);
    // Memory estimate: 80 + 36 per value + the values' sizes.
    UINT GetSize() const;
    // Deletes the values, forgets the removed keys, zeroes the flags, frees
    // the expunge data; state 0.
    void Clear();
    // Replaces this item's values by copies of the other item's values
    // (status asCreated); false when a copy cannot be made.
    bool CopyAttrsFrom(const CItem& other);

private:
    template <class Write>
    CAttr* AddTyped(UINT aid, UINT type, UINT index, Write&& write);
    template <class Write>
    CAttr* SetTyped(UINT aid, UINT type, UINT index, Write&& write);
    CAttr* FindTyped(UINT aid, UINT type, UINT index) const;
    bool SaveRow(CSQLiteConnectionRef& connection, UINT csn);
    bool SaveValues(CSQLiteConnectionRef& connection, UINT csn);
    // One attrs row of the item as the save finds it.
    struct StoredRow;
    bool ReadStoredRows(CSQLiteConnectionRef& connection, std::vector<StoredRow>& rows);
    bool SaveRemovedKeys(CSQLiteConnectionRef& connection, UINT csn, const std::vector<StoredRow>& stored);
    bool FailSave(DWORD conflict);
    // After a save: what was written is what a later save of this item is
    // based on.
    void RebaseOnSaved();
    // A loaded item writes only the GUID or type set since it was loaded.
    void ForgetHeaderChanges() { m_headerChanges = 0; }
    friend std::unique_ptr<CItem> FinishLoad(std::unique_ptr<CItem> item, bool withData);

    static constexpr DWORD kGuidChanged = 0x1;
    static constexpr DWORD kTypeChanged = 0x2;

    // What a removed value was based on (CAttr::GetStoredBase).
    struct RemovedBase {
        bool stored = false;
        CBuffer bytes;
    };

    CBase* m_store;
    GUID m_guid;
    UINT m_uid;
    UINT m_type;
    UINT m_csn = 0;
    DWORD m_flags = 0;
    CBuffer m_expungeData;
    CRefCountPtr<OnItemDeleteDelegate> m_deleteDelegate;
    CAttrList m_attrs;
    int m_state = stateEmpty;
    std::set<AttrKey> m_removedKeys;
    std::map<AttrKey, RemovedBase> m_removedBases;
    // An item made in memory writes its whole header.
    DWORD m_headerChanges = kGuidChanged | kTypeChanged;
    DWORD m_saveConflict = 0;
    // A save wrote the item (a transaction that keeps its items saves them
    // again): its row is its own.
    bool m_saved = false;
};

// Items handed between a commit and the other open transactions.
using CItemList = std::vector<std::unique_ptr<CItem>>;

// The afl of a typed value.
constexpr UINT TypedAttrAfl(UINT index, UINT type)
{
    return (index << 16) + type;
}

// A new item read from the store by uid or GUID (the read lock is taken
// here), its values loaded with or without their bytes; null with the error
// of the failing step.
std::unique_ptr<CItem> LoadItem(CBase* store, UINT uid, bool withData);
std::unique_ptr<CItem> LoadItemByGuid(CBase* store, const GUID& guid, bool withData);
// A new item with the same identity, csn, state and flags and no values.
std::unique_ptr<CItem> CloneItemHeader(CBase* store, const CItem& item);
