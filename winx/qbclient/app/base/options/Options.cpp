#include "qbclient/app/base/options/Options.h"

#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "qbclient/app/base/intl/IntlController.h"
#include "qbclient/app/base/options/OptionsTable.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/text/TextFormat.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace options_table;

namespace {

// Longest value and sub-key name the machine-wide copy handles.
constexpr DWORD kMaxNameLength = 260;

constexpr ULONGLONG kMaxExportSplitSize = 2000000000;

// The service's default host. Empty: the sync controller then uses its
// built-in default, and a host saved by a sign-in replaces it.
constexpr const char16_t* kDefaultServiceHost = u"";

// Values of older versions, deleted from the options key at every load.
constexpr const char16_t* kObsoleteValues[] = {
    u"AnnouncementsFeedUrl", u"AnnouncementsFeedUrlChina", u"ShowShortcutsBar", u"HideNotebooksHeaders",
    u"HideMyNotebooks", u"HideBusinessNotebooks", u"HideLinkedNotebooks", u"HideMyTags", u"HideBusinessTags",
    u"HideLinkedTags", u"HideUnassignedTagsDlg", u"DefaultShareNoteType", u"SuppressNotePlaceholder",
    u"BusinessSummaryLastUpdated", u"BusinessSummaryLastVisited", u"BusinessSummaryInactivityTimeout",
    u"EnableBrowserZoom", u"VerticalListView", u"ShowSourceUrlPrompt", u"ResetContextOnSearch",
    u"SyncNotifications", u"AutoFormatText", u"ThumbAutoZoom", u"NavPaneLocalNotebookStyle",
    u"NavPaneSharedNotebookStyle", u"NavPaneLinkedNotebookStyle", u"NavPaneBusinessNotebookStyle",
    u"ShowNavPaneMessages", u"ShowNavPaneShortcuts", u"ShowNavPaneNotes", u"ShowNavPaneNotebooks",
    u"ShowNavPaneTags", u"ShowNavPaneBusinessHome", u"ShowNavPaneAnnouncements", u"UseUncompiledCommonEditor",
    u"NoteListSorting", u"NoteListSortingTrash", u"NoteListColumns", u"NoteListView", u"TopListView",
    u"ThumbViewZoom", u"ThumbViewShowTitle", u"ThumbViewShowInfo", u"InstantSyncDelay", u"EnableCommonEditor",
    u"EnablePartialSync", u"FirstScanExperience",
};

CString NewInstallationGuid()
{
    GUID guid{};
    CoCreateGuid(&guid);
    return FormatGuid(guid, true);
}

// The number of bytes a large-resource threshold starts with: none in a
// 32-bit process on a 64-bit system (its address space is short), else 5 MB.
DWORD DefaultLargeResourceThreshold()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? 0 : 5;
}

// Marks the options as loading for the life of the scope.
class CLoadingScope {
public:
    explicit CLoadingScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~CLoadingScope() { m_flag = m_previous; }
    CLoadingScope(const CLoadingScope&) = delete;
    CLoadingScope& operator=(const CLoadingScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

}  // namespace

std::vector<CString> SplitString(const CString& text, const char16_t* delimiters, bool keepEmpty)
{
    std::vector<CString> pieces;
    const std::u16string_view view = text.View();
    const std::u16string_view separators = delimiters ? delimiters : u"";
    size_t start = 0;
    for (;;) {
        const size_t end = view.find_first_of(separators, start);
        const std::u16string_view piece = view.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (keepEmpty || !piece.empty())
            pieces.emplace_back(piece);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

Options::Options(CRegistryStore& registry) : m_registry(&registry)
{
    CopyMachineDefaults();
    SetDefaults();
    Load();
}

Options::Options(DefaultsOnlyTag) : m_registry(nullptr)
{
    SetDefaults();
}

void Options::CopyHKLM2HKCU(const CString& path)
{
    winx::CRegKey machine;
    if (machine.Open(HKEY_LOCAL_MACHINE, path, KEY_READ) != ERROR_SUCCESS)
        return;
    winx::CRegKey user;
    if (user.Create(HKEY_CURRENT_USER, path, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) != ERROR_SUCCESS)
        return;

    std::vector<BYTE> data;
    for (DWORD index = 0;; ++index) {
        char16_t name[kMaxNameLength] = {};
        DWORD nameLength = kMaxNameLength;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegEnumValueW(machine, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        const LSTATUS userHas = RegQueryValueExW(user, name, nullptr, nullptr, nullptr, nullptr);
        if (userHas != ERROR_FILE_NOT_FOUND && userHas != ERROR_PATH_NOT_FOUND)
            continue;
        data.resize(std::max<DWORD>(size, 1));
        DWORD read = static_cast<DWORD>(data.size());
        if (RegQueryValueExW(machine, name, nullptr, &type, data.data(), &read) != ERROR_SUCCESS)
            continue;
        if (RegSetValueExW(user, name, 0, type, data.data(), read) == ERROR_SUCCESS)
            qb::ProcessLogger().Info(u"Options::CopyHKLM2HKCU: HKLM->HKCU\\%s\\%s", path.GetString(), name);
    }

    for (DWORD index = 0;; ++index) {
        char16_t name[kMaxNameLength] = {};
        DWORD nameLength = kMaxNameLength;
        if (RegEnumKeyExW(machine, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        CopyHKLM2HKCU(path + u"\\" + name);
    }
}

void Options::CopyMachineDefaults()
{
    if (!m_registry)
        return;
    std::lock_guard lock(m_lock);
    CString path;
    CopyHKLM2HKCU(m_registry->GetKeyPath(path));
}

void Options::SetDefaults()
{
    std::lock_guard lock(m_lock);
    for (const DwordRow& row : DwordRows())
        (this->*row.member).Set(row.defaultValue);
    for (const StringRow& row : StringRows())
        if (row.defaultValue)
            (this->*row.member).Set(row.defaultValue);

    SyncServiceUrl = kDefaultServiceHost;
    ApplicationInstallationGuid = NewInstallationGuid();
    ApplicationLanguage = GetDefaultUILanguage();
    NoteFontFace = GetDefaultUIFont();
    NoteTitleFontFace = NoteFontFace.Get();
    // The exporter's own option text replaces this when the exporter is
    // there; until then exports use their built-in choices.
    ExportOptions = u"";
    // The graphics stack here always offers what the accelerated drawing
    // path needs.
    EnableHardwareAcceleration2 = 1;
    LargeResourceThreshold = DefaultLargeResourceThreshold();
    ExportSplitSize = kMaxExportSplitSize;

    std::fill(std::begin(PrintPageMargins), std::end(PrintPageMargins), 1.0);
    PrintPageMarginsValid = true;
    for (const PlacementRow& row : PlacementRows())
        this->*row.member = COptionPlacement{};
    XmlHttpRequestApartmentThreaded = false;
}

void Options::Load()
{
    if (!m_registry)
        return;
    std::lock_guard lock(m_lock);
    // The migrations save before the per-scale layout is read: that save must
    // not store the 100 % copies of sizes not yet converted to this scale.
    CLoadingScope loading(m_loading);
    CRegistryStore& registry = *m_registry;

    for (const DwordRow& row : DwordRows()) {
        if (row.flags & kNotLoaded)
            continue;
        DWORD value = this->*row.member;
        if (registry.ReadDword(value, row.name, row.subKey, !(row.flags & kNoDefaultWrite)))
            (this->*row.member).Set(value);
    }
    for (const StringRow& row : StringRows()) {
        if (row.flags & kNotLoaded)
            continue;
        CString value = this->*row.member;
        if (registry.ReadString(value, row.name, row.subKey, !(row.flags & kNoDefaultWrite)))
            (this->*row.member).Set(value);
    }

    std::array<double, 4> margins;
    std::copy(std::begin(PrintPageMargins), std::end(PrintPageMargins), margins.begin());
    if (registry.ReadBinary(margins.data(), sizeof(margins), u"PrintPageMargins", nullptr, true)) {
        std::copy(margins.begin(), margins.end(), std::begin(PrintPageMargins));
        PrintPageMarginsValid = true;
    }

    DWORD splitSize = 0;
    registry.ReadDword(splitSize, u"ExportSplitSize");
    ExportSplitSize = splitSize == 0 || splitSize > kMaxExportSplitSize ? kMaxExportSplitSize : splitSize;

    if (MarkdownEditorMode != 1 && MarkdownEditorMode != 2)
        MarkdownEditorMode = 1;

    for (const PlacementRow& row : PlacementRows()) {
        COptionPlacement& option = this->*row.member;
        WINDOWPLACEMENT stored = option.placement;
        // Only the placement kept in the options key itself is written when
        // missing.
        if (registry.ReadBinary(&stored, sizeof(stored), row.name, row.subKey, row.subKey == nullptr)) {
            option.placement = stored;
            option.valid = true;
        }
    }

    if (ApplicationLanguage == u"English")
        ApplicationLanguage = u"en-US";

    DWORD exclusions = 0;
    if (DontSearchImgRecoInfo != 0)
        exclusions |= 1;
    if (DontSearchInkRecoInfo != 0)
        exclusions |= 2;
    if (DontSearchPDFRecoInfo != 0)
        exclusions |= 4;
    if (exclusions != 0)
        SearchExclusionMask = SearchExclusionMask | exclusions;

    MigrateViewConfig();
    LoadToolbarConfigs();

    DWORD newWindow = 0;
    if (registry.ReadDword(newWindow, u"ShowNewNoteInNewWindow")) {
        ShowNewNoteInANewWindow = newWindow;
        registry.DeleteValue(u"ShowNewNoteInNewWindow");
    }

    CString uniqueId;
    if (GeneralAnalyticsClientID.IsEmpty() && registry.ReadString(uniqueId, u"GeneralAnalyticsUniqueID")) {
        GeneralAnalyticsClientID = uniqueId;
        registry.DeleteValue(u"GeneralAnalyticsUniqueID");
    }

    const CString lastVersion = LastClientVersion;
    if (!lastVersion.IsEmpty() && lastVersion[0] == u'5')
        ShowSearchInfo = 1;

    DeleteObsoleteValues();

    m_loading = false;
    LoadScaledLayout();
}

void Options::DeleteObsoleteValues()
{
    for (const char16_t* name : kObsoleteValues)
        m_registry->DeleteValue(name);
    m_registry->DeleteValue(u"WebCamNoteDlg", kWindowPlacementKey);
}

void Options::WriteRows(bool lastRows)
{
    CRegistryStore& registry = *m_registry;
    for (const DwordRow& row : DwordRows()) {
        if ((row.flags & kNotSaved) || ((row.flags & kSavedLast) != 0) != lastRows)
            continue;
        DWORD value = this->*row.member;
        // Full screen hides the panes for the moment only; what is stored is
        // the choice from before it.
        if (NoteViewFullScreen && row.member == &Options::ShowLeftPane)
            value = ShowLeftPaneBeforeFullScreen;
        else if (NoteViewFullScreen && row.member == &Options::ShowNoteList)
            value = ShowNoteListBeforeFullScreen;
        registry.WriteDword(value, row.name, row.subKey, true);
    }
    for (const StringRow& row : StringRows()) {
        if ((row.flags & kNotSaved) || ((row.flags & kSavedLast) != 0) != lastRows)
            continue;
        registry.WriteString((this->*row.member).Get(), row.name, row.subKey, true);
    }
}

void Options::Save()
{
    if (!m_registry)
        return;
    std::lock_guard lock(m_lock);
    CRegistryStore& registry = *m_registry;

    WriteRows(false);
    if (PrintPageMarginsValid)
        registry.WriteBinary(PrintPageMargins, sizeof(PrintPageMargins), u"PrintPageMargins", nullptr, true);
    for (const PlacementRow& row : PlacementRows()) {
        const COptionPlacement& option = this->*row.member;
        if (row.subKey && option.valid)
            registry.WriteBinary(&option.placement, sizeof(option.placement), row.name, row.subKey);
    }
    if (!m_loading)
        SaveScaledLayout();
    WriteRows(true);
}

DWORD Options::GetKeepRunningInTray()
{
    DWORD value = 1;
    if (m_registry)
        m_registry->ReadDword(value, u"KeepRunningInTray", nullptr, true);
    return value;
}

void Options::SetKeepRunningInTray(DWORD value)
{
    if (m_registry)
        m_registry->WriteDword(value, u"KeepRunningInTray", nullptr, true);
}

bool Options::GetLaunchOnWindowsStartup() const
{
    DWORD value = 0;
    return m_registry && m_registry->ReadDword(value, u"LaunchOnWindowsStartup") && value != 0;
}

void Options::SaveLaunchOnWindowsStartup()
{
    if (m_registry)
        m_registry->WriteDword(LaunchOnWindowsStartup, u"LaunchOnWindowsStartup", nullptr, true);
}

void Options::SetLastLogin(const CString& login)
{
    LastLogin = login;
    if (m_registry)
        m_registry->WriteString(login, u"LastLogin", nullptr, true);
}
