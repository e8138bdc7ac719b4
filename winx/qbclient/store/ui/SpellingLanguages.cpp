#include "qbclient/store/ui/SpellingLanguages.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/FindFiles.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"

namespace {

struct LanguageName {
    const char16_t* code;
    const char16_t* name;
};

constexpr LanguageName kLanguageNames[] = {
    {u"bg-BG", u"Bulgarian (Bulgaria)"},   {u"ca-ES", u"Catalan (Spain)"},
    {u"cs-CZ", u"Czech (Czech Republic)"}, {u"da-DK", u"Danish (Denmark)"},
    {u"de-CH", u"German (Switzerland)"},   {u"de-DE", u"German (Germany)"},
    {u"el-GR", u"Greek (Greece)"},         {u"en-AU", u"English (Australia)"},
    {u"en-CA", u"English (Canada)"},       {u"en-GB", u"English (United Kingdom)"},
    {u"en-US", u"English (United States)"}, {u"es-ES", u"Spanish (Spain)"},
    {u"fi-FI", u"Finnish (Finland)"},      {u"fr-CA", u"French (Canada)"},
    {u"fr-FR", u"French (France)"},        {u"hr-HR", u"Croatian (Croatia)"},
    {u"hu-HU", u"Hungarian (Hungary)"},    {u"it-IT", u"Italian (Italy)"},
    {u"ja-JP", u"Japanese (Japan)"},       {u"ko-KR", u"Korean (Korea)"},
    {u"nb-NO", u"Norwegian Bokmål (Norway)"}, {u"nl-NL", u"Dutch (Netherlands)"},
    {u"pl-PL", u"Polish (Poland)"},        {u"pt-BR", u"Portuguese (Brazil)"},
    {u"pt-PT", u"Portuguese (Portugal)"},  {u"ro-RO", u"Romanian (Romania)"},
    {u"ru-RU", u"Russian (Russia)"},       {u"sk-SK", u"Slovak (Slovakia)"},
    {u"sv-SE", u"Swedish (Sweden)"},       {u"tr-TR", u"Turkish (Turkey)"},
};

constexpr const char16_t* kDictionaryPrefix = u"Dict";

// Whether `code` is one of the ";" entries of `list`.
bool ListHolds(const CString& list, const CString& code)
{
    int start = 0;
    while (start <= list.GetLength()) {
        int end = list.Find(u';', start);
        if (end < 0)
            end = list.GetLength();
        if (list.Mid(start, end - start) == code)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

CString GetLanguageDisplayName(const CString& code)
{
    for (const LanguageName& entry : kLanguageNames) {
        if (code.CompareNoCase(entry.code) == 0)
            return entry.name;
    }
    return code;
}

// ---- CSpellingController ----

CSpellingController& CSpellingController::Instance()
{
    return *CSingletonT<CSpellingController>::Instance();
}

CString CSpellingController::GetSpellingFolder() const
{
    if (!m_folder.IsEmpty())
        return m_folder;
    CString folder = Context::GetProgramFolder();
    AddTrailingBackslash(folder);
    return folder + u"spelling";
}

bool CSpellingController::GetAvailableLanguages(std::vector<CString>& codes) const
{
    CString pattern = GetSpellingFolder();
    AddTrailingBackslash(pattern);
    std::vector<CString> files;
    if (!FindMatchingFiles(pattern + kDictionaryPrefix + u"*.dic", files))
        return false;
    const int prefixLength = CString(kDictionaryPrefix).GetLength();
    for (const CString& file : files) {
        CString code = FindFileName(file.GetString());
        RemoveExtension(code);
        code = code.Mid(prefixLength);
        QB_LOG_DEBUG(u"CSpellingController::GetAvailableLanguages: %s\n", code.GetString());
        codes.push_back(code);
    }
    return true;
}

// ---- CSelectLanguagesDlg::CLanguageList ----

int CSelectLanguagesDlg::CLanguageList::AddItem(const CString& code, bool checked)
{
    m_rows.push_back({code, GetLanguageDisplayName(code), checked ? kChecked : kUnchecked});
    return static_cast<int>(m_rows.size()) - 1;
}

bool CSelectLanguagesDlg::CLanguageList::Init(const CString& selected, const CString& defaultLanguage)
{
    std::vector<CString> codes;
    if (!CSpellingController::Instance().GetAvailableLanguages(codes))
        return false;
    int firstChecked = -1;
    for (const CString& code : codes) {
        const bool checked = selected.IsEmpty() ? code == defaultLanguage : ListHolds(selected, code);
        const int row = AddItem(code, checked);
        if (checked && firstChecked < 0)
            firstChecked = row;
    }
    if (firstChecked > 0)
        m_visibleRow = firstChecked;
    return true;
}

// ---- CSelectLanguagesDlg ----

CSelectLanguagesDlg::CSelectLanguagesDlg(const CString& selected, const CString& defaultLanguage, CString& result)
    : m_selected(selected), m_defaultLanguage(defaultLanguage), m_result(result)
{
    QB_LOG_DEBUG(u"CSelectLanguagesDlg::ctor: %08x\n", qb::AddressForLog(this));
}

CSelectLanguagesDlg::~CSelectLanguagesDlg()
{
    QB_LOG_DEBUG(u"CSelectLanguagesDlg::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSelectLanguagesDlg::OnInitDialog()
{
    m_listEnabled = m_languageList.Init(m_selected, m_defaultLanguage);
    return false;
}

void CSelectLanguagesDlg::OnCloseCmd(UINT id)
{
    if (id == ID_OK) {
        CString chosen;
        for (const CLanguageList::Row& row : m_languageList.GetRows()) {
            if (row.stateImage != kChecked)
                continue;
            if (!chosen.IsEmpty())
                chosen += u";";
            chosen += row.code;
        }
        m_result = chosen;
    }
    m_endResult = id;
}
