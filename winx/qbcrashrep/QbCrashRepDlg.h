#pragma once
// CQbCrashRepDlg: the crash report dialog's logic, in which the user decides
// whether a report is sent, describes what happened, may give an e-mail
// address and may open the text report first.
//
// The window itself is drawn by the user interface, which registers an
// ICrashReportPrompt that shows it; without one (a headless process) the
// dialog answers as its Cancel button does, so nothing is sent unasked.
//
// Ownership: one dialog per report, on the stack of the report routine; the
// prompt is borrowed and must outlive every report.
// Threads: the thread that runs the report routine.

#include "platform/String.h"
#include "platform/Types.h"

inline constexpr INT_PTR kCrashRepSend = 1;    // "&Send"
inline constexpr INT_PTR kCrashRepCancel = 2;  // "&Cancel", Esc

// The languages of the dialog's template and texts.
enum class CrashRepLanguage { English, ChineseSimplified };

// A text of the crash reporter's string table (messages 102, 103, 114 to
// 119); empty when the language has none.
CString LoadCrashRepString(UINT id, CrashRepLanguage language);
// The text with "{0}" replaced by `argument`.
CString FormatCrashRepString(UINT id, CrashRepLanguage language, const CString& argument);

class CQbCrashRepDlg;

class ICrashReportPrompt {
public:
    // Shows the dialog modally; kCrashRepSend after CQbCrashRepDlg::OnSend,
    // else kCrashRepCancel.
    virtual INT_PTR Run(CQbCrashRepDlg& dialog) = 0;

protected:
    ~ICrashReportPrompt() = default;
};

// Registers the prompt (null: none); returns the one before.
ICrashReportPrompt* SetCrashReportPrompt(ICrashReportPrompt* prompt);

class CQbCrashRepDlg {
public:
    // Control ids of the template.
    enum : int {
        IDC_HEADLINE = 1001,
        IDC_INTRO = 1002,
        IDC_PRIVACY = 1003,
        IDC_OPEN_LOG_HINT = 1004,
        IDC_DESCRIBE = 1005,
        IDC_DESCRIPTION = 1006,
        IDC_EMAIL_LABEL = 1007,
        IDC_EMAIL = 1008,
        IDC_OPEN_LOG = 1009,
    };

    // `email` is what the e-mail box starts with (the last signed-in user,
    // shown so that it is never sent unseen).
    CQbCrashRepDlg(CString textPath, bool earlierCrash, CString hostTitle, CString email,
                   CrashRepLanguage language = CrashRepLanguage::English);

    // Runs the registered prompt; kCrashRepCancel without one.
    INT_PTR DoModal();

    CrashRepLanguage Language() const { return m_language; }
    // Whether the language's template has the control.
    bool HasControl(int id) const;
    // The text a static control shows (empty for one the template lacks).
    CString ControlText(int id) const;
    // The e-mail box's starting text.
    const CString& InitialEmail() const { return m_initialEmail; }
    bool IsOpenLogEnabled() const { return m_openLogEnabled; }

    // "&Send": keeps what the two boxes hold.
    INT_PTR OnSend(const CString& description, const CString& email);
    // "&Open Log": opens the text report with the handler of text files; a
    // missing file or a failed start disables the button.
    void OnOpenLog();

    const CString& Description() const { return m_description; }
    const CString& Email() const { return m_email; }
    const CString& TextPath() const { return m_textPath; }

private:
    CString m_description;
    CString m_email;
    CString m_textPath;
    bool m_earlierCrash;
    CString m_hostTitle;
    CString m_initialEmail;
    CrashRepLanguage m_language;
    bool m_openLogEnabled;
};
