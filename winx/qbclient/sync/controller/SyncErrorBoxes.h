#pragma once
// The message boxes of failed runs and of a single note's sync error. They
// are shown through the dialog service by key, with their values; the
// interface-language texts belong to the message-box table.

#include "qbclient/sync/controller/SyncControllerHooks.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <utility>
#include <vector>

class CQBBase;

// Asks a defined message box by key, with its values; the button chosen.
CString AskMessageBox(const char16_t* name, std::vector<std::pair<CString, CString>> parameters = {},
                      std::vector<CString> buttons = {u"OK"}, const CString& defaultButton = u"OK");

// The user-visible message of a linked notebook that failed; empty when
// the database is not open.
CString LinkedNotebookErrorMessage(CQBBase* database, UINT notebookUid);

// After a failed run, by its error code: 16, 17, 18, 19 and 23 show the
// limit that was reached with the account's count (true); other codes show
// nothing (false).
bool ShowLimitReached(CQBBase& database, int code);
// "SyncFailedDueToOutdatedClient"; always false (the caller then closes the
// application).
bool ShowOutdatedClient();
// "Password update needed" for the user, then the reset-password page;
// true when the page opened.
bool ShowPasswordExpiredFor(const CString& userName, ISyncControllerHooks& hooks);

// Explains a note's sync error when the user clicks its mark in a list.
class NoteSyncErrorPresenter {
public:
    NoteSyncErrorPresenter(CQBBase& database, UINT noteUid, ISyncControllerHooks& hooks);
    // False when the note carries no error information (nothing shown).
    bool Show();

private:
    bool ShowQuotaError();
    bool ShowLimitError();
    bool ShowInvalidDataError();
    bool ShowGenericError();
    // Shows a note box with "Panic" and "Cancel"; "Panic" contacts support.
    void ShowNoteBox(const char16_t* name, const char16_t* parameter = nullptr, const CString& value = CString());
    bool IsDatabaseOpen() const;

    CQBBase& m_database;
    UINT m_noteUid;
    ISyncControllerHooks& m_hooks;
    CString m_errorText;
    CString m_errorCode;
    CString m_parameter;
};
