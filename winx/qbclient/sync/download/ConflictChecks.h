#pragma once
// The decisions the item savers of the sync download make for a note,
// notebook or tag that changed both here and on the service since the last
// sync:
//
// - CSyncConflictChecker, value by value: true when the service's value
//   wins (the caller takes it), false to keep the local one. Dates compare
//   as the note database's date values; ties go to the service.
// - MergeNoteTags, for a note whose tag links changed here: which tags the
//   note ends up with.
// - CConflictingChangeReporter: hands a conflicting item, with a code for
//   how it changed here, to the conflicting-changes handling of the sync
//   download.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <set>
#include <string>
#include <vector>

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CSyncConflictChecker {
public:
    explicit CSyncConflictChecker(CQBBase& base) : m_base(base) {}

    // An active service note wins; an inactive one only when the local note
    // is not active itself (in ACTIVE_NOTES, or LINKED_NOTES for a note of a
    // linked notebook).
    bool CheckActiveState(const CItem& note, const quillbox::orbis::Note& service, bool linked) const;
    bool CheckUpdateTime(const CItem& note, const quillbox::orbis::Note& service) const;
    static bool CheckDates(double local, double service);
    // A service done time of 0 wins; else a missing or 0 local one keeps
    // local; else the later date.
    bool CheckReminderDoneTime(const CItem& note, const quillbox::orbis::Note& service) const;
    // `localNotebook` / `serviceNotebook`: the local note's notebook item and
    // the one the service note names (null when unknown).
    bool CheckNotebook(const CItem* localNotebook, const CItem* serviceNotebook, const CItem& note,
                       const quillbox::orbis::Note& service) const;

private:
    CQBBase& m_base;
};

// The outcome of a tag merge.
enum class TagMergeResult : int {
    Unchanged = 1,  // the local tag links are those of the last sync
    Apply = 2,      // link the GUIDs of `tagGuids` and keep the tags of `keptTags`
};

// Compares the note's tag links with its TAGS_GUIDS_AT_LAST_SYNC list:
// tags added here are kept, tags removed here stay removed, everything else
// follows the service's tagGuids. GUID texts compare without case (the
// service writes them in lower case). With Unchanged the outputs are left
// as they are.
TagMergeResult MergeNoteTags(CTran& tran, CQBBase& base, const CItem& note, const quillbox::orbis::Note& service,
                             std::vector<std::string>& tagGuids, std::set<UINT>& keptTags);

// The item kinds and codes of a conflicting change.
enum ConflictItemKind : int { kConflictNotebook = 1, kConflictNote = 2, kConflictTag = 3, kConflictKind5 = 5 };
enum ConflictCode : int { kConflictOther = 0, kConflictNew = 1, kConflictChanged = 2, kConflictDeleted = 3 };

// The conflicting-changes handling of the sync download.
class IConflictingChangesHandler {
public:
    virtual void HandleConflictingChange(int kind, int code, CTran& tran, CItem& item, UINT_PTR extra) = 0;

protected:
    ~IConflictingChangesHandler() = default;
};

class CConflictingChangeReporter {
public:
    // The handler comes from the sync context; it may be null.
    CConflictingChangeReporter(CQBBase& base, IConflictingChangesHandler* handler) : m_base(base), m_handler(handler) {}

    // Nothing without a handler or an item. `extra` is passed on unread.
    void Report(int kind, CTran& tran, CItem* item, UINT_PTR extra);
    // The code of the item's change state in its transaction.
    int ConflictCodeOf(int kind, const CItem& item) const;

private:
    CQBBase& m_base;
    IConflictingChangesHandler* const m_handler;
};

}  // namespace qbsync
