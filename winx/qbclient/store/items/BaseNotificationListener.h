#pragma once
// The listeners of the note database's changes.
//
// Every window, view, controller and cache that shows or keeps database
// content is an IBaseNotificationListener registered with the database
// controller (CBaseController::AddListener) under an interest mask: bit 0
// asks for OnBaseOpened, bit 1 for OnBaseClosing, and the interest bit of a
// kind (BaseNotificationKinds) for that kind's three change operations. Each
// change operation gets the sorted uids and the commit flags. All calls come
// on the user-interface thread; every operation does nothing by default.

#include "qbclient/store/values/UidVector.h"

#include "platform/Types.h"

#include <array>

// Bits of the interest mask.
inline constexpr DWORD BASE_INTEREST_OPENED = 0x1;
inline constexpr DWORD BASE_INTEREST_CLOSING = 0x2;
// A mask without any bit above bit 3 asks for no change notification.
inline constexpr DWORD BASE_INTEREST_CHANGES = ~DWORD{0xF};

class IBaseNotification {
public:
    DWORD GetInterestMask() const { return m_interestMask; }
    void SetInterestMask(DWORD mask) { m_interestMask = mask; }

protected:
    IBaseNotification() = default;
    ~IBaseNotification() = default;

private:
    DWORD m_interestMask = 0xFFFFFFFF;
};

class IBaseNotificationListener : public IBaseNotification {
public:
    virtual void OnBaseOpened();
    virtual void OnBaseClosing();
    virtual void OnWorkspacesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnWorkspacesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnWorkspacesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnWorkspaceInvitationsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnWorkspaceInvitationsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnWorkspaceInvitationsDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnWorkspaceMembershipsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnWorkspaceMembershipsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnWorkspaceMembershipsDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnGroupspacesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnGroupspacesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnGroupspacesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnGroupspaceInvitationsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnGroupspaceInvitationsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnGroupspaceInvitationsDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnGroupspaceMembershipsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnGroupspaceMembershipsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnGroupspaceMembershipsDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnNotebooksCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNotebooksUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNotebooksDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnNotebookGroupspaceNotebooksCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNotebookGroupspaceNotebooksUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNotebookGroupspaceNotebooksDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnTagsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnTagsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnTagsDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnQueriesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnQueriesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnQueriesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnSavedSearchesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnSavedSearchesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnSavedSearchesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnNotesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNotesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNotesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnNoteGroupspaceNotesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNoteGroupspaceNotesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnNoteGroupspaceNotesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnResourcesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnResourcesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnResourcesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnThreadsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnThreadsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnThreadsDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnMessagesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnMessagesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnMessagesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnThreadChangesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnThreadChangesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnThreadChangesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnIdentitiesCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnIdentitiesUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnIdentitiesDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnUsersCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnUsersUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnUsersDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnExtUsersCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnExtUsersUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnExtUsersDeleted(const CUidVector& uids, DWORD commitFlags);

    virtual void OnMaterialsCreated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnMaterialsUpdated(const CUidVector& uids, DWORD commitFlags);
    virtual void OnMaterialsDeleted(const CUidVector& uids, DWORD commitFlags);

protected:
    ~IBaseNotificationListener() = default;
};

class IBaseControllerNotification {
protected:
    ~IBaseControllerNotification() = default;
};

// The controller's own notifications: the database was opened by it, and
// its opening has completed.
class IBaseControllerNotificationListener : public IBaseControllerNotification {
public:
    virtual void OnBaseControllerBaseOpened();
    virtual void OnBaseControllerBaseFullyOpened();

protected:
    ~IBaseControllerNotificationListener() = default;
};

// One kind of item that change notifications are given for.
struct BaseNotificationKind {
    using Operation = void (IBaseNotificationListener::*)(const CUidVector&, DWORD);

    const char16_t* stem;  // "Notes" for OnNotesCreated...
    UINT itemTypes[2];     // a second type of 0 means none
    UINT interestBit;      // bit of the listener's interest mask
    UINT changedBit;       // bit of a change set's changed-kinds mask
    Operation created;
    Operation updated;
    Operation deleted;
};

inline constexpr size_t kBaseNotificationKindCount = 21;

// The kinds, in the order their operations are called.
extern const std::array<BaseNotificationKind, kBaseNotificationKindCount> kBaseNotificationKinds;

// The kind of an item type (chosen by its low byte), or -1 when its changes
// are not notified.
int BaseNotificationKindOfType(UINT itemType);
