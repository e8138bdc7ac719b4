#include "qbclient/sync/base/SyncErrorKind.h"

#include <array>

namespace qbsync {

std::string SyncErrorKindName(int kind)
{
    static constexpr std::array<const char*, 23> kNames = {
        "syncNoError",
        "syncFailedForUnknownReason",
        "syncFailedDueToServerProblem",
        "syncFailedDueToClientBehavior",
        "syncFailedDueToClientPermissions",
        "syncFailedDueToQuotaReached",
        "syncFailedDueToInvalidAuth",
        "syncFailedDueToServiceDown",
        "syncFailedDueToOOM",
        "syncCouldnotConnectToServer",
        "syncConnectionToServerLost",
        "syncInvalidProtocolVersion",
        "syncNotebookIsNoLongerShared",
        "syncPasswordExpired",
        "syncAuthTokenExpired",
        "syncTooManyAttempts",
        "syncFailedDueToNotebooksLimitReached",
        "syncFailedDueToWorkspacesLimitReached",
        "syncFailedDueToTagsLimitReached",
        "syncFailedDueToSavedSearchesLimitReached",
        "syncFailedDueToSendingMailLimitReached",
        nullptr,
        "syncFailedDueToOutdatedClient",
    };
    if (kind >= 0 && kind < static_cast<int>(kNames.size()) && kNames[static_cast<size_t>(kind)])
        return kNames[static_cast<size_t>(kind)];
    return "SyncError:" + std::to_string(kind);
}

}  // namespace qbsync
