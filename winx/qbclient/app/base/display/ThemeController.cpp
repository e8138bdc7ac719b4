#include "qbclient/app/base/display/ThemeController.h"

#include "platform/Folders.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/resources/ResourceData.h"
#include "qbclient/core/xml/XMLElement.h"

#include <cstdint>
#include <optional>

namespace {

constexpr const char16_t* kThemesName = u"Themes.xml";
constexpr const char16_t* kThemeChange = u"uiTheme";

int HexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// "#rrggbb" (further characters are ignored); nothing when the text does not
// start so.
std::optional<COLORREF> ParseHexColor(const CString& text)
{
    if (text.GetLength() < 7 || text[0] != u'#')
        return std::nullopt;
    BYTE parts[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexValue(text[1 + 2 * i]);
        const int low = HexValue(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            return std::nullopt;
        parts[i] = static_cast<BYTE>(high * 16 + low);
    }
    return RGB(parts[0], parts[1], parts[2]);
}

bool IsThemesRoot(const CXMLElement* root)
{
    return root && root->IsElementNamed(u"Themes");
}

Options& ProgramOptions()
{
    return Global::Instance();
}

}  // namespace

CThemeController::CThemeController()
{
    QB_LOG_DEBUG(u"CThemeController::ctor: %08x\n", qb::AddressForLog(this));
    if (COptionsController* options = CSingletonT<COptionsController>::Instance())
        options->AddListener(this);
    Reload();
}

CThemeController::~CThemeController()
{
    QB_LOG_DEBUG(u"CThemeController::dtor: %08x\n", qb::AddressForLog(this));
    if (COptionsController* options = CSingletonT<COptionsController>::Peek())
        options->RemoveListener(this);
}

bool CThemeController::Reload()
{
    m_document.Clear();
    m_currentThemeId.Empty();
    m_colors.clear();

    // A file of that name beside the program, else the built-in resource.
    // What a failed load built is no theme document: drop it.
    if (!m_document.LoadFile(kThemesName, true)) {
        m_document.Clear();
        return false;
    }

    const CString userFile = ProgramOptions().UIThemeFile.Get();
    if (!userFile.IsEmpty())
        MergeUserThemeFile(userFile);

    const CString chosen = ProgramOptions().UITheme.Get();
    if (SelectTheme(chosen))
        return true;

    const CXMLElement* root = m_document.GetRoot();
    if (!IsThemesRoot(root))
        return false;
    const CXMLElement* theme = root->GetChildElementById(u"default");
    if (!theme)
        theme = root->GetChildElement(u"Theme");
    if (!theme)
        return false;
    ApplyTheme(*theme);
    ProgramOptions().UITheme = m_currentThemeId;
    return true;
}

COLORREF CThemeController::GetColor(const char16_t* key) const
{
    if (!key)
        return 0;
    const auto found = m_colors.find(CString(key));
    return found == m_colors.end() ? 0 : found->second;
}

bool CThemeController::GetThemeIds(std::vector<CString>& ids) const
{
    const CXMLElement* root = m_document.GetRoot();
    if (!IsThemesRoot(root))
        return false;
    for (const auto& child : root->GetChildren()) {
        if (!child->IsElementNamed(u"Theme"))
            continue;
        CString id;
        if (static_cast<const CXMLElement&>(*child).GetAttribute(u"id", id))
            ids.push_back(id);
    }
    return !ids.empty();
}

bool CThemeController::GetThemeDisplayName(const char16_t* themeId, CString& name) const
{
    const CXMLElement* theme = FindTheme(themeId);
    name.Empty();
    return theme && theme->GetChildText(u"DisplayName", 0, name);
}

bool CThemeController::SelectTheme(const char16_t* themeId)
{
    const CXMLElement* theme = FindTheme(themeId);
    if (!theme)
        return false;
    ApplyTheme(*theme);
    Options& options = ProgramOptions();
    if (options.UITheme.Get() != CString(themeId)) {
        options.UITheme = CString(themeId);
        if (COptionsController* controller = CSingletonT<COptionsController>::Instance())
            controller->AddChangedOption(CString(kThemeChange));
    }
    return true;
}

void CThemeController::OnOptionsChange(const std::set<CString>& changes)
{
    if (changes.count(CString(kThemeChange)))
        SelectTheme(ProgramOptions().UITheme.Get());
}

bool CThemeController::ExportThemes()
{
    CBuffer data;
    if (!LoadResourceData(data, kThemesName, true))
        return false;
    CString path = winx::GetKnownFolder(winx::KnownFolder::Desktop);
    if (path.IsEmpty())
        return false;
    AppendPathComponent(path, kThemesName);
    if (!ConfirmFileReplace(path))
        return false;
    return CFile::WriteAll(path, data.GetData(), data.GetSize());
}

CXMLElement* CThemeController::FindTheme(const char16_t* themeId) const
{
    const CXMLElement* root = m_document.GetRoot();
    if (!themeId || !IsThemesRoot(root))
        return nullptr;
    for (const auto& child : root->GetChildren()) {
        if (!child->IsElementNamed(u"Theme"))
            continue;
        auto& theme = static_cast<CXMLElement&>(*child);
        CString id;
        if (theme.GetAttribute(u"id", id) && id == themeId)
            return &theme;
    }
    return nullptr;
}

void CThemeController::ApplyTheme(const CXMLElement& theme)
{
    m_currentThemeId.Empty();
    m_colors.clear();
    std::vector<CString> path;
    for (const auto& child : theme.GetChildren())
        if (child->IsElement() && !child->IsElementNamed(u"DisplayName"))
            WalkGroup(static_cast<const CXMLElement&>(*child), path);
    theme.GetAttribute(u"id", m_currentThemeId);
}

void CThemeController::WalkGroup(const CXMLElement& group, std::vector<CString>& path)
{
    path.push_back(group.GetName());
    for (const auto& child : group.GetChildren()) {
        if (!child->IsElement())
            continue;
        const auto& element = static_cast<const CXMLElement&>(*child);
        if (element.IsElementNamed(u"Color"))
            AddColor(element, path);
        else
            WalkGroup(element, path);
    }
    path.pop_back();
}

void CThemeController::AddColor(const CXMLElement& color, const std::vector<CString>& path)
{
    CString id;
    if (path.empty() || !color.GetAttribute(u"id", id))
        return;
    CString key;
    for (const CString& name : path)
        key.AppendFormat(u"%s.", name.GetString());
    key += id;
    if (m_colors.count(key))
        return;

    const CString clr = color.GetAttributeText(u"clr");
    COLORREF value = 0;
    if (const std::optional<COLORREF> parsed = ParseHexColor(clr)) {
        value = *parsed;
    } else if (const auto defined = m_colors.find(clr); defined != m_colors.end()) {
        value = defined->second;
    }
    m_colors.emplace(key, value);
}

void CThemeController::MergeUserThemeFile(CString path)
{
    if (FindFileName(path) == path.GetString()) {
        CString folder = GetAppDataFolder();
        AddTrailingBackslash(folder);
        path = folder + path;
    }

    CXMLDocument user;
    if (!user.LoadFromFile(path)) {
        ILogger& log = qb::ProcessLogger();
        log.Error(u"Failed to load theme file \"%s\"", path.GetString());
        log.Error(u"* error: %s", GetXMLErrorName(user.GetErrorCode()));
        log.Error(u"* token: %s", user.GetErrorText().GetString());
        log.Error(u"*  line: %u", static_cast<UINT>(user.GetLineNumber()));
        return;
    }
    const CXMLElement* userRoot = user.GetRoot();
    if (!IsThemesRoot(userRoot)) {
        qb::ProcessLogger().Error(u"Invalid theme file root \"%s\"", path.GetString());
        return;
    }
    CXMLElement* root = m_document.GetRoot();
    if (!root)
        return;
    for (const auto& child : userRoot->GetChildren()) {
        if (!child->IsElementNamed(u"Theme"))
            continue;
        CString id;
        if (!static_cast<const CXMLElement&>(*child).GetAttribute(u"id", id))
            continue;
        std::unique_ptr<CXMLNode> clone = child->Clone();
        if (!clone)
            continue;
        if (CXMLElement* existing = root->GetChildElementById(id)) {
            root->GetChildren().InsertBefore(std::move(clone), existing);
            root->GetChildren().RemoveAndDelete(existing);
        } else {
            root->GetChildren().Append(std::move(clone));
        }
    }
}
