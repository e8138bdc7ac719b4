#pragma once
// Activity events of the sync engine: when a writer stores or removes
// certain items, or meets conflicting changes to a note, it reports the
// change as an activity-log entry (ActivityLogEntry): what happened, to
// which item, with the item's names and dates, and for a conflict a small
// XML document. The entry goes to an optional observer of the one report,
// then to the sync context's activity-log callback, which the activity feed
// reads from.
//
// The entry's fields as the reporter fills them: time (now, UTC day
// number), kind (1 notebook, 2 note, 3 tag, 6 workspace, 7 groupspace),
// action (1 added, 2 changed, 3 removed, 4 conflicting changes), the item's
// uid; value1, value2 and value3 hold the item's DATE_CREATED, DATE_UPDATED
// and DATE_DELETED (the bits of the day-number doubles; 0 when missing);
// the texts are the name, the note's notebook name, the previous name (of a
// changed item whose stored name differs), LASTEDITEDBY and the conflict's
// details.
//
// Also here: the completion notice of a task whose observer must see its
// end before any waiter does.

#include "qbclient/sync/base/SyncCallbacks.h"

#include "qbclient/store/notedb/ActivityLogEntry.h"

#include "platform/String.h"
#include "platform/Types.h"

class CItem;
class CQBBase;
class CTran;

namespace qbsync {

class CSyncTask;

enum SyncActivityKind : int {
    SYNC_ACTIVITY_NOTEBOOK = 1,
    SYNC_ACTIVITY_NOTE = 2,
    SYNC_ACTIVITY_TAG = 3,
    SYNC_ACTIVITY_WORKSPACE = 6,
    SYNC_ACTIVITY_GROUPSPACE = 7,
};

enum SyncActivityAction : int {
    SYNC_ACTIVITY_NONE = 0,
    SYNC_ACTIVITY_ADDED = 1,
    SYNC_ACTIVITY_CHANGED = 2,
    SYNC_ACTIVITY_REMOVED = 3,
    SYNC_ACTIVITY_CONFLICT = 4,
};

// The text positions of an activity entry.
enum SyncActivityText : size_t {
    SYNC_ACTIVITY_TEXT_NAME = 0,
    SYNC_ACTIVITY_TEXT_NOTEBOOK_NAME = 1,
    SYNC_ACTIVITY_TEXT_PREVIOUS_NAME = 2,
    SYNC_ACTIVITY_TEXT_LAST_EDITED_BY = 3,
    SYNC_ACTIVITY_TEXT_DETAILS = 4,
};

// An observer of one report.
class ISyncActivityObserver {
public:
    virtual void OnItemActivity(CItem* item, const ActivityLogEntry& entry) = 0;

protected:
    ~ISyncActivityObserver() = default;
};

class SyncActivityReporter {
public:
    // What a conflict's details name when the localised name is empty.
    static constexpr const char16_t* kDefaultConflictNotebookName = u"Conflicting Changes";

    // Takes the activity-log callback of the sync context (creating the
    // context when needed). `conflictNotebookName` is the localised name of
    // the notebook that takes conflicting copies.
    explicit SyncActivityReporter(CQBBase* database, const CString& conflictNotebookName = CString());

    // Builds the entry of `item` (loaded in `tran`) and delivers it, to the
    // observer first. Nothing without a callback or an item.
    void Report(int kind, int action, CTran& tran, CItem* item, ISyncActivityObserver* observer);
    // Report with the action the item's state in `tran` gives.
    void ReportFromState(int kind, CTran& tran, CItem* item, ISyncActivityObserver* observer);

    // Added 1, changed 2, removed 3, anything else 0.
    static int ActionFromState(int itemState);
    // The entry, without delivering it.
    ActivityLogEntry Build(int kind, int action, CTran& tran, CItem* item) const;

private:
    CQBBase* m_base;
    ISyncActivityLogCallback* m_listener;
    CString m_conflictNotebookName;
};

// Told when a task's run starts and ends.
class ISyncTaskObserver {
public:
    virtual void OnSyncTaskStarted(CSyncTask* task) = 0;
    virtual void OnSyncTaskFinished(CSyncTask* task) = 0;

protected:
    ~ISyncTaskObserver() = default;
};

// For the length of a run: tells the observer (when there is one) that the
// task started, and at the end, however the run ends, that it finished, and
// only then sets the task's done event.
class CSyncTaskCompletionNotice {
public:
    CSyncTaskCompletionNotice(CSyncTask& task, ISyncTaskObserver* observer);
    ~CSyncTaskCompletionNotice();
    CSyncTaskCompletionNotice(const CSyncTaskCompletionNotice&) = delete;
    CSyncTaskCompletionNotice& operator=(const CSyncTaskCompletionNotice&) = delete;

private:
    CSyncTask& m_task;
    ISyncTaskObserver* m_observer;
};

}  // namespace qbsync
