#pragma once
// What the database controller asks of the layers above the item store.
//
// The note database, the inter-process messaging and the other subsystems
// sit above the store and register their answers with the controller when
// they are built (CBaseController::SetChangeModel and SetChangeReporter).
// Until then the controller does without: a resource's change reports
// nothing for its note, change reports of other processes are not
// delivered, and reports of this process go nowhere.

#include "platform/Com.h"
#include "platform/Types.h"

class CItem;

// The well-known lists of the note database that the uids of a change
// report are checked against.
enum class WellKnownList {
    Notebooks,
    LinkedNotebooks,
    NotebookGroupspaceNotebooks,
    Categories,
    LinkedTags,
    Queries,
    SavedSearches,
    ActiveNotes,
    DeletedNotes,
    LinkedNotes,
    DeletedLinkedNotes,
    SharedNotes,
    NoteGroupspaceNotes,
    Resources,
    Workspaces,
    WorkspaceInvitations,
    WorkspaceMemberships,
    Groupspaces,
    GroupspaceInvitations,
    GroupspaceMemberships,
};

// The note database's answers for the change notifications.
class IBaseChangeModel {
public:
    // The note a resource belongs to (the first target of its note link);
    // false when it has none. Called on the committing thread, under the
    // store's write lock.
    virtual bool GetResourceNote(CItem& resource, UINT& noteUid) = 0;
    // The database's identity GUID (the base item's value under aid 0).
    virtual bool GetIdentityGuid(GUID& guid) = 0;
    // Whether the item is a member of the list.
    virtual bool IsInList(UINT uid, WellKnownList list) = 0;

protected:
    ~IBaseChangeModel() = default;
};

// Hands a change report (BaseChangeReport.h) to the main program's window as
// WM_COPYDATA of kind QBCD_REPORTBASECHANGES: the path by which the scripting
// tool and the web clip program, which write the same database file, tell
// the main program what they changed.
class IBaseChangeReporter {
public:
    virtual bool SendBaseChangeReport(const BYTE* payload, UINT size) = 0;

protected:
    ~IBaseChangeReporter() = default;
};
