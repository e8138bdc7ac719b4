#include "qbclient/sync/controller/SyncNotifications.h"

#include <array>

namespace {

struct SyncErrorText {
    const char16_t* key;
    const char16_t* text;
};

// Index = run error code; 21 has no text of its own.
constexpr std::array<SyncErrorText, 24> kErrorTexts = {{
    {nullptr, nullptr},
    {u"SyncError_syncFailedForUnknownReason", u"Sync failed for unknown reason"},
    {u"SyncError_syncFailedDueToServerProblem", u"Sync failed due to unexpected problem server side"},
    {u"SyncError_syncFailedDueToClientBehavior", u"Sync failed due to unexpected behavior client side"},
    {u"SyncError_syncFailedDueToClientPermissions", u"Sync failed because of insufficient permissions"},
    {u"SyncError_syncFailedDueToQuotaReached", u"You have reached the quota for your account"},
    {u"SyncError_syncFailedDueToInvalidAuth", u"Invalid username and/or password"},
    {u"SyncError_syncFailedDueToServiceDown", u"Service is temporarily unavailable"},
    {u"SyncError_syncFailedDueToOOM",
     u"Due to system resources, we can't sync a note of this size. Please reduce note size by removing resources and try again."},
    {u"SyncError_syncCouldnotConnectToServer", u"Could not connect to Coralink server"},
    {u"SyncError_syncConnectionToServerLost", u"Connection with Coralink server lost"},
    {u"SyncError_syncInvalidProtocolVersion", u"This Coralink client version is not supported"},
    {u"SyncError_syncNotebookIsNoLongerShared", u"Sync failed because of insufficient permissions"},
    {u"SyncError_syncPasswordExpired", u"Password expired"},
    {u"SyncError_syncAuthTokenExpired",
     u"This application's access was revoked via the Coralink web service, please re-enter your password"},
    {u"SyncError_syncTooManyAttempts", u"Too many recent sync attempts were made"},
    {u"SyncError_syncFailedDueToNotebooksLimitReached", u"Sync failed due to reaching notebooks limit"},
    {u"SyncError_syncFailedDueToWorkspacesLimitReached", u"Sync failed due to reaching spaces limit"},
    {u"SyncError_syncFailedDueToTagsLimitReached", u"Sync failed due to reaching tags limit"},
    {u"SyncError_syncFailedDueToSavedSearchesLimitReached", u"Sync failed due to reaching saved searches limit"},
    {u"SyncError_syncFailedDueToSendingMailLimitReached", u"Sync failed due to sending mails limit"},
    {nullptr, nullptr},
    {u"SyncError_syncFailedDueToOutdatedClient",
     u"Sync failed due to outdated version of the application. Please update to a newer version."},
    {u"SyncError_syncFailedDueToBusinessNotebooksLimitReached", u"Sync failed due to reaching team notebooks limit"},
}};

const SyncErrorText* FindErrorText(int code)
{
    if (code < 0 || code >= static_cast<int>(kErrorTexts.size()) || !kErrorTexts[static_cast<size_t>(code)].key)
        return nullptr;
    return &kErrorTexts[static_cast<size_t>(code)];
}

}  // namespace

CString SyncErrorKey(int code)
{
    const SyncErrorText* text = FindErrorText(code);
    return text ? CString(text->key) : CString(u"SyncError_unknown");
}

CString SyncErrorMessage(int code)
{
    if (const SyncErrorText* text = FindErrorText(code))
        return text->text;
    CString message;
    message.Format(u"Error: %d", code);
    return message;
}
