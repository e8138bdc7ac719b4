#include "qbclient/sync/controller/SyncErrorBoxes.h"

#include "qbclient/sync/controller/SyncNotifications.h"

#include "qbclient/api/values/AccountLimits.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include <vector>

namespace {

CString Number(LONGLONG value)
{
    CString text;
    text.Format(u"%I64d", value);
    return text;
}

}  // namespace

CString AskMessageBox(const char16_t* name, std::vector<std::pair<CString, CString>> parameters,
                      std::vector<CString> buttons, const CString& defaultButton)
{
    MessageBoxRequest request;
    request.name = name;
    request.parameters = std::move(parameters);
    request.buttons = std::move(buttons);
    request.defaultButton = defaultButton;
    return GetDialogService().ShowMessageBox(request);
}

namespace {

UINT ListCount(CQBBase& database, AttrDict list)
{
    CSharedLockGuard hold(&database.GetLock());
    CTran tran(&database);
    return database.GetListMemberCountInTran(tran, database.Aid(list));
}

}  // namespace

CString LinkedNotebookErrorMessage(CQBBase* database, UINT notebookUid)
{
    if (!database || (database->GetState() & BASE_STATE_OPEN) == 0)
        return CString();
    const UINT errorInfo = database->Aid(AttrDict::SYNC_ERRORINFO);
    if (database->GetText(notebookUid, errorInfo, 0) != u"QUOTA_REACHED")
        return SyncErrorMessage(1);
    // The string "LinkedNotebookSyncError_syncFailedDueToQuotaReached".
    CString message =
        u"Failed to add or edit a note in shared notebook \"{0}\" shared by {1}. That account has reach it's upload limit.";
    message.Replace(u"{0}", database->GetItemNameString(notebookUid, false).GetString());
    message.Replace(u"{1}",
                    database->GetText(notebookUid, database->Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), 0).GetString());
    return message;
}

bool ShowLimitReached(CQBBase& database, int code)
{
    quillbox::orbis::AccountLimits limits;
    qbsync::CQBTier2AccountLimits(&database).GetLimits(limits);
    const struct {
        int code;
        const char16_t* box;
        const char16_t* maxName;
        const char16_t* countName;
        LONGLONG limit;
        AttrDict list;
    } kBoxes[] = {
        {16, u"SyncFailedDueToNotebooksLimitReached", u"MaxNotebooks", u"NotebooksCount",
         limits.userNotebookCountMax, AttrDict::NOTEBOOKS},
        {17, u"SyncFailedDueToWorkspacesLimitReached", u"MaxWorkspaces", u"WorkspacesCount",
         limits.userWorkspaceCountMax, AttrDict::WORKSPACES},
        {18, u"SyncFailedDueToTagsLimitReached", u"MaxTags", u"TagsCount", limits.userTagCountMax,
         AttrDict::CATEGORIES},
        {19, u"SyncFailedDueToSavedSearchesLimitReached", u"MaxSavedSearches", u"SavedSearchesCount",
         limits.userSavedSearchesMax, AttrDict::SAVED_SEARCHES},
        {23, u"SyncFailedDueToBusinessNotebooksLimitReached", u"MaxNotebooks", u"NotebooksCount",
         limits.userLinkedNotebookMax, AttrDict::LINKED_NOTEBOOKS},
    };
    for (const auto& box : kBoxes) {
        if (box.code == code) {
            AskMessageBox(box.box, {{box.maxName, Number(box.limit)}, {box.countName, Number(ListCount(database, box.list))}});
            return true;
        }
    }
    return false;
}

bool ShowOutdatedClient()
{
    AskMessageBox(u"SyncFailedDueToOutdatedClient", {}, {u"LogOut"}, u"LogOut");
    return false;
}

bool ShowPasswordExpiredFor(const CString& userName, ISyncControllerHooks& hooks)
{
    const bool english = GetUiLanguageCode() == u"en";
    AskMessageBox(u"GenericMessage",
        {{u"Message", english ? u"Your password has expired. Please reset it now." : u"Password update needed."}},
        {u"OK"}, u"OK");
    return hooks.OpenResetPasswordPage(userName);
}

// ---- NoteSyncErrorPresenter ----

NoteSyncErrorPresenter::NoteSyncErrorPresenter(CQBBase& database, UINT noteUid, ISyncControllerHooks& hooks)
    : m_database(database), m_noteUid(noteUid), m_hooks(hooks)
{
    const UINT errorInfo = database.Aid(AttrDict::SYNC_ERRORINFO);
    m_errorText = database.GetText(noteUid, errorInfo, 0);
    m_errorCode = database.GetText(noteUid, errorInfo, 1);
    m_parameter = database.GetText(noteUid, errorInfo, 2);
}

bool NoteSyncErrorPresenter::IsDatabaseOpen() const { return (m_database.GetState() & BASE_STATE_OPEN) != 0; }

void NoteSyncErrorPresenter::ShowNoteBox(const char16_t* name, const char16_t* parameter, const CString& value)
{
    std::vector<std::pair<CString, CString>> parameters;
    if (parameter)
        parameters.emplace_back(parameter, value);
    if (AskMessageBox(name, std::move(parameters), {u"Panic", u"Cancel"}, u"Cancel") == u"Panic")
        m_hooks.ContactSupport();
}

bool NoteSyncErrorPresenter::Show()
{
    if (m_errorText.IsEmpty() && m_errorCode.IsEmpty() && m_parameter.IsEmpty())
        return false;
    if (m_errorCode == u"QUOTA_REACHED")
        return ShowQuotaError();
    if (m_errorCode == u"LIMIT_REACHED")
        return ShowLimitError();
    if (m_errorCode == u"QBML_VALIDATION") {
        ShowNoteBox(u"SyncErrorQBMLValidation", u"ErrorInfo", m_parameter);
        return true;
    }
    if (m_errorCode == u"BAD_DATA_FORMAT" && ShowInvalidDataError())
        return true;
    return ShowGenericError();
}

bool NoteSyncErrorPresenter::ShowGenericError()
{
    ShowNoteBox(u"SyncErrorGeneric", u"ErrorText", m_errorText);
    return true;
}

bool NoteSyncErrorPresenter::ShowQuotaError()
{
    if (m_parameter == u"Accounting.uploadLimit" && IsDatabaseOpen()) {
        if (m_database.IsLinkedNote(m_noteUid)) {
            const UINT notebook = m_database.GetNoteNotebook(m_noteUid);
            const CString owner = m_database.GetText(notebook, m_database.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), 0);
            if (owner.IsEmpty())
                return ShowGenericError();
            ShowNoteBox(u"SyncErrorQuotaReachedLinked", u"UserName", owner);
        } else {
            ShowNoteBox(u"SyncErrorQuotaReachedAccount");
        }
        return true;
    }
    if (m_parameter != u"Accounting.uploadLimit" && m_hooks.IsGroupspaceNote(m_noteUid))
        return !AskMessageBox(u"GroupspaceNoteQuotaReachedinList", {}).IsEmpty();
    return ShowGenericError();
}

bool NoteSyncErrorPresenter::ShowLimitError()
{
    if (m_parameter == u"Note.size") {
        if (!IsDatabaseOpen())
            return ShowGenericError();
        if (m_hooks.IsGroupspaceNote(m_noteUid))
            return !AskMessageBox(u"GroupspaceNoteLimitReachedinList", {}).IsEmpty();
        ShowNoteBox(u"SyncErrorLimitReached", u"MaxSize", Number(m_database.GetMaxNoteSizeForItem(m_noteUid)));
        return true;
    }
    if (m_parameter == u"Note" && m_hooks.IsGroupspaceNote(m_noteUid))
        return !AskMessageBox(u"SyncOthersGroupspaceNoteFailedReachedMaxCount", {}).IsEmpty();
    return ShowGenericError();
}

bool NoteSyncErrorPresenter::ShowInvalidDataError()
{
    static const struct {
        const char16_t* parameter;
        const char16_t* box;
    } kBoxes[] = {
        {u"NoteAttributes.sourceURL", u"SyncErrorInvalidNoteSourceUrl"},
        {u"NoteAttributes.author", u"SyncErrorInvalidNoteAuthor"},
        {u"ResourceAttributes.sourceURL", u"SyncErrorInvalidResourceSourceUrl"},
        {u"ResourceAttributes.fileName", u"SyncErrorInvalidResourceFileName"},
    };
    for (const auto& entry : kBoxes) {
        if (m_parameter == entry.parameter) {
            ShowNoteBox(entry.box);
            return true;
        }
    }
    return false;
}
