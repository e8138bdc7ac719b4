// The listener interfaces' defaults and the table of notified kinds.

#include "qbclient/store/items/BaseNotificationListener.h"

void IBaseNotificationListener::OnBaseOpened() {}
void IBaseNotificationListener::OnBaseClosing() {}
void IBaseNotificationListener::OnWorkspacesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnWorkspacesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnWorkspacesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnWorkspaceInvitationsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnWorkspaceInvitationsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnWorkspaceInvitationsDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnWorkspaceMembershipsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnWorkspaceMembershipsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnWorkspaceMembershipsDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnGroupspacesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnGroupspacesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnGroupspacesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnGroupspaceInvitationsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnGroupspaceInvitationsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnGroupspaceInvitationsDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnGroupspaceMembershipsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnGroupspaceMembershipsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnGroupspaceMembershipsDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnNotebooksCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNotebooksUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNotebooksDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnNotebookGroupspaceNotebooksCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNotebookGroupspaceNotebooksUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNotebookGroupspaceNotebooksDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnTagsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnTagsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnTagsDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnQueriesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnQueriesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnQueriesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnSavedSearchesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnSavedSearchesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnSavedSearchesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnNotesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNotesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNotesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnNoteGroupspaceNotesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNoteGroupspaceNotesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnNoteGroupspaceNotesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnResourcesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnResourcesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnResourcesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnThreadsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnThreadsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnThreadsDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnMessagesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnMessagesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnMessagesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnThreadChangesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnThreadChangesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnThreadChangesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnIdentitiesCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnIdentitiesUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnIdentitiesDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnUsersCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnUsersUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnUsersDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnExtUsersCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnExtUsersUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnExtUsersDeleted(const CUidVector&, DWORD) {}

void IBaseNotificationListener::OnMaterialsCreated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnMaterialsUpdated(const CUidVector&, DWORD) {}
void IBaseNotificationListener::OnMaterialsDeleted(const CUidVector&, DWORD) {}

void IBaseControllerNotificationListener::OnBaseControllerBaseOpened() {}
void IBaseControllerNotificationListener::OnBaseControllerBaseFullyOpened() {}

const std::array<BaseNotificationKind, kBaseNotificationKindCount> kBaseNotificationKinds = {
    BaseNotificationKind{u"Workspaces", {16, 0}, 4, 12, &IBaseNotificationListener::OnWorkspacesCreated,
                         &IBaseNotificationListener::OnWorkspacesUpdated, &IBaseNotificationListener::OnWorkspacesDeleted},
    BaseNotificationKind{u"WorkspaceInvitations", {17, 0}, 5, 13, &IBaseNotificationListener::OnWorkspaceInvitationsCreated,
                         &IBaseNotificationListener::OnWorkspaceInvitationsUpdated, &IBaseNotificationListener::OnWorkspaceInvitationsDeleted},
    BaseNotificationKind{u"WorkspaceMemberships", {18, 0}, 6, 14, &IBaseNotificationListener::OnWorkspaceMembershipsCreated,
                         &IBaseNotificationListener::OnWorkspaceMembershipsUpdated, &IBaseNotificationListener::OnWorkspaceMembershipsDeleted},
    BaseNotificationKind{u"Groupspaces", {26, 0}, 20, 16, &IBaseNotificationListener::OnGroupspacesCreated,
                         &IBaseNotificationListener::OnGroupspacesUpdated, &IBaseNotificationListener::OnGroupspacesDeleted},
    BaseNotificationKind{u"GroupspaceInvitations", {27, 0}, 21, 17, &IBaseNotificationListener::OnGroupspaceInvitationsCreated,
                         &IBaseNotificationListener::OnGroupspaceInvitationsUpdated, &IBaseNotificationListener::OnGroupspaceInvitationsDeleted},
    BaseNotificationKind{u"GroupspaceMemberships", {28, 0}, 22, 18, &IBaseNotificationListener::OnGroupspaceMembershipsCreated,
                         &IBaseNotificationListener::OnGroupspaceMembershipsUpdated, &IBaseNotificationListener::OnGroupspaceMembershipsDeleted},
    BaseNotificationKind{u"Notebooks", {5, 14}, 7, 0, &IBaseNotificationListener::OnNotebooksCreated,
                         &IBaseNotificationListener::OnNotebooksUpdated, &IBaseNotificationListener::OnNotebooksDeleted},
    BaseNotificationKind{u"NotebookGroupspaceNotebooks", {29, 0}, 25, 21, &IBaseNotificationListener::OnNotebookGroupspaceNotebooksCreated,
                         &IBaseNotificationListener::OnNotebookGroupspaceNotebooksUpdated, &IBaseNotificationListener::OnNotebookGroupspaceNotebooksDeleted},
    BaseNotificationKind{u"Tags", {2, 0}, 8, 1, &IBaseNotificationListener::OnTagsCreated,
                         &IBaseNotificationListener::OnTagsUpdated, &IBaseNotificationListener::OnTagsDeleted},
    BaseNotificationKind{u"Queries", {7, 0}, 9, 2, &IBaseNotificationListener::OnQueriesCreated,
                         &IBaseNotificationListener::OnQueriesUpdated, &IBaseNotificationListener::OnQueriesDeleted},
    BaseNotificationKind{u"SavedSearches", {6, 0}, 10, 3, &IBaseNotificationListener::OnSavedSearchesCreated,
                         &IBaseNotificationListener::OnSavedSearchesUpdated, &IBaseNotificationListener::OnSavedSearchesDeleted},
    BaseNotificationKind{u"Notes", {1, 0}, 11, 4, &IBaseNotificationListener::OnNotesCreated,
                         &IBaseNotificationListener::OnNotesUpdated, &IBaseNotificationListener::OnNotesDeleted},
    BaseNotificationKind{u"NoteGroupspaceNotes", {30, 0}, 24, 20, &IBaseNotificationListener::OnNoteGroupspaceNotesCreated,
                         &IBaseNotificationListener::OnNoteGroupspaceNotesUpdated, &IBaseNotificationListener::OnNoteGroupspaceNotesDeleted},
    BaseNotificationKind{u"Resources", {4, 0}, 12, 5, &IBaseNotificationListener::OnResourcesCreated,
                         &IBaseNotificationListener::OnResourcesUpdated, &IBaseNotificationListener::OnResourcesDeleted},
    BaseNotificationKind{u"Threads", {52, 0}, 13, 6, &IBaseNotificationListener::OnThreadsCreated,
                         &IBaseNotificationListener::OnThreadsUpdated, &IBaseNotificationListener::OnThreadsDeleted},
    BaseNotificationKind{u"Messages", {50, 0}, 14, 7, &IBaseNotificationListener::OnMessagesCreated,
                         &IBaseNotificationListener::OnMessagesUpdated, &IBaseNotificationListener::OnMessagesDeleted},
    BaseNotificationKind{u"ThreadChanges", {55, 0}, 15, 8, &IBaseNotificationListener::OnThreadChangesCreated,
                         &IBaseNotificationListener::OnThreadChangesUpdated, &IBaseNotificationListener::OnThreadChangesDeleted},
    BaseNotificationKind{u"Identities", {53, 0}, 16, 9, &IBaseNotificationListener::OnIdentitiesCreated,
                         &IBaseNotificationListener::OnIdentitiesUpdated, &IBaseNotificationListener::OnIdentitiesDeleted},
    BaseNotificationKind{u"Users", {13, 0}, 17, 10, &IBaseNotificationListener::OnUsersCreated,
                         &IBaseNotificationListener::OnUsersUpdated, &IBaseNotificationListener::OnUsersDeleted},
    BaseNotificationKind{u"ExtUsers", {15, 0}, 18, 11, &IBaseNotificationListener::OnExtUsersCreated,
                         &IBaseNotificationListener::OnExtUsersUpdated, &IBaseNotificationListener::OnExtUsersDeleted},
    BaseNotificationKind{u"Materials", {21, 0}, 23, 19, &IBaseNotificationListener::OnMaterialsCreated,
                         &IBaseNotificationListener::OnMaterialsUpdated, &IBaseNotificationListener::OnMaterialsDeleted},
};

int BaseNotificationKindOfType(UINT itemType)
{
    const UINT type = itemType & 0xFF;
    if (type == 0)
        return -1;
    for (size_t row = 0; row < kBaseNotificationKinds.size(); ++row) {
        const BaseNotificationKind& kind = kBaseNotificationKinds[row];
        if (kind.itemTypes[0] == type || kind.itemTypes[1] == type)
            return static_cast<int>(row);
    }
    return -1;
}
