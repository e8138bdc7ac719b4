#pragma once
// CSelectDatabaseDlg: picks one of the account databases of the Databases
// folder, listed by name without extension, for the rebuild dialog. OK is
// enabled only while a row is selected; the caller reads the selected name
// after the dialog ended with OK.
//
// This is the dialog's logic; its window comes with the UI toolkit's
// dialogs.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CSelectDatabaseDlg {
public:
    enum : UINT { ID_OK = 1, ID_CANCEL = 2 };
    // String-table keys of the texts, and their English texts.
    static constexpr const char16_t* kTitleKey = u"SelectDatabaseTitle";
    static constexpr const char16_t* kTitle = u"Select Database";
    static constexpr const char16_t* kOkKey = u"General_buttonOK";
    static constexpr const char16_t* kOk = u"OK";
    static constexpr const char16_t* kCancelKey = u"General_buttonCancel";
    static constexpr const char16_t* kCancel = u"Cancel";

    // Reads the database names; an empty or missing folder gives no rows.
    bool OnInitDialog();
    // The list's selection moved to `row` (-1: none).
    void OnLiteListSelChanged(int row);
    // OK and Cancel end the dialog; false for another identifier.
    bool OnCommand(UINT id);

    const std::vector<CString>& GetDatabaseNames() const { return m_databaseNames; }
    bool IsOkEnabled() const { return m_okEnabled; }
    const CString& GetSelectedName() const { return m_selectedName; }
    // The identifier the dialog ended with; 0 while it is open.
    UINT GetResult() const { return m_result; }

private:
    std::vector<CString> m_databaseNames;
    CString m_selectedName;
    bool m_okEnabled = false;
    UINT m_result = 0;
};
