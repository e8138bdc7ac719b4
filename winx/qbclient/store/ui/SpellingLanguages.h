#pragma once
// The spelling languages the options let the user choose, and the list of
// the spelling-languages dialog (CSelectLanguagesDlg).
//
// CSpellingController knows the installed spelling dictionaries: one
// "Dict<code>.dic" file per language in the spelling folder.
// CSelectLanguagesDlg::CLanguageList is the check-box list of those
// languages; the choice travels as one text, the codes joined by ";".
// This is the list's logic; the list-view window comes with the options
// dialog's windows.

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

// The display name of a language code ("de-DE": "German (Germany)"), from a
// table of the dictionaries' languages compared without regard to case;
// the code itself for a code not in the table.
CString GetLanguageDisplayName(const CString& code);

class CSpellingController {
public:
    static CSpellingController& Instance();

    // The codes of the dictionaries of the spelling folder, in the order of
    // the file search; false when the folder cannot be searched.
    bool GetAvailableLanguages(std::vector<CString>& codes) const;
    // The folder of the dictionaries: the program folder's "spelling" until
    // another is set.
    void SetSpellingFolder(const CString& folder) { m_folder = folder; }
    CString GetSpellingFolder() const;

private:
    CString m_folder;
};

class CSelectLanguagesDlg {
public:
    enum : UINT { ID_OK = 1, ID_CANCEL = 2, IDC_LANGUAGE_LIST = 1000 };
    // State images of a row's check box.
    static constexpr UINT kUnchecked = 1;
    static constexpr UINT kChecked = 2;

    class CLanguageList {
    public:
        struct Row {
            CString code;
            CString displayName;
            UINT stateImage = kUnchecked;
        };

        // Appends a row; its index.
        int AddItem(const CString& code, bool checked);
        // Fills the list from the installed languages: a row is checked when
        // its code is one of the ";" entries of `selected`, or, with nothing
        // selected, when it is the default language. False when the
        // languages cannot be had.
        bool Init(const CString& selected, const CString& defaultLanguage);

        const std::vector<Row>& GetRows() const { return m_rows; }
        void SetStateImage(int row, UINT image) { m_rows.at(static_cast<size_t>(row)).stateImage = image; }
        // The row scrolled into view by Init (-1: none).
        int GetVisibleRow() const { return m_visibleRow; }

    private:
        std::vector<Row> m_rows;
        int m_visibleRow = -1;
    };

    // `result` receives the new choice when the user confirms.
    CSelectLanguagesDlg(const CString& selected, const CString& defaultLanguage, CString& result);
    ~CSelectLanguagesDlg();
    CSelectLanguagesDlg(const CSelectLanguagesDlg&) = delete;
    CSelectLanguagesDlg& operator=(const CSelectLanguagesDlg&) = delete;

    // Fills the list; without languages it stays empty and disabled.
    bool OnInitDialog();
    // OK stores the checked rows' codes joined by ";"; both end the dialog.
    void OnCloseCmd(UINT id);

    CLanguageList& GetLanguageList() { return m_languageList; }
    bool IsListEnabled() const { return m_listEnabled; }
    UINT GetResult() const { return m_endResult; }

private:
    CLanguageList m_languageList;
    CString m_selected;
    CString m_defaultLanguage;
    CString& m_result;
    bool m_listEnabled = true;
    UINT m_endResult = 0;
};
