#pragma once
// The upload half of a sync run: one pass that sends the local changes of
// an account to the service. It selects what changed since the service last
// accepted it (attribute rows with a change sequence number above 0) and
// what was deleted (rows of expunged_items), sends the tags (parents
// first), saved searches, notebooks and notes, and at the end makes what
// the service accepted stick: the returned update sequence numbers are
// stored, the change numbers of accepted items cleared up to the highest
// one the selection saw, and every refusal recorded on its item.
//
// One object per pass, used by one thread, never outliving the delegate
// that built it. It does not own the database, the task value or the
// connection it is given.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/clients/UtilityStoreClient.h"
#include "qbclient/api/values/SyncState.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/download/ContainerNameMaps.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

class CQBBase;
class CTran;

namespace qbsync {

// 16-byte GUIDs ordered by their bytes.
struct CGuidBytesLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
using CGuidSet = std::set<GUID, CGuidBytesLess>;

// An item the service refused (or that was not sent for a reason the
// finishing step records): its service error code and the parameter.
struct FailedItem {
    UINT uid = 0;
    int32_t errorCode = 0;
    std::string errorText;
};

// The item kinds of the low byte of an item's type.
inline constexpr UINT kNoteKind = 1;
inline constexpr UINT kTagKind = 2;
inline constexpr UINT kResourceKind = 4;
inline constexpr UINT kNotebookKind = 5;
inline constexpr UINT kSearchKind = 6;
inline constexpr UINT kWorkspaceKind = 16;
// Type flags: made inside a linked notebook; a note shared on its own.
inline constexpr UINT kLinkedItemTypeFlag = 0x100;
inline constexpr UINT kSharedNoteTypeFlag = 0x200;

// The scopes of a selection.
inline constexpr int kAccountScope = 0;
inline constexpr int kBusinessScope = -1;

// Service error codes the upload tells apart.
inline constexpr int32_t kErrorUnknown = 1;
inline constexpr int32_t kErrorPermissionDenied = 3;
inline constexpr int32_t kErrorDataRequired = 5;
inline constexpr int32_t kErrorLimitReached = 6;
inline constexpr int32_t kErrorAuthExpired = 9;
inline constexpr int32_t kErrorDataConflict = 10;
inline constexpr int32_t kErrorQbmlValidation = 11;

// A refusal for good: the item is not offered again until it changes.
bool IsPermanentServiceError(int32_t code);

// A name or title as the upload's lines show it: at most 40 characters.
CString UploadLogName(const CString& name);
CString UploadLogName(const std::string& utf8);
// A service GUID in braces, as the upload's lines show it.
CString BracedServiceGuid(const GUID& guid);

// `name` followed by " [number]", the name cut first (never inside a
// surrogate pair) so that the whole fits `maxLength` UTF-16 units; kept
// whole when no positive length is left for it.
CString MakeNumberedName(const CString& name, UINT number, int maxLength);

// Walks the expunge data records of one expunged item (little-endian
// {kind u32, length u32 of the whole record}, then the kind's fields) for
// kind 2 (business id at +8, the service notebook GUID at +12), else
// kind 1 (business id at +8, shared notebook id at +16). A record is passed
// only while 8 <= its length <= the bytes left; a record too short for its
// fields ends the walk. False when no usable record is found.
struct ExpungedItemRecord {
    UINT kind = 0;
    UINT businessId = 0;
    GUID notebookGuid = GUID_NULL;
    LONGLONG sharedNotebookId = 0;
};
bool ParseExpungedItemData(const BYTE* data, size_t size, ExpungedItemRecord& record);

// Reads a business workspace from the utility service.
class CGetBusinessWorkspaceDelegate : public CUtilityStoreClientDelegate {
public:
    explicit CGetBusinessWorkspaceDelegate(std::string workspaceGuid);
    bool Execute(CUtilityStoreClient& client) override;

    quillbox::orbis::GetWorkspaceResponse response;

private:
    const std::string m_workspaceGuid;
};

// What differs between sending notebooks, tags and saved searches.
template <class Record>
struct ContainerKind;

class CSyncSendChanges {
public:
    CSyncSendChanges(CQBBase* base, void* taskParam, CNoteStoreClient* noteStoreClient);
    ~CSyncSendChanges();
    CSyncSendChanges(const CSyncSendChanges&) = delete;
    CSyncSendChanges& operator=(const CSyncSendChanges&) = delete;

    // ---- the pass ----
    // The account's upload; its result is FinishSend's (false also when the
    // connection could not be made). Exceptions of the senders pass on
    // after FinishSend ran.
    bool SendChanges();
    // One unit of progress; CSyncException (stopped) when a stop is asked.
    void AdvanceSyncProgress(unsigned units);
    // The uids the service accepted in this pass.
    const CUidVector& GetUploadedItems() const { return m_sentItemUids; }
    // The business account's pass, on the business shard; false only when
    // the connection could not be made.
    bool SendBusinessChanges();
    // The pass of one linked notebook, on its shard; false only when the
    // connection could not be made.
    bool SendLinkedNotebookChanges(UINT linkedNotebookUid);

    // ---- selection ----
    bool LoadChangedItems(int scope);
    bool CollectContainerItems(UINT containerUid, CUidVector& out);
    bool LoadExpungedItems();
    bool LoadExpungedBusinessItems();
    bool ReadExpungedItemData(const GUID& guid, GUID& notebookGuid, LONGLONG& sharedNotebookId);

    // ---- finishing ----
    bool FinishSend(int scope);
    bool postProcessChangedItems(const CUidVector& uids);
    void markUnsyncedItems();
    void postUpdateNote(UINT noteUid, const quillbox::orbis::Note& returnedNote,
                        const std::vector<quillbox::orbis::Resource>& inactiveResources, bool noteOnly);
    static void SplitInactiveResources(quillbox::orbis::Note& note,
                                       std::vector<quillbox::orbis::Resource>& inactive);

    // ---- look-ups and reconciliation ----
    void ConnectToNoteShard(UINT noteUid, UINT notebookUid);
    UINT GetAccountSyncFlags();
    void ModifyAccountSyncFlags(UINT clearMask, UINT setMask);
    bool FindServerNotebookByName(const std::string& name, GUID& guid);
    bool FindServerSearchByName(const std::string& name, GUID& guid);
    bool FindServerTagByName(const std::string& name, GUID& guid);
    bool IsPendingExpunge(const GUID& guid);
    // The service's refusal a finished utility call recorded; false when
    // it holds none (code 1).
    static bool GetLastCallError(const CUtilityStoreClientDelegate& delegate, int32_t& code, std::string& parameter);
    bool RetrieveBusinessNotebook(const GUID& guid, const CString& localName, quillbox::orbis::Notebook& notebook);
    bool RevertBusinessNotebookName(const GUID& guid, const CString& localName, quillbox::orbis::Notebook& notebook);
    bool RefreshWorkspaceAfterDeniedUpdate(const GUID& guid, const CString& localName);

    // ---- containers ----
    void SendChangedNotebook(UINT notebookUid);
    void SendChangedTag(UINT tagUid);
    void SendChangedSearch(UINT searchUid);
    bool SendSingleTag(UINT tagUid);
    UINT ForgetExpungedItems(const std::vector<std::string>& guidTexts);

    // ---- notes ----
    void SendChangedNotes();
    void SendChangedNote(UINT uid);
    bool CheckNoteNotebook(UINT noteUid, UINT notebookUid, bool& noteOnly);
    bool fixupNoteSource(UINT noteUid, quillbox::orbis::Note& note);
    void UpdateServerNote(quillbox::orbis::Note& note, std::vector<quillbox::orbis::Resource>& inactiveResources);
    void StoreReturnedResources(UINT noteUid, const quillbox::orbis::Note& note, UINT notebookUid);
    void StoreReturnedResource(UINT noteUid, UINT notebookUid, const quillbox::orbis::Resource& resource);
    void UpdateNoteTags(UINT noteUid, const quillbox::orbis::Note& note);
    bool SetLocalTagGuid(UINT tagUid, const GUID& serviceGuid, const CString& tagName);
    UINT CopyNoteToNotebook(UINT noteUid, UINT notebookUid);
    bool SendSingleNote(UINT noteUid);

    // ---- what the senders record ----
    // The last refusal of an item wins.
    void SetUnsyncedItem(UINT uid, int32_t errorCode, const std::string& parameter);
    void SetReturnedUsn(UINT uid, UINT usn);

    // ---- the working state, read by the tests ----
    const CUidVector& ChangedTags() const { return m_changedTags; }
    const CUidVector& ChangedSearches() const { return m_changedSearches; }
    const CUidVector& ChangedNotebooks() const { return m_changedNotebooks; }
    const CUidVector& ChangedNotes() const { return m_changedNotes; }
    const CUidVector& ChangedResources() const { return m_changedResources; }
    const CUidVector& SkippedItems() const { return m_skippedItemUids; }
    const CUidVector& SingleSyncNotes() const { return m_singleSyncNoteUids; }
    const CGuidSet& ExpungedNotebooks() const { return m_expungedNotebooks; }
    const CGuidSet& ExpungedTags() const { return m_expungedTags; }
    const std::map<UINT, FailedItem>& FailedItems() const { return m_failedItems; }
    UINT CsnMax() const { return m_csnMax; }

private:
    // Whether any of the six send lists holds an item.
    bool AnyChanged() const;
    // The tags in parent-first order (stable by depth).
    std::vector<UINT> SortTagsByDepth(const CUidVector& tags);
    // The create-or-update loop of one notebook, tag or saved search.
    template <class Record>
    void SendContainer(UINT uid, const ContainerKind<Record>& kind);
    // The local names an update-clash rename must not take.
    template <class Record>
    CNameMap NamesToAvoid(UINT uid);
    // A create refused for its name: the service item of that name to
    // update (its GUID in `guid`), or for notebooks a unique local name;
    // false when the clash cannot be settled.
    template <class Record>
    bool SettleCreateConflict(UINT uid, Record& record, GUID& guid, const CString& localName);
    // Clears the change numbers of `uids` up to m_csnMax.
    void ResetAttrCsn(const CUidVector& uids);
    // The expunge steps of the next issue: the rows stay for the next run.
    void ExpungeServerItems(CGuidSet& guids, UINT kind, bool fatal);
    void RenameToBeExpungedServerNotebooks();
    void ExpungeServerNotes();
    void SendChangedResources();
    // Notes the service lost while they held unsent changes: kept as new
    // local notes, then removed under their old GUID.
    void KeepExpungedNote(UINT uid, const std::string& key);
    // The note is kept, with its unsent changes, when it cannot be moved on
    // the service (the relocation of the next issue).
    bool RelocateUnsyncedNote(UINT uid, const quillbox::orbis::Note& note, UINT notebookUid);

    // ---- members, in their order ----
    CQBBase* const m_pBase;
    void* const m_pTaskParam;
    CNoteStoreClient* const m_pNoteStoreClient;
    CSyncState m_syncState;
    CSyncState m_loadedSyncState;
    UINT m_csnMax = 0;
    CUidVector m_sentItemUids;
    UINT m_nWorkspacesLeft = 0;
    CRefCountPtr<CSyncBaseWriterTask> m_pRecoDataWriterTask;
    CRefCountPtr<CSyncBaseWriterTask> m_pSearchTextWriterTask;
    CSyncBaseWriterTaskList m_writerTasks;
    CUidVector m_changedTags;
    CUidVector m_changedSearches;
    CUidVector m_changedWorkspaces;
    CUidVector m_changedNotebooks;
    CUidVector m_changedNotes;
    CUidVector m_changedResources;
    CUidVector m_skippedItemUids;
    CUidVector m_singleSyncNoteUids;
    CGuidSet m_expungedTags;
    CGuidSet m_expungedSearches;
    CGuidSet m_expungedWorkspaces;
    CGuidSet m_expungedNotebooks;
    CGuidSet m_expungedNotes;
    CGuidSet m_expungedResources;
    std::map<UINT, FailedItem> m_failedItems;
    std::map<UINT, UINT> m_sentItemNumbers;
};

}  // namespace qbsync
