#pragma once
// The failure kinds of store calls and sync runs. The store connections set
// them when they report a failure; the sync tasks copy them into the results
// of their phases, and the sync result report sends them by name.

#include <string>

namespace qbsync {

enum SyncErrorKind : int {
    syncNoError = 0,
    syncFailedForUnknownReason = 1,
    syncFailedDueToServerProblem = 2,
    syncFailedDueToClientBehavior = 3,
    syncFailedDueToClientPermissions = 4,
    syncFailedDueToQuotaReached = 5,
    syncFailedDueToInvalidAuth = 6,
    syncFailedDueToServiceDown = 7,
    syncFailedDueToOOM = 8,
    syncCouldnotConnectToServer = 9,
    syncConnectionToServerLost = 10,
    syncInvalidProtocolVersion = 11,
    syncNotebookIsNoLongerShared = 12,
    syncPasswordExpired = 13,
    syncAuthTokenExpired = 14,
    syncTooManyAttempts = 15,
    syncFailedDueToNotebooksLimitReached = 16,
    syncFailedDueToWorkspacesLimitReached = 17,
    syncFailedDueToTagsLimitReached = 18,
    syncFailedDueToSavedSearchesLimitReached = 19,
    syncFailedDueToSendingMailLimitReached = 20,
    // 21 is not used; 23 (business notebooks limit) has no name.
    syncFailedDueToOutdatedClient = 22,
};

// The name the sync result report sends for a kind; "SyncError:%d" for a
// value without one.
std::string SyncErrorKindName(int kind);

}  // namespace qbsync
