#pragma once
// CQBBase: the note database, the item store (CBase) with the rules of notes,
// notebooks, tags, resources, workspaces, groupspaces and the account on top.
//
// Every subsystem that reads or writes notes holds a pointer to one open
// CQBBase. The store knows items, attributes and links only by number; the
// note database gives those numbers meaning through the attribute dictionary
// (AttrDictionary.h): after Open, Aid(AttrDict::X) is the attribute id under
// which attribute X is stored (or the uid of list X), read without a lock.
//
// The typed attribute tables (AttrTable.h) mirror chosen attributes of items
// as SQL columns; the note database opens them, and its commit hooks keep
// them in step with every commit.
//
// Operations come in three forms named alike (see the accessors below): a
// store form that takes a uid (reads under the store's read hold; a writer
// commits a transaction of its own), an in-transaction form whose name ends
// in InTran (works in the caller's CTran and does not commit) and a
// loaded-item form that works on a CItem the caller holds and takes no lock.
// A missing item or attribute gives the empty result (0, false, "") and
// failures leave the thread's last database error (BaseLastError.h).

#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/tables/AttrTableRegistry.h"
#include "qbclient/store/items/Base.h"
#include "qbclient/store/notedb/QBBaseChangeModel.h"
#include "qbclient/store/notedb/DatabaseUseLock.h"
#include "qbclient/store/search/QBFts3.h"
#include "qbclient/store/search/QBTASFts3.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAttr;
class CBootstrapProfiles;
class CBuffer;
class CItem;
class CMemBlock;
class CSQLiteConnectionRef;
class CSQLiteStatement;
class CTran;
class CXMLDocument;

// Open flags of CQBBase::Open (the first two are the store's).
inline constexpr DWORD QBBASE_OPEN_CREATE = 0x1;        // create a missing file
inline constexpr DWORD QBBASE_OPEN_RECREATE = 0x2;      // new store schema; every table re-created
inline constexpr DWORD QBBASE_OPEN_NO_VERSION = 0x4;    // skip the version check and the upgrade

// The database version kept in VERSION of the base item.
inline constexpr UINT QBBASE_VERSION = 2;

// Commit options that opening uses: no new csn, no upload-quota step, no
// legacy full-text feed.
inline constexpr DWORD QBBASE_OPEN_COMMIT_FLAGS = 0x17;

// Commit flags of the note database's own steps before the items are
// written: 0x8 skips the limits check, 0x10 the type-ahead index pass.
inline constexpr DWORD QBBASE_COMMIT_NO_LIMIT_CHECK = 0x8;
inline constexpr DWORD QBBASE_COMMIT_NO_TAS_INDEX = 0x10;
// 0x2 skips the upload-quota accounting, 0x4000 the updates derived from a
// note's content (length, digest, title and details) and the collection of
// notes whose plain text is rebuilt; 0x8000 marks a commit of the sync.
inline constexpr DWORD QBBASE_COMMIT_NO_QUOTA = 0x2;
inline constexpr DWORD QBBASE_COMMIT_NO_CONTENT_UPDATES = 0x4000;
inline constexpr DWORD QBBASE_COMMIT_SYNC = 0x8000;

// The five lists that hold notes, in the order their members are read.
inline constexpr AttrDict kNoteLists[] = {AttrDict::ACTIVE_NOTES, AttrDict::DELETED_NOTES, AttrDict::LINKED_NOTES,
                                          AttrDict::DELETED_LINKED_NOTES, AttrDict::SHARED_NOTES};
// The separator of several texts of one kind in the full-text index.
inline constexpr const char16_t* kFullTextJoin = u" \u03bc\u03bc\u03bc ";

// Options of CQBBase::CopyNote.
inline constexpr UINT COPY_NOTE_KEEP_DATES = 0x1;     // else the copy's dates are its own
inline constexpr UINT COPY_NOTE_TAGS = 0x2;
inline constexpr UINT COPY_NOTE_LINK_ORIGINAL = 0x4;  // ORIGINALNOTE names the source

// The content class of notes of the real-time editor.
inline constexpr const char16_t* RTE_NOTE_CONTENT_CLASS = u"halvora.marlin.rte";

class CQBBase : public CBase {
public:
    // What the database tells the objects that watch it. Delivery copies the
    // registered list and calls each callback outside the list's lock, so a
    // callback may register or unregister callbacks (the change applies when
    // the delivery ends). Every operation does nothing unless overridden.
    class ICallback {
    public:
        // An older database is about to be upgraded inside `tran`; setting
        // *deny refuses the upgrade (a last error set first is kept).
        virtual void OnBaseUpgrade(CTran* tran, bool* deny);
        // The database is about to be reported open; setting *deny refuses.
        virtual void OnBaseOpening(CQBBase* base, bool* deny);
        virtual void OnBaseOpened(CQBBase* base);
        virtual void OnBaseClosing(CQBBase* base);
        virtual void OnBaseQuotaExceeded(CQBBase* base);
        // On the committing thread.
        virtual void OnBaseTranCommitted(CTran* tran, DWORD commitFlags);
        virtual void OnBaseException(CTran* tran, DWORD commitFlags, const char16_t* message, DWORD severity);
        // A named stage of a long operation ("attrIndexCreate", "applyFixups",
        // "notifyBaseOpen"), with a detail text.
        virtual void OnBaseEvent(const char16_t* name, const char16_t* detail);

    protected:
        ~ICallback() = default;
    };

    CQBBase();
    // Does not close (the store's destructor does).
    ~CQBBase() override;

    // ---- opening and closing (QBBaseOpen.cpp) ----

    // Opens the file and prepares the note database in one transaction: the
    // dictionary pass, the version (current opens, newer is refused with
    // BASE_INVALID_SCHEME, older is upgraded), the database GUID, the
    // attribute tables, the repair passes, the resources table, the full-text
    // indexes and the callbacks' notifications. One commit, and only when
    // something changed.
    bool Open(const char16_t* path, DWORD flags);
    // Notifies OnBaseClosing (not after a failed open), then closes the
    // indexes and the store under the write hold. True when not open.
    bool Close();
    // Under the read hold loads the base item into `tran` (creating it with
    // its dictionary GUID when missing) and sets VERSION.
    bool SetBaseVersion(CTran& tran, UINT version);
    void ClearWellKnownUids();
    // Re-creates every attribute table; true only when all succeeded.
    bool RecreateAttrTables();
    // The resources table, dropped and created.
    bool CreateResourcesTable(CSQLiteConnectionRef& connection);

    // ---- the dictionary ----

    // The attribute id of a dictionary entry in this database (0 before Open).
    UINT Aid(AttrDict number) const { return m_dictionaryUids[static_cast<UINT>(number)]; }
    const UINT (&GetDictionaryUids() const)[ATTR_DICTIONARY_SLOTS] { return m_dictionaryUids; }
    UINT GetBaseItemUid() const { return Aid(AttrDict::BASE_ITEM); }
    UINT GetContentAttrUid() const { return Aid(AttrDict::CONTENT); }
    // The base item in the transaction, created with its GUID when the
    // store has none (under the read hold); null when neither works.
    CItem* LoadBaseItem(CTran& tran);

    // ---- the store's commit hooks ----
    // Before the items are written: the clean-up rules, the limits check (a
    // failure refuses the commit with TRAN_LIMIT_CHECK_FAILED, the reason in
    // the transaction's limit code and error text), the type-ahead index
    // pass, then each attribute table's PrepareCommit in table order (their
    // results do not stop the commit); marks the quota sum stale.
    bool BeforeCommit(CTran* transaction, DWORD commitFlags) override;
    // After the items are written: each table's CompleteCommit.
    bool AfterWrites(CTran* transaction, DWORD commitFlags) override;
    // OnBaseTranCommitted to every callback.
    bool AfterCommit(CTran* transaction, DWORD commitFlags) override;
    // Merges what another transaction committed to the base item into this
    // transaction's copy when the two changed different attributes; true
    // (a conflict) for any other item changed by both.
    bool IsSyncConflict(CTran* transaction, CItem* item, CItem* committedItem) override;

    // ---- upkeep at commit (QBBaseCommitUpkeep.cpp) ----
    // SYNC_REQUIRED of a note that lost its last tag and
    // NOTEBOOK_MOVED_FROM_WORKSPACE of a notebook that left its last
    // workspace grow by one. True.
    bool UpdateRemovalCounters(CTran& tran);
    // Created notes, tags and resources of linked or shared notes get the
    // variant of their type (0x101, 0x201, 0x102, 0x104, 0x204).
    void RefineCreatedItemTypes(CTran& tran);
    // FLAGS bit 0x1 of a changed chat thread says whether it has unread
    // messages; a deleted thread that lists messages is active again. True.
    bool ThreadUnreadStep(CTran& tran);
    // A changed note keeps a notebook (else false: INTERNAL_ERROR with a
    // message and OnBaseException, or TRAN_SYNC_ERROR for a sync commit);
    // notes whose content changed get their length, digest and details
    // (unless 0x4000) and secure delete when encrypted; notes whose text
    // changed get their plain text again (unless 0x10).
    bool FixNoteAttributes(CTran& tran, DWORD flags);
    // Inline data of at least the inline limit moves to the resources
    // table, smaller data leaves its row or file; rows of deleted resources
    // go. True.
    bool StoreResourceData(CTran& tran, DWORD flags);
    // Rows and files of deleted materials go; data of changed materials
    // moves to the resources table. True.
    bool CleanUpMaterials(CTran& tran, DWORD flags);
    // The BLOB form of `data` (index 0) into the resources row keyed by the
    // UINT `key` of the item; an empty BLOB drops the row.
    bool MoveInlineDataToResourcesTable(CItem& item, AttrDict key, AttrDict data);
    // Inline data of at least this many bytes goes to the resources table
    // at commit (1024).
    UINT GetInlineDataLimit() const { return m_inlineDataLimit; }
    void SetInlineDataLimit(UINT bytes) { m_inlineDataLimit = bytes; }
    // The files of a material in the Materials folder (any suffix).
    void CollectMaterialFiles(const GUID& guid, std::vector<CString>& paths);
    // After a successful commit: the files of the materials it deleted.
    void DeleteCommittedMaterialFiles();

    // ---- upload quota (QBBaseUploadQuota.cpp) ----
    // QUOTAHITDELTA becomes `amount` (removed for 0 or less); the change of
    // the stored amount.
    LONGLONG SetItemQuotaHitDelta(CItem* item, LONGLONG amount);
    // With `count` the notes (and their resources) count in full, else
    // they count nothing; the total change.
    LONGLONG RecountNotesQuotaInTran(CTran& tran, const std::vector<UINT>& notes, bool count);
    LONGLONG RecountNoteResourcesQuotaInTran(CTran& tran, CItem& note, bool count);
    // The bytes the transaction's changes add to the upload, kept on the
    // changed notes and resources; the total change.
    LONGLONG UpdateQuotaOnCommit(CTran& tran);

    // ---- the full-text feed (QBBaseFullTextFeed.cpp) ----
    // Turns the transaction's changes into texts of the fts index (and, for
    // notes, the type-ahead index).
    void FeedLegacyFullText(CTran& tran, DWORD flags);
    bool InsertLegacyFullText(UINT uid, const CString& text, UINT kind);
    // Every text of one note (title, plain text, the names of its tags, or
    // of its former tags while it is in the trash, its files' names, its
    // application-data keys), chat message (text, attachments' names,
    // thread participants' names) or chat thread (name) written into the
    // index again, its old rows deleted first when asked. The plain text is
    // built for the index and not stored; while a note's texts are gathered
    // the crash report names it. Missing when the item is not one of that
    // type; Failed when a write of the index failed (the other texts are
    // still written).
    enum class FullTextReindex { Written, Missing, Failed };
    FullTextReindex ReindexNoteFullText(UINT uid, bool removeFirst);
    FullTextReindex ReindexMessageFullText(UINT uid, bool removeFirst);
    FullTextReindex ReindexThreadFullText(UINT uid, bool removeFirst);
    CQBFts3& GetFts() { return m_fts; }

    // ---- the checks and passes of a commit (QBBaseCommitChecks.cpp) ----
    // The notes whose text, name, resources or active state changed get a
    // new CONTENT_PLAIN and their type-ahead document; notes killed or no
    // longer active leave the type-ahead index. False when an index write
    // failed (the commit goes on: the reindex repairs the index).
    bool SyncNoteIndexes(CTran& tran);
    // The clean-up rules, in the order the commit runs them: each deletes
    // the new or changed records of the transaction that lost their owner
    // (resources without note, records without workspace, groupspace,
    // notebook, note, thread or message, linked tags without notes) and
    // says whether every deletion worked. DropOldBusinessData deletes the
    // workspaces and linked notebooks of the business the account left
    // when BUSINESS_ID changes.
    bool DeleteOrphanResources(CTran& tran, DWORD flags);
    bool DropOldBusinessData(CTran& tran, DWORD flags);
    bool DeleteOrphanWorkspaceRecords(CTran& tran, DWORD flags);
    bool DeleteOrphanGroupspaceRecords(CTran& tran, DWORD flags);
    bool DeleteOrphanSharedNotebookRecords(CTran& tran, DWORD flags);
    bool DeleteOrphanNoteSharingRecords(CTran& tran, DWORD flags);
    bool DeleteOrphanMessages(CTran& tran, DWORD flags);
    bool DeleteOrphanAttachments(CTran& tran, DWORD flags);
    bool DeleteUnusedLinkedTags(CTran& tran, DWORD flags);
    // The service's limits on the transaction's new and changed items and
    // on the counts of what it created; false with the subject (high 16
    // bits) and validation code in the transaction's limit failure code and
    // a readable message in its error text.
    bool CheckTranLimits(CTran& tran, DWORD flags);
    // The upload quota would be reached by `bytes` more: what was uploaded,
    // what waits and the bytes together; false without a limit.
    bool IsUploadLimitReached(LONGLONG bytes);
    // The bytes waiting for upload (the sum of QUOTAHITDELTA), counted again
    // after a commit.
    LONGLONG GetPendingUploadBytes(bool refresh = false);
    // NOTEBOOK_RESTRICTIONS allows new tags (bit 0x2000 clear), note
    // changes (bit 0x4 clear).
    bool CanCreateTagsIn(const CItem* notebook);
    bool CanUpdateNotesIn(const CItem* notebook);
    CQBTASFts3& GetTasFts() { return m_tasFts; }

    // ---- deleting and the trash (QBBaseDeleting.cpp); `deleted`, when
    // given, receives the uid of every item deleted for good, in order ----
    // Kills the item in the transaction.
    [[nodiscard]] bool DeleteItem(CTran& tran, UINT uid, std::vector<UINT>* deleted);
    // The same, only for an item that can be loaded.
    [[nodiscard]] bool DeleteExistingItem(CTran& tran, UINT uid, std::vector<UINT>* deleted);
    [[nodiscard]] bool DeleteItemNow(UINT uid, std::vector<UINT>* deleted);
    // The number deleted.
    UINT DeleteItems(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted);
    // The notebook first, then its notes (those in the trash too).
    [[nodiscard]] bool DeleteNotebookWithNotesInTran(CTran& tran, UINT notebook, std::vector<UINT>* deleted);
    [[nodiscard]] bool DeleteNotebookWithNotes(UINT notebook);
    // The same for a linked notebook; one of the account's business leaves
    // a business notebook record with its expunge record.
    [[nodiscard]] bool DeleteLinkedNotebook(CTran& tran, UINT notebook, std::vector<UINT>* deleted);
    // To the trash: the note leaves its list for DELETED_NOTES (or
    // DELETED_LINKED_NOTES), its tags become CATEGORYOLD, its notebook
    // NOTEBOOKOLD, DATE_DELETED is now. A note already in the trash, a
    // shared note and a never-synced business note in the trash are deleted
    // for good; a synced note in DELETED_LINKED_NOTES stays (false), and so
    // does a note that cannot leave its list.
    [[nodiscard]] bool TrashNote(CTran& tran, UINT note, std::vector<UINT>* deleted);
    [[nodiscard]] bool TrashNoteNow(UINT note);
    UINT TrashNotes(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted);
    // To DELETED_THREADS, its messages and thread changes deleted for good
    // and its read marks at its last message; a thread in the trash is
    // deleted for good.
    [[nodiscard]] bool TrashThread(CTran& tran, UINT thread, std::vector<UINT>* deleted);
    UINT TrashThreads(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted);
    // Deletes the resource and its alternative resources; its file or row
    // goes once the deletion commits, when nothing names it then.
    [[nodiscard]] bool DeleteResource(CTran& tran, UINT resource, std::vector<UINT>* deleted);
    UINT DeleteResources(CTran& tran, const std::vector<UINT>& uids, std::vector<UINT>* deleted);
    // The resources rows keyed by these item uids (the caller holds the
    // store's write lock and commits).
    bool DeleteResourceRows(const std::vector<UINT>& uids);
    // True when any alternative resource of the note was deleted.
    bool DeleteAltResources(CTran& tran, CItem& note);
    // ---- note copy (QBBaseNoteCopy.cpp) ----
    // A new local note in the notebook (null when its restrictions forbid
    // new notes) with the source's values except links, sharing state and,
    // without COPY_NOTE_KEEP_DATES, its dates; copies of its resources;
    // with COPY_NOTE_TAGS tags of the target's world, found by name or made.
    CItem* CopyNote(CTran& tran, CItem& source, UINT notebook, UINT flags);
    CItem* CopyNoteByUid(CTran& tran, UINT source, UINT notebook, UINT flags);
    void CopyNoteAttributes(CItem& source, CItem& target, bool keepDates);
    // False when the source has no resources.
    bool CopyNoteResources(CTran& tran, CItem& source, CItem& target);
    // Resources without a name or bytes are skipped. True.
    bool CopyResourcesToNote(CTran& tran, CItem& target, const std::vector<UINT>& resources);
    bool CopyNoteTags(CTran& tran, CItem& source, CItem& target);
    // The target's links replaced by the source's, its values by copies of
    // the source's; then the resources are copied. True.
    bool CloneItemInto(CTran& tran, CItem& source, CItem& target);
    static std::unique_ptr<CAttr> CloneAttr(CAttr& value);
    // The note in the target notebook: moved where it may move (within the
    // personal notebooks, between business notebooks that allow changes),
    // else copied, the source then going to the trash unless its notebook
    // forbids changes; null for a shared note or a target that takes no
    // new notes.
    CItem* MoveOrCopyNoteToNotebookInTran(CTran& tran, CItem& note, UINT notebook);

    // ---- links in groups, tags, queues and attribute clean-up
    // (QBBaseTagsAndQueues.cpp); an empty uid list succeeds at once; the
    // forms ending in Now run in a transaction of their own ----
    bool AddLinksToItem(CTran& tran, CItem& item, UINT aid, UINT afl, const std::vector<UINT>& uids);
    bool RemoveLinksFromItem(CTran& tran, CItem& item, UINT aid, UINT afl, const std::vector<UINT>& uids);
    // False when the link holds nothing.
    bool RemoveAllLinks(CTran& tran, UINT uid, UINT aid, UINT afl);
    bool RemoveAllLinksNow(UINT uid, UINT aid, UINT afl);
    bool RemoveAllLinksOfItem(CTran& tran, CItem& item, UINT aid, UINT afl);
    // The new tag's uid, 0 on failure.
    UINT CreateTag(CTran& tran, const char16_t* name);
    // Tag links of assignment kind 0, 1 or 2 (kind 2 overrides kind 1:
    // adding kind 1 drops it where kind 2 holds). False for a note in the
    // trash or shared.
    bool AddTagsToNote(CTran& tran, UINT note, const std::vector<UINT>& tags, UINT kind);
    bool AddTagsToLoadedNote(CTran& tran, CItem& note, const std::vector<UINT>& tags, UINT kind);
    bool AddTagsToNoteNow(UINT note, const std::vector<UINT>& tags, UINT kind);
    bool AddTagToNotes(CTran& tran, UINT tag, const std::vector<UINT>& notes, UINT kind);
    bool AddTagToNotesNow(UINT tag, const std::vector<UINT>& notes, UINT kind);
    bool RemoveTagsFromNote(CTran& tran, UINT note, const std::vector<UINT>& tags, UINT kind);
    bool RemoveTagsFromLoadedNote(CTran& tran, CItem& note, const std::vector<UINT>& tags, UINT kind);
    bool RemoveTagFromNotes(CTran& tran, CItem& tag, const std::vector<UINT>& notes, UINT kind);
    bool RemoveTagFromNotesNow(UINT tag, const std::vector<UINT>& notes, UINT kind);
    // Every CATEGORY and CATEGORYOLD link of the note goes.
    bool UntagNote(CTran& tran, UINT note);
    // The tag is the ancestor or below it; a cycle of parents ends the walk.
    bool IsTagUnder(UINT tag, UINT ancestor);
    bool RemoveResourceFromNote(CTran& tran, UINT note, UINT resource);
    bool RemoveResourceFromLoadedNote(CTran& tran, CItem& note, UINT resource);
    bool RemoveAllResourceLinks(CTran& tran, CItem& note);
    bool RemoveSharedNotebookLinks(CTran& tran, CItem& item, const std::vector<UINT>& uids);
    // The reindex queues: local-only links, committed without a csn and
    // without the commit hooks, so they never count as changes.
    bool QueueForReindex(const std::vector<UINT>& uids);
    bool QueueForTasReindex(const std::vector<UINT>& uids);
    bool DequeueReindex(UINT uid);
    bool DequeueTasReindex(const std::vector<UINT>& uids);
    bool DeleteAttrsOf(CTran& tran, UINT uid, UINT aid);
    bool RemoveLongAttr(CTran& tran, UINT uid, UINT aid, UINT index);
    bool RemoveUIntAttr(CTran& tran, UINT uid, UINT aid, UINT index);
    bool RemoveTextAttrNow(UINT uid, UINT aid, UINT index);
    // True when the attribute was absent.
    bool RemoveAttrWithLinks(CTran& tran, UINT uid, UINT aid, UINT afl);
    bool ClearAppData(CTran& tran, CItem& item);
    bool ClearShortcuts(CTran& tran);
    bool ClearSyncState();
    bool ClearBusinessSyncState();
    // Commits only when something was removed.
    bool ClearSyncErrorInfo(UINT uid);
    // Once per database (LOCAL_FLAGS bit 0x100): the accessible notebooks
    // are forgotten and ABN_LASTTIME is 0. True when it ran.
    bool ResetAccessibleNotebooksOnce(CTran& tran);

    // Runs `work` in a transaction of its own and commits it when it
    // succeeded.
    bool InOwnTran(const std::function<bool(CTran&)>& work, DWORD commitFlags = 0);

    // ---- callbacks ----
    // False when already registered.
    bool AddCallback(ICallback* callback);
    // False when not registered. After it returns the callback is not called
    // again, and a call another thread was making to it has ended, unless
    // the remover holds the store's lock (the call may be waiting for it)
    // or the call outlasts a few seconds (it may be waiting for the remover).
    bool RemoveCallback(ICallback* callback);
    // Carries out the additions and removals made during deliveries, once no
    // delivery runs.
    void ApplyPendingCallbacks();
    // The callback was removed while a delivery runs (it is skipped for the
    // rest of it).
    bool IsRemovedListener(ICallback* callback);
    // OnBaseEvent to every callback.
    void OnBaseEvent(const char16_t* name, const char16_t* detail);
    void FireBaseException(CTran* tran, DWORD commitFlags, const char16_t* message, DWORD severity);

    // ---- the attribute tables ----
    CAttrTableRegistry& GetAttrTables() { return m_attrTables; }

    // ---- the change notifications' questions (BaseHooks.h) ----
    IBaseChangeModel& GetChangeModel() { return m_changeModel; }

    // ---- small accessors ----
    CString GetResourceMime(UINT uid);
    CString GetNoteContentClass(UINT uid);
    // The note's SOURCE text (the application that made it); empty when missing.
    CString GetNoteSource(UINT uid);
    // The same two of a note loaded in a transaction.
    CString GetItemContentClass(const CItem* note) const;
    CString GetItemSource(const CItem* note) const;
    // In ACTIVE_NOTES, DELETED_NOTES, LINKED_NOTES, DELETED_LINKED_NOTES or
    // SHARED_NOTES.
    bool IsNote(UINT uid);
    // The item's name (TEXT, attribute id 0, index 0).
    CString GetItemLabel(UINT uid);

    // ---- list membership and link reads ----
    // The item holds the back link (list, 0xA0) to the list item.
    bool IsInList(UINT uid, UINT listAid);
    // The list's members (the list item's own link, 0x50), appended.
    bool GetForwardLinks(std::vector<UINT>& uids, UINT uid, UINT aid);
    // The members of the five note lists, sorted ascending (a note in two
    // lists twice); true when any.
    bool GetAllNoteUids(std::vector<UINT>& uids);
    bool GetAllNoteUidsInTran(CTran& tran, std::vector<UINT>& uids);
    UINT GetForwardLinkCount(UINT uid, UINT aid);
    // First target and number of targets of a stored link, the kind bits
    // MULTI and REVMULTI ignored on both sides.
    UINT GetFirstLink(UINT uid, UINT aid, UINT afl);
    // (The store's own GetLinkCount matches the flags exactly.)
    UINT GetLinkCount(UINT uid, UINT aid, UINT afl);

    // ---- typed accessors: store reads ----
    bool GetBool(UINT uid, UINT aid, UINT index = 0);
    UINT GetUInt(UINT uid, UINT aid, UINT index = 0);
    UINT GetUIntAttrOrDefault(UINT uid, UINT aid, UINT defaultValue, UINT index = 0);
    LONGLONG GetLong(UINT uid, UINT aid, UINT index = 0);
    double GetDate(UINT uid, UINT aid, UINT index = 0);
    bool GetGuid(UINT uid, UINT aid, GUID& guid, UINT index = 0);
    CString GetText(UINT uid, UINT aid, UINT index = 0);
    double GetTextAsDouble(UINT uid, UINT aid, UINT index = 0);
    bool GetBlob(UINT uid, UINT aid, CBuffer& data);
    // A flag word: LOCAL_FLAGS carries the local-only bit; 0 unless exactly
    // 4 bytes are stored.
    UINT GetFlags(UINT uid, UINT aid, UINT index = 0);
    // The name; with `fallback` an empty or missing name reads as the uid.
    bool GetItemName(UINT uid, CString& name, bool fallback);
    CString GetItemNameString(UINT uid, bool fallback);

    // ---- typed accessors: in the caller's transaction ----
    UINT GetUIntInTran(CTran& tran, UINT uid, UINT aid, UINT index = 0);
    UINT GetUIntInTranOrDefault(CTran& tran, UINT uid, UINT aid, UINT defaultValue, UINT index = 0);
    LONGLONG GetLongInTran(CTran& tran, UINT uid, UINT aid, UINT index = 0);
    double GetDateInTran(CTran& tran, UINT uid, UINT aid, UINT index = 0);
    bool GetGuidInTran(CTran& tran, UINT uid, UINT aid, GUID& guid, UINT index = 0);
    CString GetTextInTran(CTran& tran, UINT uid, UINT aid, UINT index = 0);
    bool GetBlobInTran(CTran& tran, UINT uid, UINT aid, CBuffer& data);
    UINT GetItemUIntValueInTran(CTran& tran, UINT uid, UINT aid, UINT index = 0);
    bool GetItemNameInTran(CTran& tran, UINT uid, CString& name, bool fallback);
    CString GetItemAttrText(CTran& tran, UINT uid, bool fallback);

    // ---- typed accessors: loaded items ----
    UINT GetItemUIntAttrOrDefault(const CItem* item, UINT aid, UINT defaultValue, UINT index = 0);
    UINT GetItemUIntValue(const CItem* item, UINT aid, UINT index = 0);
    bool GetLoadedItemName(const CItem* item, CString& name, bool fallback);
    CString GetLoadedItemNameString(const CItem* item, bool fallback);

    // ---- typed setters: own transaction ----
    bool SetBool(UINT uid, UINT aid, bool value, UINT index = 0);
    bool SetUInt(UINT uid, UINT aid, UINT value, UINT index = 0);
    bool SetLong(UINT uid, UINT aid, LONGLONG value, UINT index = 0);
    bool SetDate(UINT uid, UINT aid, double value, UINT index = 0);
    bool SetGuid(UINT uid, UINT aid, const GUID& value, UINT index = 0);
    bool SetBlob(UINT uid, UINT aid, const void* data, UINT size, UINT index = 0);
    // The text must not be null.
    bool SetText(UINT uid, UINT aid, const char16_t* text, UINT index = 0);
    // A null text is stored as "".
    bool SetTextOrEmpty(UINT uid, UINT aid, const char16_t* text, UINT index = 0);
    // Commits only when the flag word changed.
    bool SetFlagsValue(UINT uid, UINT aid, UINT value, UINT index = 0);
    // (old & ~clear) | set; commits only when the word changed.
    bool ModifyFlags(UINT uid, UINT aid, UINT clear, UINT set, UINT index = 0);

    // ---- typed setters: caller's transaction ----
    bool SetBoolInTran(CTran& tran, UINT uid, UINT aid, bool value, UINT index = 0);
    bool SetUIntInTran(CTran& tran, UINT uid, UINT aid, UINT value, UINT index = 0);
    bool SetLongInTran(CTran& tran, UINT uid, UINT aid, LONGLONG value, UINT index = 0);
    bool SetDateInTran(CTran& tran, UINT uid, UINT aid, double value, UINT index = 0);
    bool SetGuidInTran(CTran& tran, UINT uid, UINT aid, const GUID& value, UINT index = 0);
    bool SetBlobInTran(CTran& tran, UINT uid, UINT aid, const void* data, UINT size, UINT index = 0);
    bool SetTextInTranDirect(CTran& tran, UINT uid, UINT aid, const char16_t* text, UINT index = 0);
    bool SetTextInTran(CTran& tran, UINT uid, UINT aid, const char16_t* text, UINT index = 0);
    bool SetFlagsValueInTran(CTran& tran, UINT uid, UINT aid, UINT value, UINT index = 0);
    bool ModifyFlagsInTran(CTran& tran, UINT uid, UINT aid, UINT clear, UINT set, UINT index = 0);

    // ---- typed setters: loaded items ----
    bool SetItemGuidAttr(CItem* item, UINT aid, const GUID& value, UINT index = 0);
    bool SetItemBlobAttr(CItem* item, UINT aid, const void* data, UINT size, UINT index = 0);
    bool SetItemText(CItem* item, UINT aid, const char16_t* text, UINT index = 0);
    // Writes only a changed word; false when nothing was written.
    bool SetItemFlagsValue(CItem* item, UINT aid, UINT value, UINT index = 0);
    bool ModifyItemFlags(CItem* item, UINT aid, UINT clear, UINT set, UINT index = 0);

    // ---- compound setters (QBBaseCompoundSetters.cpp) ----
    // The BLOB (index 0) becomes `data` and the DATE of the same attribute
    // id (index 0) the current UTC date: a cached value and when it was
    // stored. The own-transaction form commits without a new csn.
    bool SetBlobWithDate(UINT uid, UINT aid, const CBuffer& data);
    bool SetBlobWithDateInTran(CTran& tran, UINT uid, UINT aid, const CBuffer& data);
    // The link (aid, linkFlags) names exactly `uids` afterwards, targets
    // added and removed with their reciprocal links.
    bool SetLinks(UINT uid, UINT aid, UINT linkFlags, const std::vector<UINT>& uids);
    bool SetLinksInTran(CTran& tran, UINT uid, UINT aid, UINT linkFlags, const std::vector<UINT>& uids);
    bool SetLinksOfItemInTran(CTran& tran, CItem* item, UINT aid, UINT linkFlags, const std::vector<UINT>& uids);

    // ---- members bound to one attribute (QBBaseFixedAttrs.cpp); all of
    // index 0, 0 (false, empty) when missing, short or not loadable ----
    // FLAGS of the base item (loaded, or created, in `tran`).
    void SetBaseFlags(CTran& tran, UINT value);
    // FLAGS of a loaded notebook: the kind bits 0x2, 0x4 and 0x8 become `bits`.
    bool SetNotebookTypeFlags(CItem* notebook, UINT bits);
    // CONTENT_MD5_AT_LAST_SYNC of a loaded note: the 16 bytes of `digest`.
    bool SetContentMd5AtLastSync(CItem* note, const BYTE* digest);
    // MATERIALLASTUPDATETIME of the base item.
    bool SetMaterialLastUpdateTime(double date);
    double GetMaterialLastUpdateTime();
    UINT GetMaterialStatus(UINT material);
    UINT GetGroupspaceBusinessId(UINT groupspace);
    UINT GetGroupspaceUserIdInTran(CTran& tran, UINT groupspace);
    UINT GetLinkedNotebookBusinessId(UINT notebook);
    UINT GetLinkedNotebookBusinessIdInTran(CTran& tran, UINT notebook);
    UINT GetItemNotebookRestrictions(const CItem* notebook) const;
    // The raw SYNC_STATE record; false when there is none.
    bool GetSyncStateData(UINT uid, CBuffer& data);
    // CONTACT_ID; true when it is there and not empty.
    bool HasContactId(UINT uid, CString& contactId);
    // TITLE_QUALITY when it is 1 to 4, else 0.
    UINT GetStoredTitleQuality(UINT note);
    UINT GetTitleQuality(const CItem* note) const;

    // ---- change state (ChangeState.cpp) ----
    // The item has an attribute change that sync has not sent.
    bool HasUnsyncedChanges(UINT uid);
    // A syncable note with unsent changes of its own or of a resource.
    bool IsNoteModified(UINT uid);
    // Anything of the account waits to be sent.
    bool HasLocalChangesToSync();
    // Every stored USN becomes 0 without counting as a local change.
    bool ResetUsns();
    // With `keepLocalDeletions` the records of deletions made here that sync
    // has not sent yet (csn above 0) stay.
    bool ClearExpungedItems(bool keepLocalDeletions = false);
    // The attribute changed in this transaction (new, modified or removed).
    bool HasOrHadAttr(const CItem* item, UINT aid);
    // The UTF-8 byte count of a CONTENT value; false when it holds nothing.
    static bool GetContentLength(CAttr* content, UINT& length);
    // The real-time editor's notes keep their content elsewhere.
    bool IsRteNote(UINT uid);
    // The note may be synchronised: not kept local by LOCAL_FLAGS and not
    // in a local notebook.
    bool IsSyncableNote(UINT uid);
    // FLAGS & 0xE of a notebook (0x2 local, 0x4 and 0x8 other kinds).
    UINT GetNotebookTypeFlags(UINT uid);
    // The note's notebook (NOTEBOOKOLD for a note in the trash); 0 when none.
    UINT GetNoteNotebook(UINT uid);
    UINT GetResourceNote(UINT uid);

    // ---- item creation (QBBaseItemCreation.cpp) ----
    // Each works in the caller's transaction and returns the new item, or
    // null after undoing its own steps (the last error says why). A null
    // GUID makes a local item the service does not know yet.
    CItem* CreateItem(CTran& tran, const char16_t* name, UINT type, const GUID* guid = nullptr);
    CItem* CreateTagItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateNotebookItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateResourceItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateSavedSearchItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateShortcutStackItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateUserItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateExtUserItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateWorkspaceItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateWorkspaceInvitationItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateWorkspaceMembershipItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateDiscoverableWorkspaceItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateMaterialItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateGroupspaceItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateGroupspaceMembershipItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateMessageItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateAttachmentItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateIdentityItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateContactItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    CItem* CreateThreadChangeItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    // List kind 0 ACTIVE_NOTES, 1 DELETED_NOTES, 2 LINKED_NOTES,
    // 3 DELETED_LINKED_NOTES, 4 SHARED_NOTES; any other kind creates nothing.
    CItem* CreateNote(CTran& tran, const char16_t* title, const GUID* guid, UINT listKind);
    // `deleted` 0 ACTIVE_THREADS, 1 DELETED_THREADS; other values create nothing.
    CItem* CreateThreadItem(CTran& tran, const char16_t* name, const GUID* guid, UINT deleted);
    CItem* CreateLinkedNotebookItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    // Null for an account without a business.
    CItem* CreateBusinessNotebookItem(CTran& tran, const char16_t* name, const GUID* guid = nullptr);
    // Tied to the linked notebook unless it is 0 or a business notebook.
    CItem* CreateLinkedTagItem(CTran& tran, const char16_t* name, UINT linkedNotebook, const GUID* guid = nullptr);
    CItem* CreateNoteSharedNoteItem(CTran& tran, UINT note);
    CItem* CreateSharedNotebookItem(CTran& tran, UINT notebook);
    // A resource of the note holding a copy of the data (none for null data
    // or size 0), its size and, with data, its digest; an empty name takes
    // the digest's text.
    CItem* CreateResource(CTran& tran, CItem* note, const char16_t* name, const void* data, UINT size,
                          const GUID* guid = nullptr);
    CItem* CreateResourceForNote(CTran& tran, UINT note, const char16_t* name, const void* data, UINT size,
                                 const GUID* guid = nullptr);
    // As CreateResource without the name fallback, linked by ALT_RESOURCE.
    CItem* CreateAltResource(CTran& tran, CItem* note, const char16_t* name, const void* data, UINT size,
                             const GUID* guid = nullptr);
    // Own transaction; the new uid, 0 on failure.
    UINT CreateShortcutStack(const char16_t* name);
    // Own transaction: an equal recent search is refreshed, else a new one
    // is added and the list trimmed to the 100 newest; the uid, 0 on failure.
    UINT AddRecentSearch(const char16_t* query);
    // Keeps the `maxCount` newest members of RECENT_SEARCHES by DATE_CREATED
    // and kills the others in the transaction; false when there are no more
    // than `maxCount`.
    bool TrimRecentSearchesInTran(CTran& tran, UINT maxCount);

    // ---- note and resource sizes (QBBaseSizes.cpp) ----
    // The content's byte length (CONTENT_LENGTH when the note has no CONTENT
    // at all) plus the data sizes of the note's resources; 0 without content.
    virtual UINT GetNoteSize(UINT note);
    UINT GetNoteSizeInTran(CTran& tran, UINT note);
    UINT GetNoteContentSize(UINT note);
    UINT GetNoteContentSizeInTran(CTran& tran, UINT note);
    // RESOURCE_DATA_SIZE, else the size of the data RESOURCE_DATA designates
    // (inline, a resources row or a file); false when neither gives one.
    bool QueryResourceDataSize(UINT resource, UINT& size);
    UINT GetStoredResourceDataSize(UINT resource);
    bool GetResourceDataSize(const CItem& resource, UINT& size);
    bool GetResourceDataSizeOfAttr(CAttr& resourceData, UINT& size);
    // The sum of the data sizes of the note's resources (0 for each unknown).
    UINT GetNoteResourcesSize(UINT note);

    // ---- resource data: the resources table, the attachments folder and
    // the three forms of RESOURCE_DATA (QBBaseResourceData.cpp,
    // QBBaseResourceFiles.cpp) ----
    // A relative path of the TEXT form is used only in the shape the writer
    // gives it, "<note uid>\<32 lower-case hex digits><extension>" (the
    // extension a dot and at most 16 characters, none a separator, dot or
    // control character); any other text counts as no data, so a foreign
    // database never reads or deletes outside its attachments folder.
    static bool IsResourceRelativePath(const CString& relativePath);
    // The attachments folder (the database's path with ".attachments"), a
    // separator and the relative path; false for a path of another shape.
    bool GetResourceFilePath(CString& out, const CString& relativePath) const;
    // The caller holds the store's lock.
    bool ReadResourceRow(LONGLONG rowid, CBuffer& out);
    bool GetResourceRowSize(LONGLONG rowid, UINT& size);
    // Regular files below 2 GiB only.
    bool ReadResourceFile(const CString& relativePath, CBuffer& out);
    bool GetResourceFileSize(const CString& relativePath, ULONGLONG& size);
    bool GetResourceData(UINT resource, CBuffer& out);
    bool GetItemResourceData(const CItem& resource, CBuffer& out);
    bool GetResourceDataToMapping(UINT resource, CMemBlock& out);
    bool IsResourceDataAvailable(UINT resource);
    bool IsItemResourceDataAvailable(const CItem& resource);
    bool AnyNoteHasPartialSyncResource(const std::vector<UINT>& notes);
    bool NoteHasPartialSyncResource(UINT note);
    // RESOURCE_DATA_MD5 when exactly 16 bytes.
    bool GetResourceMd5(UINT resource, BYTE digest[16]);
    bool GetItemResourceMd5(const CItem& resource, BYTE digest[16]);
    bool IsResourceMd5(UINT resource, const BYTE digest[16]);
    bool IsItemResourceMd5(const CItem& resource, const BYTE digest[16]);
    // RESOURCE_DATA_TYPE present and not empty.
    bool QueryResourceMime(UINT resource, CString& mime);
    // RESOURCE_DATA_TYPE present (the text may be empty).
    bool GetItemResourceMime(const CItem& resource, CString& mime);
    bool GetItemFileName(CString& out, const CItem& item);
    // FILE_NAME's extension, else the MIME type's, else "".
    CString GetResourceFileExtension(const CItem& resource);
    // The note of a loaded resource (RESOURCE, 0xA0).
    UINT GetFirstLinkOfItem(const CItem& resource);
    // Rows keyed by an item's own uid and the item's "_RES" and "_THUMB"
    // files.
    bool ReadResourcesRowByUid(UINT uid, CBuffer& out);
    bool GetItemFileOrRowData(UINT uid, CBuffer& out);
    bool GetItemDataToMapping(UINT uid, CMemBlock& out);
    bool GetItemThumbnailToMapping(UINT uid, CMemBlock& out);
    bool OpenItemDataStream(UINT uid, IStream** out);
    bool OpenItemThumbnailStream(UINT uid, IStream** out);
    // The item's data or thumbnail file: the database's path without its
    // extension, "Materials", then the GUID in lower case without braces,
    // "_" and the suffix; false for an item without a GUID.
    bool GetMaterialFilePath(UINT uid, const char16_t* suffix, CString& out);
    bool GetMaterialFilePathByGuid(const GUID& guid, const char16_t* suffix, CString& out) const;
    bool GetMaterialDataPath(UINT uid, CString& out);
    bool GetMaterialThumbnailPath(UINT uid, CString& out);
    // Writes in the caller's transaction (the caller holds the lock).
    // Inserts with rowid 0 (which then receives the new row's id), else
    // updates that row.
    bool WriteResourcesRow(UINT rowUid, const void* data, UINT size, LONGLONG& rowid);
    bool SetResourceDataInline(CItem& resource, const void* data, UINT size);
    // Writes the bytes as the file "<note>\<md5><ext>" (beside the target,
    // then renamed), sets size and digest and puts the new path in
    // `relativePath`; the caller sets RESOURCE_DATA to it. A file the old
    // path named is removed once the transaction holding the item commits,
    // when no resource names it then.
    bool WriteResourceDataFile(CItem& resource, CMemBlock& data, CString& relativePath);
    bool WriteResourceFileInTran(CTran& tran, UINT resource, CMemBlock& data);
    // The bytes become the resource's file (the sync download's form for
    // large data): RESOURCE_DATA names the new file and the inline value or
    // resources row that held the data goes; a file or row no longer named
    // is removed once the transaction commits.
    bool WriteResourceDataToFile(CItem& resource, CMemBlock& data);
    // Drops RESOURCE_DATA and RESOURCE_DATA_MD5; the row or file that held
    // the data goes once the transaction commits, when nothing names it.
    bool RemoveResourceData(CItem& resource);
    bool DeleteResourceRow(CAttr& longForm);
    // Deletes the file now, and its note's folder when that is empty.
    bool DeleteResourceFile(const CString& relativePath);
    // For a file that a change of the loaded resource stops naming: it is
    // deleted once the transaction holding the resource commits, and only
    // when no resource names it then and no open transaction has written
    // it since.
    void RemoveResourceFileAfterCommit(const CItem& resource, const CString& relativePath);

    // ---- names, business and list reads of the attribute tables
    // (QBBaseNoteReads.cpp) ----
    // The names of the note's tags (CATEGORYOLD for a note in the trash),
    // empty names left out, in natural order, joined by `separator`; true
    // when the text is not empty (`text` is left alone when there are none).
    bool GetNoteCategoriesText(UINT note, CString& text, const char16_t* separator);
    bool GetNoteCategoriesTextInTran(CTran& tran, UINT note, CString& text, const char16_t* separator);
    // The notebook is in LINKED_NOTEBOOKS and carries the account's business id.
    bool IsBusinessNotebook(UINT notebook);
    bool IsBusinessNotebookInTran(CTran& tran, UINT notebook);
    CString GetNotebookStack(const CItem* item);
    double GetNotebookLastChosenDate(const CItem* item);
    bool GetBusinessNotebookOwner(const CItem* item, CString& owner);
    bool GetLinkedNotebookUsername(const CItem* item, CString& name);
    bool IsOfflineNotebook(const CItem* item);
    bool IsWorkspaceBackingNotebook(const CItem* item);
    bool IsGroupspaceBackingNotebook(const CItem* item);
    CString GetLoadedItemName(const CItem* item);
    CString GetLoadedUserEmail(const CItem* item);
    CString GetLoadedUserFullName(const CItem* item);
    CString GetUserBusinessTitle(const CItem* item);
    CString GetUserShardId(const CItem* item);
    double GetUserImageUpdated(const CItem* item);
    UINT GetUserNotebooksCount(const CItem* item);
    CString GetLoadedSourceUrl(const CItem* item);
    CString GetLoadedItemMime(const CItem* item);
    bool IsAttachmentResource(const CItem* item);
    CString GetResourceCameraMake(const CItem* item);
    CString GetResourceCameraModel(const CItem* item);
    CString GetResourceRecoType(const CItem* item);
    UINT GetResourceWidth(const CItem* item);
    UINT GetResourceHeight(const CItem* item);
    UINT GetResourceDuration(const CItem* item);
    UINT GetResourceIsDeleted(const CItem* item);
    double GetResourceTimestamp(const CItem* item);
    bool HasResourceSearchText(const CItem* item);
    bool IsResourcePartialSync(const CItem* item);

    // ---- list membership and classification (QBBaseLists.cpp) ----
    bool IsLinkedNote(UINT uid);
    bool IsDeletedLinkedNote(UINT uid);
    bool IsSharedNote(UINT uid);
    bool IsResource(UINT uid);
    bool IsDiscoverableGroupspace(UINT uid);
    bool IsDiscoverableWorkspace(UINT uid);
    bool ItemIsActiveNote(const CItem* item);
    bool ItemIsDeletedNote(const CItem* item);
    bool ItemIsDeletedLinkedNote(const CItem* item);
    bool ItemIsLinkedNote(const CItem* item);
    bool ItemIsSharedNote(const CItem* item);
    bool ItemIsLinkedNotebook(const CItem* item);
    bool ItemIsNotebook(const CItem* item);
    bool IsSharedNoteInTran(CTran& tran, UINT uid);
    // Note list kinds 2, 3 and 4: notes outside the account's own notebooks.
    static bool IsForeignNoteKind(UINT listKind);
    bool IsLinkedNoteResourceInTran(CTran& tran, const CItem& resource);
    bool IsSharedNoteResourceInTran(CTran& tran, const CItem& resource);
    // A member of NOTEBOOKS or LINKED_NOTEBOOKS, or a business notebook.
    bool IsNotebook(UINT uid);
    bool IsLinkedNotebookInTran(CTran& tran, UINT notebook);
    // BUSINESS_ID of the base item at index 0, else at index 1.
    UINT GetBusinessId();
    UINT GetAccountUserId();
    UINT GetAccountUserIdInTran(CTran& tran);
    bool IsBusinessNote(UINT note);
    bool IsBusinessNoteInTran(CTran& tran, UINT note);
    bool IsDeletedBusinessNote(UINT note);
    bool IsBusinessWorkspace(UINT workspace);
    bool IsBusinessGroupspace(UINT groupspace);
    UINT GetWorkspaceBusinessId(UINT workspace);
    bool IsBusinessTag(UINT tag);
    bool IsNonBusinessTag(UINT tag);
    bool IsNonBusinessNotebook(UINT notebook);
    bool IsNonBusinessNote(UINT note);
    bool IsLinkedNotebookTag(UINT tag);
    bool IsTagOfLinkedNotebook(UINT tag, UINT notebook);
    bool IsLinkedNotebookTagInTran(CTran& tran, UINT tag);
    bool IsOrphanLinkedTagInTran(CTran& tran, UINT tag);
    bool IsNoteInJoinedGroupspace(UINT note);
    bool IsNoteInOthersGroupspace(UINT note);
    bool IsNoteInOthersGroupspaceInTran(CTran& tran, const CItem& note);
    bool IsNotebookInOthersGroupspace(UINT notebook);
    UINT GetItemNotebookTypeFlags(const CItem* notebook);
    UINT GetNotebookTypeFlagsInTran(CTran& tran, UINT notebook);
    bool IsReadOnlyNotebook(UINT notebook);
    bool IsSyncableNoteInTran(CTran& tran, const CItem& note);

    // ---- links and item relations (QBBaseLinks.cpp); vectors are
    // appended to, and a vector result is true when the vector is not
    // empty afterwards ----
    bool GetLinksInTran(CTran& tran, UINT uid, UINT aid, UINT afl, std::vector<UINT>& uids);
    bool GetForwardLinksInTran(CTran& tran, std::vector<UINT>& uids, UINT uid, UINT aid);
    bool GetListMembersInTran(CTran& tran, std::vector<UINT>& uids, UINT list);
    UINT GetFirstLinkInTran(CTran& tran, UINT uid, UINT aid, UINT afl);
    UINT GetLinkCountInTran(CTran& tran, UINT uid, UINT aid, UINT afl);
    UINT GetListMemberCountInTran(CTran& tran, UINT list);
    UINT GetOwningNotebook(UINT uid);
    UINT GetOwningNotebookInTran(CTran& tran, UINT uid);
    UINT GetItemNoteNotebook(const CItem* note);
    UINT GetNoteNotebookInTran(CTran& tran, UINT note);
    bool GetNoteNotebookName(UINT note, CString& name);
    bool GetNoteNotebookNameInTran(CTran& tran, UINT note, CString& name);
    UINT GetNotebookGroupspace(UINT notebook, bool includeDiscoverable);
    UINT GetItemNotebookGroupspace(const CItem* notebook, bool includeDiscoverable);
    UINT GetNotebookGroupspaceInTran(CTran& tran, UINT notebook, bool includeDiscoverable);
    void GetNotebookGroupspaceName(CString& name, UINT notebook, bool includeDiscoverable);
    void GetNotebookGroupspaceNameInTran(CString& name, CTran& tran, UINT notebook, bool includeDiscoverable);
    bool GetGroupspaceNotes(UINT groupspace, std::vector<UINT>& notes);
    UINT GetGroupspacesBackingNotebook();
    UINT GetGroupspacesBackingBusinessNotebook();
    UINT GetGroupspacesBackingNotebookInTran(CTran& tran);
    UINT GetGroupspacesBackingLinkedNotebookInTran(CTran& tran);
    bool IsLastModeBusiness();
    UINT GetLastNote(UINT mode);
    UINT GetLastNotebook(UINT mode);
    bool GetNotebookNotesAndResources(UINT notebook, std::vector<UINT>& uids);
    bool GetNoteResources(UINT note, std::vector<UINT>& resources);
    bool GetNoteResourcesInTran(CTran& tran, UINT note, std::vector<UINT>& resources);
    UINT FindNoteResourceByName(UINT note, const char16_t* name);
    CItem* FindNoteResourceByNameInTran(CTran& tran, const CItem& note, const char16_t* name);
    bool GetPartialSyncResources(UINT note, std::vector<UINT>& resources);
    UINT GetNoteSharedNote(UINT note);
    UINT GetItemNoteSharedNote(const CItem* note);
    bool GetNoteShardAndUser(UINT note, CString& shard, UINT& userId);
    bool GetNoteShardAndUserInTran(CTran& tran, UINT note, CString& shard, UINT& userId);
    bool GetNoteCategories(UINT note, std::vector<UINT>& tags, UINT index);
    bool GetItemNoteCategories(const CItem* note, std::vector<UINT>& tags, UINT index);
    bool GetNoteCategoryNamesInTran(CTran& tran, UINT note, std::vector<CString>& names);
    bool GetMessageAttachments(UINT message, std::vector<UINT>& attachments);
    bool GetItemMessageAttachments(const CItem* message, std::vector<UINT>& attachments);
    UINT GetMessageAttachmentCount(UINT message);
    UINT GetItemMessageAttachmentCount(const CItem* message);
    LONGLONG GetMessageThreadId(UINT message);
    LONGLONG GetMessageThreadIdInTran(CTran& tran, UINT message);
    bool GetMessageThreadParticipantNames(CTran& tran, const CItem& message, std::vector<CString>& names);
    void GetMessageThreadParticipantsText(CString& text, CTran& tran, const CItem& message);
    // Names in the name comparison's order (a stable sort), joined.
    static CString JoinNames(std::vector<CString> names, const char16_t* separator);

    // ---- lookups by name and of the account (QBBaseLookups.cpp) ----
    UINT FindTagByName(const char16_t* name);
    UINT FindTagByNameInTran(CTran& tran, const char16_t* name);
    // A tag of a linked notebook (the business's tags for a business one).
    UINT FindNotebookTagByNameInTran(CTran& tran, UINT notebook, const char16_t* name);
    bool GetBusinessLinkedNotebooks(std::vector<UINT>& notebooks);
    bool GetNotebookShardAndUser(UINT notebook, CString& shard, UINT& userId);
    bool GetNotebookShardAndUserInTran(CTran& tran, UINT notebook, CString& shard, UINT& userId);

    // ---- note content, lists and moves (QBBaseNoteContent.cpp,
    // QBBaseNoteMoves.cpp) ----
    bool SetNoteContent(CItem* note, const char16_t* qbml);
    bool SetNoteContentUtf8(CItem* note, const char* qbml);
    bool SetNoteContentByUid(UINT note, const char16_t* qbml);
    bool SetNoteContentInTran(CTran& tran, UINT note, const char16_t* qbml);
    bool RefreshContentLength(CItem* note);
    bool RefreshContentMd5(CItem* note);
    // Kind 1 ACTIVE_NOTES ... 5 SHARED_NOTES.
    bool SetNoteListInTran(CTran& tran, CItem* note, UINT listKind);
    // Error codes of the move (written to `error` when given).
    enum MoveNoteError : UINT {
        moveNotInNoteList = 1,
        moveTargetNotLoaded = 2,
        moveToLinkedFailed = 3,
        moveToDeletedLinkedFailed = 4,
        moveAddLinkedFailed = 5,
        moveToActiveFailed = 6,
        moveToDeletedFailed = 7,
        moveAddActiveFailed = 8,
        moveTargetNotNotebook = 9,
        moveSetNotebookFailed = 10,
        moveRemoveNotebookFailed = 11,
        moveLinksInconsistent = 12,
    };
    bool MoveNoteToNotebook(CTran& tran, CItem* note, UINT notebook, UINT* error);
    bool MoveNoteToNotebookByUid(UINT note, UINT notebook);
    bool MoveNoteToNotebookInTran(CTran& tran, UINT note, UINT notebook);
    // Options bit 1 drops the old tags, bit 2 the old notebook.
    bool RestoreNoteInTran(CTran& tran, CItem* note, UINT options);
    bool RestoreNoteByUidInTran(CTran& tran, UINT note, UINT options);
    bool SetNoteTagsInTran(CTran& tran, CItem* note, const std::vector<UINT>& tags, UINT index);
    bool SetNoteTags(UINT note, const std::vector<UINT>& tags, UINT index);
    bool SetTagNotes(UINT tag, const std::vector<UINT>& notes, UINT index);
    bool SetItemTitleQuality(CItem* note, UINT quality);
    bool SetTitleQuality(UINT note, UINT quality);
    bool SetTitleQualityInTran(CTran& tran, UINT note, UINT quality);
    bool SetItemGeoLocation(CItem* item, double latitude, double longitude, double altitude);
    bool SetGeoLocation(UINT uid, double latitude, double longitude, double altitude);
    bool SetNoteReminder(UINT note, double order, double due, double done);
    bool TouchNoteInTran(CTran& tran, CItem* note);
    bool TouchNoteAt(CTran& tran, CItem* note, double date);
    bool SetItemRecoData(CItem* item, const std::string& data, UINT index);
    bool SetItemSearchText(CItem* item, const char16_t* text, UINT index);
    bool SetItemSearchTextUtf8(CItem* item, const std::string& text, UINT index);

    // ---- sorting by a column of the attribute tables (QBBaseSorting.cpp);
    // true for fewer than two uids or when rows came back (the vector then
    // holds them in order; uids without a row drop out), false for a kind
    // the sort does not know or when no row came (the vector is kept) ----
    bool SortNotes(std::vector<UINT>& uids, int kind, bool descending);
    bool SortMaterials(std::vector<UINT>& uids, int kind, bool descending);
    bool SortThreads(std::vector<UINT>& uids, int kind, bool descending);
    // has_todo of a note's FLAGS: 1 for an open to-do (0x200) plus 2 for a
    // checked one (0x100).
    static UINT TodoStateFromFlags(UINT flags);
    // ---- note content readers (QBBaseNoteContent.cpp) ----
    // The index of the note's CONTENT (1, or 4 for ink); -1 when none.
    int GetNoteContentType(UINT note);
    void GetNoteContent(CString& out, UINT note);
    bool GetNoteContentText(UINT note, CString& out);
    bool GetNoteContentUtf8(UINT note, std::string& out);
    void GetItemNoteContent(CString& out, const CItem* note);
    bool GetItemNoteContentText(const CItem* note, CString& out);
    bool GetNoteContentTextInTran(CTran& tran, UINT note, CString& out);
    bool GetNoteLocation(UINT note, double& latitude, double& longitude, double& altitude);

    // ---- content digests and ink content (QBBaseDigests.cpp) ----
    bool IsNoteContentMd5(UINT note, const BYTE digest[16]);
    bool IsItemContentMd5(const CItem& note, const BYTE digest[16]);
    bool IsContentMd5AtLastSync(UINT note, const BYTE digest[16]);
    bool IsItemContentMd5AtLastSync(const CItem& note, const BYTE digest[16]);
    bool HasRecoData(UINT resource);
    bool ItemHasRecoData(const CItem& resource);
    bool IsRecoDataMd5(UINT resource, const BYTE digest[16]);
    bool IsItemRecoDataMd5(const CItem& resource, const BYTE digest[16]);
    bool NoteHasAltResourceWithMd5(UINT note, const BYTE digest[16]);
    bool NoteHasAltResourceWithMd5InTran(CTran& tran, const CItem& note, const BYTE digest[16]);
    // QBML of at most 256 characters (bytes) whose root has a qb-media
    // child of the ink type.
    static bool IsInkNoteContent(const CString& qbml);
    static bool IsInkNoteContentUtf8(const std::string& qbml);
    // ---- messages and threads (QBBaseMessageReads.cpp) ----
    // The same for a thread change (THREADCHANGE_THREAD 0xA0).
    LONGLONG GetThreadChangeThreadId(UINT threadChange);
    LONGLONG GetThreadChangeThreadIdInTran(CTran& tran, UINT threadChange);
    CString GetThreadSnippet(const CItem* thread);
    // The message whose attachment list holds the attachment
    // (MESSAGE_ATTACHMENT 0x20); 0 when none.
    UINT GetMessageOfAttachment(UINT attachment);
    UINT GetLoadedMessageOfAttachment(const CItem* attachment);
    UINT GetAttachmentItemUid(const CItem* attachment);
    CString GetAttachmentShardId(const CItem* attachment);
    CString GetAttachmentSnippet(const CItem* attachment);

    // ---- people, shares and spaces (QBBaseSpaceReads.cpp) ----
    // CONTACT_ID of an identity or a contact; empty when missing.
    void GetContactId(CString& id, const CItem* item);
    CString GetContactPhotoUrl(const CItem* item);
    double GetContactPhotoDate(const CItem* item);
    // Bits 1 and 2 of FLAGS.
    UINT GetItemFlagBit1(const CItem* item);
    UINT GetItemFlagBit2(const CItem* item);
    // The notebook a shared-notebook record shares (SHAREDNOTEBOOK 0xA0).
    UINT GetItemSharedNotebookNotebook(const CItem* record);
    UINT GetSharedNotebookNotebook(UINT record);
    // The targets of a groupspace invitation's forward links; 0 when empty.
    UINT GetGroupspaceInvitationContact(const CItem* invitation);
    UINT GetGroupspaceInvitationIdentity(const CItem* invitation);
    UINT GetGroupspaceInvitationMembership(const CItem* invitation);
    CString GetExtUserId(const CItem* extUser);
    CString GetExtUserComment(const CItem* extUser);
    CString GetExtUserSource(const CItem* extUser);
    CString GetExtUserSourceData(const CItem* extUser);

    // ---- the repair passes of opening; each says whether it changed
    // anything (QBBaseFixups.cpp) ----
    bool FixNoteContentLengthAttr(CTran& tran);
    bool FixResourceDataSizeAttr(CTran& tran);
    bool FixLinkedNotebookTagLink(CTran& tran);
    bool FixZappedNotebookFlags(CTran& tran);
    bool FixBusinessNotebookTagLink(CTran& tran);
    bool FixAccessibleNotebooksGuids(CTran& tran);
    bool FixSharedNoteDuplciateContainer(CTran& tran);
    bool ResetAccessibleNotebooks(CTran& tran);
    bool FixSharedViaMessagingNotes(CTran& tran);
    bool FixMessagingVersion(CTran& tran);
    // The upgrade of a version 1 database to one resource link per note.
    bool ConvertNoteResourceLinks(CTran& tran);
    // One note's version 1 resource links made one sorted link list; false
    // when the note cannot be loaded, has no such link or a step failed.
    bool ConvertNoteResourceLinksOfNote(CTran& tran, UINT noteUid);
    // The base item loaded in the transaction while the marker bit of its
    // flag word is clear; null when it is set or the item cannot be had.
    CItem* BaseItemWithoutMarker(CTran& tran, AttrDict flags, UINT marker);

    // ==== the account: base item, sync state, settings, lookups, setters
    // and limits (account/) ====

    // ---- the base item and account-wide attributes (QBBaseAccount.cpp) ----
    UINT GetBaseFlags();
    UINT GetBaseLocalFlags();
    // (old & ~clear) | set in a transaction of its own, committed with
    // options 0 even when nothing changed; the commit's result.
    [[nodiscard]] bool ModifyBaseLocalFlags(UINT clear, UINT set);
    void ModifyBaseLocalFlagsInTran(CTran& tran, UINT clear, UINT set);
    void ModifyBaseFlagsInTran(CTran& tran, UINT clear, UINT set);
    // BUSINESS_ID at that index (0 when missing); GetBusinessId() above is
    // the account's business id, index 0 or else index 1.
    UINT GetBusinessId(UINT index);
    UINT GetBusinessIdInTran(CTran& tran, UINT index);
    UINT GetAccountBusinessId() { return GetBusinessId(); }
    bool GetBusinessSyncState(CBuffer& data);
    UINT GetClientPrefsUid() const { return Aid(AttrDict::CLIENT_PREFS); }
    CItem* LoadClientPrefsItem(CTran& tran);
    // The web-clip notebook while it is still a notebook; else 0.
    UINT GetClipNotebook();
    // The account's service level is 30, or the database is not open.
    bool IsTier2OrClosed();

    // ---- sync-state records and account settings (QBBaseSettings.cpp) ----
    // Records are opaque bytes; none of these takes a new csn.
    [[nodiscard]] bool SetSyncState(const void* data, UINT size);
    [[nodiscard]] bool SetBusinessSyncState(const void* data, UINT size);
    [[nodiscard]] bool SetLinkedNotebookSyncState(UINT notebook, const void* data, UINT size);
    [[nodiscard]] bool SetWorkspaceSyncState(UINT workspace, const void* data, UINT size);
    [[nodiscard]] bool SetGroupspaceSyncState(UINT groupspace, const void* data, UINT size);
    [[nodiscard]] bool SetSyncStateInTran(CTran& tran, UINT uid, const void* data, UINT size);
    // The sync engine's save of one target's record: 0 the account,
    // 0xFFFFFFFF the business, else a linked notebook, workspace or
    // groupspace; any other target is written nowhere and counts as saved.
    [[nodiscard]] bool SaveSyncStateOfTarget(UINT target, const void* data, UINT size);
    bool GetSyncState(CBuffer& data);
    // Credentials exist only in the protected form; an empty value removes
    // them. A blob that does not open reads as no value.
    [[nodiscard]] bool SetSyncUserName(const char16_t* name);
    [[nodiscard]] bool SetSyncUserNameInTran(CTran& tran, const char16_t* name);
    [[nodiscard]] bool SetSyncPassword(const char16_t* password);
    [[nodiscard]] bool SetSyncXAuthTokenInTran(CTran& tran, const std::string& token);
    bool GetSyncUserName(CString& name);
    bool GetSyncPassword(CString& password);
    bool GetSyncUserNameInTran(CTran& tran, CString& name);
    bool GetAuthToken(std::string& token);
    bool HasAuthToken();
    void GetSyncShardIdInTran(CString& shard, CTran& tran);
    [[nodiscard]] bool SetLastModeInTran(CTran& tran, UINT mode);
    [[nodiscard]] bool SetLastNoteInTran(CTran& tran, UINT note, UINT index);
    [[nodiscard]] bool SetLastNotebook(UINT notebook, UINT index);
    [[nodiscard]] bool SetLastNotebookInTran(CTran& tran, UINT notebook, UINT index);
    [[nodiscard]] bool SetClipNotebook(UINT notebook);
    bool HasLastMode();
    // True when a changed record was written; false when the system's
    // record cannot be read or equals the stored one.
    bool UpdateTimeZoneInfo();
    bool UpdateTimeZoneInfoInTran(CTran& tran);
    [[nodiscard]] bool SetUsageMetrics(UINT sessionCount, UINT lastSession);
    bool GetUsageMetrics(UINT& sessionCount, UINT& lastSession);
    [[nodiscard]] bool SetFolderImportConfig(const CXMLDocument& document);
    [[nodiscard]] bool SetScanImportConfig(const CXMLDocument& document);
    bool LoadFolderImportConfig(CXMLDocument& document);
    bool LoadScanImportConfig(CXMLDocument& document);
    [[nodiscard]] bool SetItemXmlText(CTran& tran, const CXMLDocument& document, CItem* item, UINT aid, UINT index);
    bool LoadXmlTextAttr(CXMLDocument& document, UINT uid, UINT aid, UINT index);
    [[nodiscard]] bool SaveBootstrapInfo(const CBootstrapProfiles& profiles);
    bool LoadBootstrapInfo(CBootstrapProfiles& profiles);

    // ---- classifications and application data (QBBaseAppData.cpp) ----
    using Utf8Map = std::map<std::string, std::string>;
    using TextMap = std::map<CString, CString>;
    static bool ParseClassifications(Utf8Map& map, const CString& text);
    static bool BuildClassifications(CString& text, const Utf8Map& map);
    bool GetItemAppData(const CItem* item, TextMap& map);
    bool GetItemAppDataUtf8(const CItem* item, Utf8Map& map);
    bool GetAppDataInTran(CTran& tran, UINT uid, TextMap& map);
    bool GetAppData(UINT uid, TextMap& map);
    bool GetAppDataValueInTran(CTran& tran, UINT uid, const char16_t* key, CString& value);
    bool GetAppDataValue(UINT uid, const char16_t* key, CString& value);
    // A null value removes the key.
    [[nodiscard]] bool SetItemAppData(CItem* item, const char16_t* key, const char16_t* value);
    [[nodiscard]] bool SetAppData(UINT uid, const char16_t* key, const char16_t* value);
    [[nodiscard]] bool SetAppDataInTran(CTran& tran, UINT uid, const char16_t* key, const char16_t* value);
    bool ReplaceItemAppData(CTran& tran, CItem* item, const Utf8Map& map);

    // ---- business content and default notebooks (QBBaseBusiness.cpp) ----
    bool GetBusinessLinkedNotebooksInTran(CTran& tran, std::vector<UINT>& notebooks);
    bool GetBusinessNotes(std::vector<UINT>& notes);
    bool GetDeletedBusinessNotes(std::vector<UINT>& notes);
    bool GetBusinessTags(std::vector<UINT>& tags);
    bool GetBusinessWorkspaces(std::vector<UINT>& workspaces);
    UINT FindBusinessGroupspaceByName(const char16_t* name);
    UINT FindBusinessWorkspaceByName(const char16_t* name);
    UINT FindBusinessLinkedNotebookByName(const char16_t* name);
    UINT FindBusinessLinkedNotebookByNameInTran(CTran& tran, const char16_t* name);
    UINT FindLinkedNotebookWithFlagInTran(CTran& tran);
    UINT FindBusinessNotebookWithFlag();
    UINT GetDefaultNotebook(bool strict);
    UINT GetDefaultNotebookInTran(CTran& tran, bool strict);
    UINT GetDefaultBusinessNotebook(bool strict);
    UINT GetDefaultLinkedNotebookInTran(CTran& tran, bool strict);

    // ---- workspaces, users, threads and materials (QBBaseSpaceLookups.cpp) ----
    UINT GetNotebookWorkspace(UINT notebook, bool includeDiscoverable);
    UINT GetItemNotebookWorkspace(const CItem* notebook, bool includeDiscoverable);
    UINT GetNotebookWorkspaceInTran(CTran& tran, UINT notebook, bool includeDiscoverable);
    void GetNotebookWorkspaceName(CString& name, UINT notebook, bool includeDiscoverable);
    void GetNotebookWorkspaceNameInTran(CString& name, CTran& tran, UINT notebook, bool includeDiscoverable);
    UINT GetWorkspaceBusinessIdInTran(CTran& tran, UINT workspace);
    bool GetWorkspaceNotes(UINT workspace, std::vector<UINT>& notes);
    int GetWorkspaceNoteCount(UINT workspace);
    bool GetPersonalWorkspaces(std::vector<UINT>& workspaces);
    UINT FindPersonalWorkspaceByName(const char16_t* name);
    UINT FindPersonalGroupspaceByName(const char16_t* name);
    UINT FindUserByName(const char16_t* name);
    UINT FindUserByNameInTran(CTran& tran, const char16_t* name);
    UINT FindUserByUserId(UINT userId);
    // A per-note share names one of the signed-in user's identities with
    // privilege 2 or 3 (the user may change the note).
    bool HasModifyNoteShare(UINT note);
    UINT FindUserByUserIdInTran(CTran& tran, UINT userId);
    UINT FindThreadById(LONGLONG id);
    LONGLONG GetThreadId(UINT thread);
    LONGLONG GetItemThreadMaxMessageId(const CItem* thread);
    bool GetThreadParticipantsInTran(CTran& tran, UINT thread, std::vector<UINT>& participants);
    bool GetThreadParticipantsText(UINT thread, CString& text, bool leaveOutSelf);
    [[nodiscard]] bool MoveThreadMessagesInTran(CTran& tran, UINT fromThread, UINT toThread);
    bool MaterialExists(const char16_t* name, const char16_t* extension, const char16_t* resourceHash);

    // ---- names, tags and notebook sets (QBBaseNameLookups.cpp) ----
    bool GetNotebooks(std::vector<UINT>& notebooks);
    UINT FindPersonalNotebookByName(const char16_t* name);
    UINT FindPersonalNotebookByNameInTran(CTran& tran, const char16_t* name);
    bool GetNotebooksOutsideBusiness(std::vector<UINT>& notebooks);
    UINT FindNotebookOutsideBusinessByName(const char16_t* name);
    bool GetNotesOutsideBusiness(std::vector<UINT>& notes);
    bool GetNotebookNotesInTran(CTran& tran, UINT notebook, std::vector<UINT>& notes);
    ULONGLONG GetNotebookNotesSizeInTran(CTran& tran, UINT notebook);
    ULONGLONG GetNotesSize(const std::vector<UINT>& notes);
    // The name, or the first free "<name> [n]" (n from 2) shortened to the
    // notebook-name limit; false when every suffix is taken.
    bool MakeUniquePersonalNotebookName(CString& name);
    bool MakeUniqueBusinessNotebookName(CString& name);
    UINT GetTagParent(UINT tag);
    UINT GetItemTagParent(const CItem* tag);
    UINT GetTagDepth(UINT tag);
    bool GetTagPathText(UINT tag, CString& text);
    bool GetNotesTags(const std::vector<UINT>& notes, CUidVector& tags);
    bool GetNonBusinessTags(std::vector<UINT>& tags);
    UINT FindSavedSearchByName(const char16_t* name);
    bool GetSavedSearchQuery(UINT search, CString& query, UINT& format);
    UINT FindNotebookByName(const char16_t* name);
    UINT FindNotebookByNameInTran(CTran& tran, const char16_t* name);
    UINT FindLinkedNotebookByName(const char16_t* name);
    UINT FindLinkedTagByName(const char16_t* name);
    UINT FindNotebookTagByName(UINT notebook, const char16_t* name);
    bool FindLinkedNotebookBySharedNotebookGuid(const GUID& guid, UINT& notebook);
    bool GetLinkedNotebooksBySharedNotebookGuid(const GUID& guid, std::vector<UINT>& notebooks);
    bool GetNonBusinessLinkedNotebooks(std::vector<UINT>& notebooks);
    bool GetNonBusinessLinkedNotebookNotes(std::vector<UINT>& notes);
    int GetGroupspaceNoteCount(UINT groupspace);
    UINT FindMessageById(LONGLONG id);
    bool GetLinkedNotebookTagsInTran(CTran& tran, UINT notebook, std::vector<UINT>& tags);
    bool GetTagLinkedNotebooksInTran(CTran& tran, UINT tag, std::vector<UINT>& notebooks);
    bool GetStyledItems(std::vector<UINT>& items);

    // ---- relations and digests (QBBaseRelations.cpp) ----
    // The targets added to (removed from) the item's link, with their
    // reciprocal links; true at once for no targets.
    [[nodiscard]] bool AddLinksInTran(CTran& tran, UINT uid, UINT aid, UINT afl, const std::vector<UINT>& targets);
    [[nodiscard]] bool RemoveLinksInTran(CTran& tran, UINT uid, UINT aid, UINT afl, const std::vector<UINT>& targets);
    static CString JoinNamesWithComma(std::vector<CString> names) { return JoinNames(std::move(names), u", "); }
    UINT GetAltResourceTarget(UINT resource);
    UINT GetItemAltResourceTarget(const CItem* resource);
    UINT GetNoteOfAltResource(UINT resource);
    UINT GetNoteOfAltResourceInTran(CTran& tran, const CItem* resource);
    UINT GetMessageAttachment(UINT message);
    UINT GetItemMessageAttachment(const CItem* message);
    bool GetAttachmentUids(const GUID& itemGuid, std::vector<UINT>& attachments);
    bool GetActiveLinkedNotebooks(std::vector<UINT>& notebooks);
    bool GetNoteContentMd5(UINT note, BYTE digest[16]);
    bool GetItemContentMd5(const CItem* note, BYTE digest[16]);

    // ---- reminders, stacks and shortcuts (QBBaseStacks.cpp) ----
    // A stack as the navigation names it: mode 1 the personal view, 2 the
    // business view, 0 neither.
    struct StackRef {
        CString name;
        int mode = 0;
    };
    bool GetNotebookReminderNotes(UINT notebook, double maxOrder, std::vector<UINT>& notes);
    double GetMaxReminderOrder(UINT notebook);
    bool GetReminderNotesAmong(const std::vector<UINT>& notes, std::vector<UINT>& withReminder);
    bool AnyNoteHasReminder(const std::vector<UINT>& notes);
    bool GetNotesWithReminderTime(std::vector<UINT>& notes);
    bool GetStackNotebooks(const StackRef& stack, std::vector<UINT>& notebooks);
    bool GetStackNotes(const StackRef& stack, std::vector<UINT>& notes);
    bool GetLinkedStackNotebooksInTran(CTran& tran, const char16_t* stack, std::vector<UINT>& notebooks);
    bool GetLinkedNotebookStacks(std::set<CString>& stacks);
    bool GetLinkedNotebookStackList(std::vector<CString>& stacks);
    bool HasLinkedNotebookStack(const char16_t* stack);
    UINT GetFirstStackNotebook(const StackRef& stack);
    UINT GetFirstLinkedStackNotebookInTran(CTran& tran, const char16_t* stack);
    bool GetShortcutTargets(std::vector<UINT>& targets);
    bool GetShortcutTargetsInTran(CTran& tran, std::vector<UINT>& targets);
    UINT FindShortcutStackByName(const char16_t* name);
    UINT FindShortcutStackByNameInTran(CTran& tran, const char16_t* name);

    // ---- setters of notebooks, tags, searches, shortcuts, threads,
    // materials and resources (QBBaseSetters.cpp) ----
    [[nodiscard]] bool SetDefaultNotebook(UINT notebook);
    [[nodiscard]] bool SetDefaultNotebookInTran(CTran& tran, UINT notebook);
    bool MakeDefaultNotebookInTran(CTran& tran, CItem* notebook);
    [[nodiscard]] bool SetDefaultBusinessNotebook(UINT notebook);
    bool SetGroupspacesBackingNotebookInTran(CTran& tran, CItem* notebook);
    [[nodiscard]] bool SetGroupspacesBackingLinkedNotebookInTran(CTran& tran, CItem* notebook);
    [[nodiscard]] bool RenameStackInTran(CTran& tran, const char16_t* oldName, const char16_t* newName);
    [[nodiscard]] bool SetTagParentInTran(CTran& tran, CItem* tag, UINT parent);
    [[nodiscard]] bool SetTagParent(UINT tag, UINT parent);
    [[nodiscard]] bool SetTagParentByUidInTran(CTran& tran, UINT tag, UINT parent);
    [[nodiscard]] bool SetItemSavedSearchQuery(CItem* search, const char16_t* query, UINT format);
    [[nodiscard]] bool SetSavedSearchQueryInTran(CTran& tran, UINT search, const char16_t* query, UINT format);
    [[nodiscard]] bool SetShortcutsInTran(CTran& tran, const std::vector<UINT>& targets, double date);
    // Kind 0 ACTIVE_THREADS, 1 DELETED_THREADS.
    [[nodiscard]] bool MoveThreadToList(CTran& tran, CItem* thread, UINT kind);
    [[nodiscard]] bool MoveThreadToListByUid(CTran& tran, UINT thread, UINT kind);
    [[nodiscard]] bool SetMessageAttachmentsInTran(CTran& tran, CItem* message, const std::vector<UINT>& attachments);
    [[nodiscard]] bool ResetMessagingDataInTran(CTran& tran);
    [[nodiscard]] bool ResetMessagingData();
    [[nodiscard]] bool ModifyMaterialStatus(UINT material, UINT clear, UINT set);
    [[nodiscard]] bool ModifyMaterialStatusInTran(CTran& tran, UINT material, UINT clear, UINT set);
    // The thumbnail file, written through a temporary file; the attribute
    // when the file cannot be written.
    [[nodiscard]] bool SetMaterialThumbnail(CItem* material, const void* data, UINT size);
    [[nodiscard]] bool SetMaterialThumbnailInTran(CTran& tran, UINT material, const void* data, UINT size);
    [[nodiscard]] bool SetResourceNoteInTran(CTran& tran, CItem* resource, UINT note);
    CItem* ReplaceAltResourceInTran(CTran& tran, CItem* resource, const void* data, UINT size);

    // ---- limits (QBBaseLimits.cpp) ----
    UINT GetUserNotebookCountMax();
    UINT GetUserNoteCountMax();
    UINT GetUserTagCountMax();
    UINT GetUserSavedSearchesMax();
    UINT GetNoteTagCountMax();
    UINT GetNoteResourceCountMax();
    UINT GetUserWorkspaceCountMax();
    UINT GetUserLinkedNotebookMax();
    UINT GetLegacyBusinessUserNotebookCountMax();
    UINT GetLegacyBusinessUserWorkspaceCountMax();
    UINT GetLegacyBusinessMindMapNodeCountMax();
    UINT GetLegacyBusinessMaterialSizeMax();
    LONGLONG GetNoteSizeMax();
    LONGLONG GetNoteSizeMaxInTran(CTran& tran);
    LONGLONG GetResourceSizeMax();
    LONGLONG GetResourceSizeMaxInTran(CTran& tran);
    UINT GetMaxNoteSizeForNotebook(UINT notebook);
    UINT GetMaxNoteSizeForNotebookInTran(CTran& tran, UINT notebook);
    UINT GetMaxNoteSizeForItem(UINT uid);
    UINT GetMaxResourceSizeForItem(UINT uid);
    UINT GetMaxResourceSizeForItemInTran(CTran& tran, UINT uid);

    // ---- settings ----
    int GetDefaultSyncPeriod() const { return m_defaultSyncPeriod; }
    void SetDefaultSyncPeriod(int period) { m_defaultSyncPeriod = period; }
    UINT GetMinResourceFileSize() const { return m_minResourceFileSize; }
    UINT GetMaxResourceFileSize() const { return m_maxResourceFileSize; }
    bool IsQuotaDeltaSumStale() const { return m_quotaDeltaSumStale; }

private:
    void RunCleanupRules(CTran& tran, DWORD flags);
    bool QueueItems(AttrDict queue, const std::vector<UINT>& uids);
    bool RemoveTypedAttr(CTran& tran, UINT uid, UINT aid, UINT afl);
    // Removes the attribute from the base item in a transaction of its own.
    bool ClearBaseValue(AttrDict attribute);
    bool CheckNoteLimits(CTran& tran, CItem& note);
    bool CheckResourceLimits(CTran& tran, CItem& resource);
    // FLAGS says local (bit 0x2 of the kind bits), not counting a notebook
    // of a groupspace the user has not joined.
    bool IsLocalNotebookInTran(CTran& tran, UINT notebook);
    static bool FailLimit(CTran& tran, DWORD code, const CString& message);
    // The text attribute, when present, passes `validate`; else the failure
    // `subject` + code with the message `format` (the text, the code's text).
    static bool CheckTextLimit(CTran& tran, const CItem& item, UINT aid, DWORD subject,
                               int (*validate)(const CString&), const char16_t* format);
    static bool CheckCountLimit(CTran& tran, UINT count, UINT max, DWORD code, const char16_t* format);

    // The registered callbacks and the changes made while delivering.
    struct CallbackRegistry;

    // Calls `call` on each registered callback that is not being removed.
    void Deliver(const std::function<void(ICallback&)>& call);
    // Under the write hold, from Open's first step.
    bool OpenLocked(const char16_t* path, DWORD flags);
    // The well-known items, version, identifier, tables and repairs, written
    // by one commit; `anotherOpenerCame` when that commit met the items of
    // another process's open of the same file.
    bool ApplyOpenChanges(DWORD flags, bool& anotherOpenerCame);
    // The version check and the upgrade of step 8.
    bool CheckVersion(CTran& tran, DWORD flags, bool& changed);
    bool UpgradeFromOlderVersion(CTran& tran, bool& changed);
    bool EnsureDatabaseGuid(CTran& tran, bool& changed);
    bool RunRepairPasses(CTran& tran);
    bool OpenResourcesTable(DWORD flags);
    bool CheckResourcesTable(CSQLiteConnectionRef& connection, DWORD flags);
    // The resources table holds rows (or cannot be counted).
    bool HoldsRows(CSQLiteConnectionRef& connection);
    // Reads a stored attribute's bytes (under the read hold).
    template <class Read>
    bool ReadStored(UINT uid, UINT aid, UINT afl, Read&& read);
    // Loads the item into the transaction under the read hold.
    CItem* LoadInTran(CTran& tran, UINT uid);
    // A well-known item in the transaction, created with its dictionary
    // GUID when the store has none; null when neither works.
    CItem* LoadWellKnownItem(CTran& tran, AttrDict entry);
    // The own-transaction form of a setter of the loaded-item form.
    template <class Set>
    bool SetInOwnTran(UINT uid, Set&& set);
    template <class Set>
    bool SetInCallerTran(CTran& tran, UINT uid, Set&& set);
    UINT FlagsAfl(UINT aid, UINT index) const;
    // The attribute ids whose changes need sync, built on first use, with
    // the content attributes added.
    CUidVector GetSyncRequiredAids(std::initializer_list<AttrDict> extra);
    // HasUnsyncedChanges with the item's body attribute already known.
    bool HasUnsyncedChangesOf(UINT uid, AttrDict body);
    // The notebook's groupspace is one the user has joined.
    bool IsInJoinedGroupspace(UINT notebook);
    bool ItemIsInJoinedGroupspace(const CItem* notebook);
    // A file of the attachments folder that a transaction wrote or stopped
    // naming, or a resources row it stopped naming (rowid not 0), until
    // that transaction commits.
    struct PendingResourceFile {
        UINT resource;
        CString path;
        bool written;
        LONGLONG rowid = 0;
    };
    void AddPendingResourceFile(const CItem& resource, const CString& relativePath, bool written);
    // After a commit: forgets the files the transaction wrote and deletes
    // the files and rows it stopped naming that nothing names any more.
    void RunResourceFileRemovals(CTran* committed);
    bool IsResourceFileNamed(const CString& relativePath);
    bool IsResourceRowNamed(LONGLONG rowid);
    static bool ReadWholeRegularFile(const CString& path, CBuffer& out);
    // Steps the statement of one resources row, its key bound at 1 (a bind
    // failure throws with `keyText`), and hands the row to `use`; no row
    // sets CANT_SELECT_RESOURCES_TABLE.
    static bool SelectResourcesRow(CSQLiteConnectionRef& connection, const char16_t* sql, LONGLONG key,
                                   const CString& keyText, const std::function<bool(CSQLiteStatement&)>& use);
    // Runs a statement with the uid written into its text (numbers only);
    // true when it yields a row, the first column of each appended to
    // `uids` when given.
    bool QueryUidsOf(const char16_t* format, UINT uid, std::vector<UINT>* uids);
    // The reads of the "_RES" and "_THUMB" files with the row as fallback.
    bool GetItemFileToMapping(UINT uid, const char16_t* suffix, CMemBlock& out);
    bool OpenItemFileStream(UINT uid, const char16_t* suffix, IStream** out);
    // The tag re-mapping of a move between personal and business worlds.
    bool RemapNoteTags(CTran& tran, CItem& note, CItem& target);
    // A text and its digest under one index (an empty text removes both).
    bool SetSearchTextPair(CItem* item, UINT textAid, UINT md5Aid, const std::string& text, UINT index);

    UINT m_dictionaryUids[ATTR_DICTIONARY_SLOTS] = {};
    LONGLONG m_quotaDeltaSum = 0;
    LONGLONG m_previousQuotaDeltaSum = 0;
    bool m_quotaDeltaSumStale = false;
    CUidVector m_vaidItemSyncRequired;
    CCriticalSection m_syncRequiredLock;
    CQBFts3 m_fts;
    CQBTASFts3 m_tasFts;
    CDatabaseUseLock m_useLock;
    CAttrTableRegistry m_attrTables;
    std::unique_ptr<CallbackRegistry> m_callbacks;
    CQBBaseChangeModel m_changeModel{*this};
    int m_defaultSyncPeriod = 5;
    UINT m_minResourceFileSize = 1024;
    UINT m_inlineDataLimit = 1024;
    // The files of materials the running commit deletes; they go once it
    // has committed (commits run one at a time, under the write lock).
    std::vector<CString> m_committedMaterialFiles;
    UINT m_maxResourceFileSize = 0;
    std::vector<PendingResourceFile> m_pendingResourceFiles;
    CCriticalSection m_pendingResourceFilesLock;
};
