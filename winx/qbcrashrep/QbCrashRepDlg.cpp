#include "qbcrashrep/QbCrashRepDlg.h"

#include "platform/Shell.h"

#include <atomic>
#include <sys/stat.h>

namespace {

// The page of the privacy policy that message 115 names.
constexpr const char16_t* kPrivacyPolicyUrl = u"https://www.coralink.app/legal/privacy/";

std::atomic<ICrashReportPrompt*> g_prompt{nullptr};

struct CStringEntry {
    UINT id;
    const char16_t* english;
    const char16_t* chinese;  // null: the language has none
};

constexpr CStringEntry kStrings[] = {
    {102, u"{0} has encountered a problem and needs to close.  We are sorry for the inconvenience.",
     u"{0} 遇到问题，需要关闭。我们对由此带来的不便表示歉意。"},
    {103, u"Fatal error", u"严重错误"},
    {114,
     u"To help us diagnose the cause of this error and improve this software, we have created an error report that you can send to us.",
     u"我们已创建一份错误报告，您可以将其发送给我们。报告将以匿名方式发送，并将被严格保密。"},
    {115, nullptr, u"请描述发生此错误时您正在进行的操作，然后单击“发送”按钮。"},
    {116,
     u"If you would like to view or edit the log that will be sent to Coralink as part of the error report, click the \"Open Log\" button.",
     nullptr},
    {117, u"Please describe what you were doing when this error occurred, and click \"Send\" button.", nullptr},
    {118, u"Your e-mail (optional):", u"您的电子邮件（可选）："},
    {119,
     u"A previous instance of {0} encountered a problem and closed unexpectedly.  We are sorry for the inconvenience.",
     u"{0} 的上一个实例遇到问题并意外关闭。我们对由此带来的不便表示歉意。"},
};

bool IsExistingFile(const CString& path)
{
    struct stat info{};
    return !path.IsEmpty() && ::stat(path.ToUtf8().c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

CString LoadCrashRepString(UINT id, CrashRepLanguage language)
{
    for (const CStringEntry& entry : kStrings) {
        if (entry.id != id)
            continue;
        if (language == CrashRepLanguage::ChineseSimplified)
            return CString(entry.chinese);
        if (id == 115)
            return CString(u"We will treat this report as confidential, and the terms of our Privacy Policy (") +
                   kPrivacyPolicyUrl + u") apply to data contained in this error report.";
        return CString(entry.english);
    }
    return {};
}

CString FormatCrashRepString(UINT id, CrashRepLanguage language, const CString& argument)
{
    CString text = LoadCrashRepString(id, language);
    text.Replace(u"{0}", argument.GetString());
    return text;
}

ICrashReportPrompt* SetCrashReportPrompt(ICrashReportPrompt* prompt)
{
    return g_prompt.exchange(prompt);
}

CQbCrashRepDlg::CQbCrashRepDlg(CString textPath, bool earlierCrash, CString hostTitle, CString email,
                               CrashRepLanguage language)
    : m_textPath(std::move(textPath)),
      m_earlierCrash(earlierCrash),
      m_hostTitle(std::move(hostTitle)),
      m_initialEmail(std::move(email)),
      m_language(language),
      m_openLogEnabled(HasControl(IDC_OPEN_LOG) && IsExistingFile(m_textPath))
{
}

INT_PTR CQbCrashRepDlg::DoModal()
{
    ICrashReportPrompt* prompt = g_prompt.load();
    return prompt ? prompt->Run(*this) : kCrashRepCancel;
}

bool CQbCrashRepDlg::HasControl(int id) const
{
    if (m_language == CrashRepLanguage::English)
        return id >= IDC_HEADLINE && id <= IDC_OPEN_LOG;
    return id >= IDC_HEADLINE && id <= IDC_EMAIL && id != IDC_OPEN_LOG_HINT && id != IDC_DESCRIBE;
}

CString CQbCrashRepDlg::ControlText(int id) const
{
    if (!HasControl(id))
        return {};
    switch (id) {
    case IDC_HEADLINE:
        return FormatCrashRepString(m_earlierCrash ? 119 : 102, m_language, m_hostTitle);
    case IDC_INTRO:
        return LoadCrashRepString(114, m_language);
    case IDC_PRIVACY:
        return LoadCrashRepString(115, m_language);
    case IDC_OPEN_LOG_HINT:
        return LoadCrashRepString(116, m_language);
    case IDC_DESCRIBE:
        return LoadCrashRepString(117, m_language);
    case IDC_EMAIL_LABEL:
        return LoadCrashRepString(118, m_language);
    default:
        return {};
    }
}

INT_PTR CQbCrashRepDlg::OnSend(const CString& description, const CString& email)
{
    m_description = description;
    m_email = email;
    return kCrashRepSend;
}

void CQbCrashRepDlg::OnOpenLog()
{
    if (!IsExistingFile(m_textPath) || !winx::OpenWithDefaultHandler(m_textPath))
        m_openLogEnabled = false;
}
