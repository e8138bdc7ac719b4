#include "qbclient/app/base/program/MessageBoxTexts.h"

namespace {

const std::vector<MessageBoxButtonText> kOk = {{u"OK", u"OK"}};
const std::vector<MessageBoxButtonText> kPanicOrCancel = {{u"Panic", u"Contact Customer Support"},
                                                          {u"Cancel", u"Cancel"}};
constexpr const char16_t* kNoteNotSynced = u"This note could not be synchronized.";

const std::vector<MessageBoxText>& Table()
{
    static const std::vector<MessageBoxText> table = {
        // Runs that failed.
        {u"GenericMessage", u"", u"<Message/>", kOk},
        {u"SyncFailedDueToNotebooksLimitReached",
         u"Sync failed because you have more than <MaxNotebooks/> synchronized notebooks.",
         u"You have <NotebooksCount/> synchronized notebooks. Please delete some of the synchronized notebooks and try again.",
         kOk},
        {u"SyncFailedDueToWorkspacesLimitReached", u"Sync failed because you have more than <MaxWorkspaces/> spaces.",
         u"You have <WorkspacesCount/> spaces. Please delete some of the spaces and try again.", kOk},
        {u"SyncFailedDueToTagsLimitReached", u"Sync failed because you have more than <MaxTags/> tags.",
         u"You have <TagsCount/> tags. Please delete some of the existing tags and try again.", kOk},
        {u"SyncFailedDueToSavedSearchesLimitReached",
         u"Sync failed because you have more than <MaxSavedSearches/> saved searches.",
         u"You have <SavedSearchesCount/> saved searches. Please delete some of the existing saved searches and try again.",
         kOk},
        {u"SyncFailedDueToBusinessNotebooksLimitReached",
         u"Sync failed because you have more than <MaxNotebooks/> team notebooks.",
         u"You have <NotebooksCount/> team notebooks. Please contact your team administrator.", kOk},
        {u"SyncFailedDueToOutdatedClient", u"Coralink is out of date",
         u"You have an older version of Coralink that isn’t supported. You will be logged out to update Coralink so you can continue using your account.",
         {{u"LogOut", u"_Log out"}}},
        // A note's sync error.
        {u"SyncErrorGeneric", kNoteNotSynced, u"Error: <ErrorText/>", kPanicOrCancel},
        {u"SyncErrorQBMLValidation", kNoteNotSynced, u"Note content is not valid. Error: <ErrorInfo/>",
         kPanicOrCancel},
        {u"SyncErrorInvalidNoteSourceUrl", kNoteNotSynced,
         u"\"Source URL\" is not valid. Please, change or delete it and then retry to sync.", kPanicOrCancel},
        {u"SyncErrorInvalidNoteAuthor", kNoteNotSynced,
         u"Note author is not valid. Please, change or delete it and then retry to sync.", kPanicOrCancel},
        {u"SyncErrorInvalidResourceSourceUrl", kNoteNotSynced,
         u"At least one of the note resources has invalid \"Source URL\". Please, try to fix it and then retry to "
         u"sync.",
         kPanicOrCancel},
        {u"SyncErrorInvalidResourceFileName", kNoteNotSynced,
         u"One of the note resources has invalid \"File name\". Please, try to fix it and then retry to sync.",
         kPanicOrCancel},
        {u"SyncErrorLimitReached", kNoteNotSynced,
         u"This note is too large. Maximum allowed note size for this account is <MaxSize/>.", kPanicOrCancel},
        {u"SyncErrorQuotaReachedAccount", kNoteNotSynced, u"You have reached your upload quota for this month.",
         kPanicOrCancel},
        {u"SyncErrorQuotaReachedLinked", kNoteNotSynced,
         u"This note is in the notebook that belongs to <UserName/> who reached the upload quota for this month.",
         kPanicOrCancel},
        {u"SyncOthersGroupspaceNoteFailedReachedMaxCount", u"",
         u"This note cannot be synced because the space owner's account has reached the total note limit.", kOk},
        {u"GroupspaceNoteLimitReachedinList", u"",
         u"This note cannot be synced because it has reached the note size limit. Please re-edit the note.", kOk},
        {u"GroupspaceNoteQuotaReachedinList", u"",
         u"This note cannot be synced because it has reached the monthly limit.", kOk},
        // Authentication.
        {u"BusinessSecurityLoginRequired", u"You need to complete additional steps to access your Team's content.",
         u"If you click \"Ignore and Continue\", you will not be able to access Team content until you complete "
         u"these steps. In the interim, you can continue to work with your personal content.",
         {{u"IgnoreAndContinue", u"_Ignore and Continue"}, {u"Proceed", u"_Proceed"}}},
        {u"UserAuthTokenExpired", u"", u"The current user access rights have expired, please login again.", kOk},
        {u"DeviceAuthTokenExpired", u"", u"The current device access rights have expired, please login again.",
         kOk},
        {u"AuthTokenExpired", u"This application's authentication has expired.",
         u"Please re-enter your credentials.", kOk},
        {u"PasswordResetRequired", u"Your password must be reset.",
         u"Please visit Coralink on the web to create a new password.", kOk},
        // The sync-now dialog.
        {u"ProgressReportConfirmCancelProcess", u"", u"Are you sure you want to cancel the process \"<Process/>\"?",
         {{u"Yes", u"Yes"}, {u"No", u"_No"}}},
        // The sign-in dialog.
        {u"AutoUpdateOutdatedClientUpdate", u"Update Coralink to Continue",
         u"Please update to the latest version of Coralink to continue using your account.",
         {{u"Update", u"_Update Coralink"}, {u"Close", u"_Cancel"}}},
    };
    return table;
}

}  // namespace

const MessageBoxText* FindMessageBoxText(const CString& key)
{
    for (const MessageBoxText& box : Table()) {
        if (key == box.key)
            return &box;
    }
    return nullptr;
}

CString ExpandMessageBoxText(const CString& text, const std::vector<std::pair<CString, CString>>& values)
{
    CString expanded = text;
    for (const auto& [name, value] : values)
        expanded.Replace((u"<" + name + u"/>").GetString(), value.GetString());
    return expanded;
}
