#pragma once
// What the database controller asks of the layers above the item store.
//
// The note database, the inter-process messaging, the user interface and
// the crash reporter sit above the store and register their answers with the
// controller when they are built (CBaseController::SetDatabase,
// SetChangeModel, SetChangeReporter, SetUi and SetCrashReporter). Until then
// the controller does without: a resource's change reports nothing for its
// note, change reports of other processes are not delivered, reports of this
// process go nowhere, nothing is shown while a database opens and faults the
// database reports are only logged.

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

// What the controller shows while a database opens. Each operation has the
// headless answer as its default: nothing is shown.
class IBaseUi {
public:
    // Sets the text of the open-database progress window, when one is
    // shown: the localised text of `textKey` followed by `suffix`.
    virtual void SetOpenProgressText(const char16_t* /*textKey*/, const char16_t* /*suffix*/) {}

protected:
    ~IBaseUi() = default;
};

// The exception code of a crash report about the note database.
inline constexpr DWORD BASE_EXCEPTION_CODE = 0x0BADBEEF;

// Writes a crash report about a fault that the note database found in
// itself. The report is written without ending the program: the database
// stays open and the user's unsaved edits are kept.
class IBaseCrashReporter {
public:
    // `information` (may be empty) becomes the report's first information
    // item.
    virtual void ReportBaseException(DWORD exceptionCode, const char16_t* information) = 0;
    // One of the information items of later reports (3: the open database).
    virtual void SetInformation(UINT /*item*/, const char16_t* /*text*/) {}

protected:
    ~IBaseCrashReporter() = default;
};
