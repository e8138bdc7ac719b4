// The steps of loading and saving the options that go beyond single values:
// the per-scale layout, the note-list view configuration built from the
// values of older versions, and the toolbar item lists.

#include "qbclient/app/base/options/Options.h"

#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/text/Rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr const char16_t* kScaledSizesKey = u"x100";
constexpr const char16_t* kScaledPlacementsKey = u"x100\\WindowPlacement";

// The pane sizes kept per scale, in this order.
struct ScaledSize {
    const char16_t* name;
    COptionDword Options::*member;
};
constexpr ScaledSize kScaledSizes[] = {
    {u"LeftPaneWidth", &Options::LeftPaneWidth},
    {u"ListViewHeight", &Options::ListViewHeight},
    {u"ListViewWidth", &Options::ListViewWidth},
    {u"SnippetViewWidth", &Options::SnippetViewWidth},
    {u"ThumbnailViewWidth", &Options::ThumbnailViewWidth},
    {u"CardViewWidth", &Options::CardViewWidth},
    {u"ThreadListWidth", &Options::ThreadListWidth},
    {u"MyMessageListWidth", &Options::MyMessageListWidth},
};

// The window placements kept per scale, in this order.
struct ScaledPlacement {
    const char16_t* name;
    COptionPlacement Options::*member;
};
constexpr ScaledPlacement kScaledPlacements[] = {
    {u"MainFrameWindow", &Options::MainFrameWindow},
    {u"SingleNoteView", &Options::SingleNoteView},
    {u"AppLogDlg", &Options::AppLogDlg},
    {u"WebCamDlg", &Options::WebCamDlg},
    {u"AssignTagsDlg", &Options::AssignTagsDlg},
    {u"EmailNoteDlg", &Options::EmailNoteDlg},
    {u"CopyNoteToNotebookDlg", &Options::CopyNoteToNotebookDlg},
    {u"MoveNoteToNotebookDlg", &Options::MoveNoteToNotebookDlg},
    {u"PrintPreviewView", &Options::PrintPreviewView},
    {u"SendMessageViewPlacement2", &Options::SendMessageViewPlacement2},
    {u"ShareNoteViewPlacement", &Options::ShareNoteViewPlacement},
    {u"ShareWorkspaceViewPlacement", &Options::ShareWorkspaceViewPlacement},
    {u"ShareGroupspaceViewPlacement", &Options::ShareGroupspaceViewPlacement},
    {u"ContextBrowserViewPlacement", &Options::ContextBrowserViewPlacement},
    {u"OptionsViewDlgPlacement", &Options::OptionsViewDlgPlacement},
    {u"LinkedNotebooksDlgPlacement", &Options::LinkedNotebooksDlgPlacement},
    {u"SelectLanguagesDlgPlacement", &Options::SelectLanguagesDlgPlacement},
    {u"wpReminderListDlgPlacement", &Options::wpReminderListDlgPlacement},
    {u"wpSingleStickyNoteViewPlacement", &Options::wpSingleStickyNoteViewPlacement},
    {u"wpGraphViewAuthorizationPage", &Options::wpGraphViewAuthorizationPage},
    {u"HistoryNoteView", &Options::HistoryNoteView},
};

// The note list's sort columns, in the form the configuration stores.
constexpr const char16_t* kSortColumns[] = {
    u"Title",   u"Author",   u"Notebook",     u"Tags",         u"Created", u"Updated",   u"Deleted",
    u"Subject", u"Shared",   u"Reminder",     u"ReminderTime", u"ReminderDone", u"Source", u"SourceUrl",
    u"SourceApp", u"Latitude", u"Longitude", u"Altitude",     u"Sync",    u"Size",
};

constexpr const char16_t* kDefaultNoteListSorting = u"Updated,descending;Created,descending;Title,descending";
constexpr const char16_t* kDefaultNoteListColumns =
    u"Created:150;Updated:150;Title:250;Notebook:150;Tags:150;Sync:50;Size:100";
constexpr int kDefaultColumnWidth = 150;

// value × to / from, rounded half down, held to the range of a LONG (a
// stored coordinate may be anything, and converting a double that does not
// fit is undefined).
LONG Convert(LONG value, int to, int from)
{
    const double converted = RoundHalfDown(static_cast<double>(value) * to / from);
    return static_cast<LONG>(std::clamp(converted, static_cast<double>(std::numeric_limits<LONG>::min()),
                                        static_cast<double>(std::numeric_limits<LONG>::max())));
}

DWORD ConvertSize(DWORD value, int to, int from)
{
    const double converted = RoundHalfDown(static_cast<double>(value) * to / from);
    return converted <= 0 ? 0 : static_cast<DWORD>(std::fmin(converted, 4294967295.0));
}

RECT ConvertRect(const RECT& rect, int to, int from)
{
    if (to == from)
        return rect;
    return RECT{Convert(rect.left, to, from), Convert(rect.top, to, from), Convert(rect.right, to, from),
                Convert(rect.bottom, to, from)};
}

// A restored (normal) placement with the given rectangle: scale changes
// never bring a window back maximised or minimised.
WINDOWPLACEMENT NormalPlacement(const RECT& rect)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(WINDOWPLACEMENT);
    placement.flags = 0;
    placement.showCmd = SW_SHOWNORMAL;
    placement.ptMinPosition = POINT{-1, -1};
    placement.ptMaxPosition = POINT{-1, -1};
    placement.rcNormalPosition = rect;
    return placement;
}

// The sort column named like `field` (any case), or empty.
CString SortColumnName(const CString& field)
{
    for (const char16_t* column : kSortColumns)
        if (field.CompareNoCase(column) == 0)
            return column;
    return {};
}

// The width of a "Name:width" piece: 150 unless a whole number follows the
// colon.
int ColumnWidth(const CString& piece, int colon)
{
    if (colon < 0)
        return kDefaultColumnWidth;
    const std::string digits = piece.Mid(colon + 1).ToUtf8();
    int width = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return kDefaultColumnWidth;
    return width;
}

}  // namespace

void Options::SaveScaledLayout()
{
    if (!m_registry)
        return;
    CRegistryStore& registry = *m_registry;
    const int scale = GetScreenDpiPercent();
    if (scale == 100 || scale <= 0) {
        registry.DeleteValue(u"LastScaleFactor");
        registry.DeleteSubtree(kScaledSizesKey);
        return;
    }
    registry.WriteDword(static_cast<DWORD>(scale), u"LastScaleFactor", nullptr, true);
    for (const ScaledSize& size : kScaledSizes)
        registry.WriteDword(ConvertSize(this->*size.member, 100, scale), size.name, kScaledSizesKey, true);
    for (const ScaledPlacement& entry : kScaledPlacements) {
        const COptionPlacement& option = this->*entry.member;
        if (!option.valid)
            continue;
        WINDOWPLACEMENT placement = NormalPlacement(ConvertRect(option.placement.rcNormalPosition, 100, scale));
        placement.length = option.placement.length;
        registry.WriteBinary(&placement, sizeof(placement), entry.name, kScaledPlacementsKey, true);
    }
}

void Options::LoadScaledLayout()
{
    if (!m_registry)
        return;
    CRegistryStore& registry = *m_registry;
    DWORD stored = 100;
    registry.ReadDword(stored, u"LastScaleFactor");
    // A scale of 0 (or one that does not fit) cannot have been saved by us:
    // take it for 100 rather than divide by it.
    const int last = stored == 0 || stored > 100000 ? 100 : static_cast<int>(stored);
    const int scale = GetScreenDpiPercent();
    if (scale == last || scale <= 0)
        return;

    for (const ScaledSize& size : kScaledSizes) {
        DWORD base = 0;
        if (!registry.ReadDword(base, size.name, kScaledSizesKey))
            base = last == 100 ? DWORD(this->*size.member) : ConvertSize(this->*size.member, 100, last);
        (this->*size.member) = scale == 100 ? base : ConvertSize(base, scale, 100);
    }
    for (const ScaledPlacement& entry : kScaledPlacements) {
        COptionPlacement& option = this->*entry.member;
        if (!option.valid)
            continue;
        WINDOWPLACEMENT copy{};
        RECT base{};
        if (registry.ReadBinary(&copy, sizeof(copy), entry.name, kScaledPlacementsKey))
            base = copy.rcNormalPosition;
        else
            base = ConvertRect(option.placement.rcNormalPosition, 100, last);
        option.placement = NormalPlacement(ConvertRect(base, scale, 100));
    }
}

void Options::MigrateViewConfig()
{
    if (!m_registry || !LastViewConfig.IsEmpty())
        return;
    CRegistryStore& registry = *m_registry;

    CJSONObject root;
    root.AddObject(u"SnippetView");
    CJSONObject* thumbnailView = root.AddObject(u"ThumbnailView");
    CJSONObject* tableView = root.AddObject(u"TableView");
    root.AddObject(u"CardView");

    DWORD listView = 2;
    DWORD topListView = 1;
    registry.ReadDword(listView, u"NoteListView");
    registry.ReadDword(topListView, u"TopListView");
    const char16_t* currentView = u"SnippetView";
    switch (listView) {
    case 1:
        currentView = u"TableView";
        break;
    case 3:
        currentView = u"CardView";
        break;
    case 4:
        currentView = u"ThumbnailView";
        break;
    default:
        break;
    }
    root.SetString(u"currentView", currentView);
    tableView->SetBool(u"topList", topListView != 0);

    CString sorting = kDefaultNoteListSorting;
    registry.ReadString(sorting, u"NoteListSorting");
    auto sortOrders = std::make_unique<CJSONArray>();
    for (const CString& piece : SplitString(sorting, u";", false)) {
        const int comma = piece.Find(u',');
        const CString field = comma < 0 ? piece : piece.Left(comma);
        const CString order = comma < 0 ? CString() : piece.Mid(comma + 1);
        if (field.IsEmpty() || order.IsEmpty())
            continue;
        CJSONObject* sortOrder = sortOrders->AddObject();
        sortOrder->SetString(u"sortBy", SortColumnName(field));
        sortOrder->SetBool(u"descending", order.CompareNoCase(u"descending") == 0);
    }
    root.Set(u"SortOrders", std::move(sortOrders));

    CString columnsText = kDefaultNoteListColumns;
    registry.ReadString(columnsText, u"NoteListColumns");
    CJSONArray* columns = tableView->AddArray(u"columns");
    for (const CString& piece : SplitString(columnsText, u";", false)) {
        const int colon = piece.Find(u':');
        CJSONObject* column = columns->AddObject();
        column->SetString(u"column", colon < 0 ? piece : piece.Left(colon));
        column->SetNumber(u"width", ColumnWidth(piece, colon));
    }
    tableView->SetNumber(u"scale", GetScreenDpiPercent());

    DWORD zoom = 200;
    DWORD showTitle = 0;
    DWORD showInfo = 0;
    registry.ReadDword(zoom, u"ThumbViewZoom");
    registry.ReadDword(showTitle, u"ThumbViewShowTitle");
    registry.ReadDword(showInfo, u"ThumbViewShowInfo");
    thumbnailView->SetUInt(u"zoomFactor", zoom);
    thumbnailView->SetBool(u"showNoteTitle", showTitle != 0);
    thumbnailView->SetBool(u"showNoteInfo", showInfo != 0);

    CString text;
    if (root.ToString(text, 0))
        LastViewConfig = text;
}

Options::ToolbarState Options::ReadListValue(const char16_t* valueName, const char16_t* defaultList,
                                             COptionString& member)
{
    CString stored;
    if (!m_registry || !m_registry->ReadString(stored, valueName))
        return kToolbarNotStored;
    if (stored == defaultList)
        return kToolbarDefault;
    member = stored;
    return kToolbarCustomised;
}

void Options::InsertListItemAfter(CString& list, const CString& anchor, const CString& item)
{
    if (!item.IsEmpty() && list.Find(item) >= 0)
        return;
    const CString anchorWithSeparator = anchor + u";";
    const int found = list.Find(anchorWithSeparator);
    if (found >= 0)
        list.Insert(found + anchorWithSeparator.GetLength(), item + u";");
    else
        list += u";" + item;
}

bool Options::InsertListItemBefore(CString& list, const CString& anchor, const CString& item)
{
    if (list.Find(item) >= 0)
        return true;
    if (anchor.IsEmpty()) {
        list.Insert(0, item + u";");
        return true;
    }
    const int found = list.Find(anchor + u";");
    if (found < 0)
        return false;
    list.Insert(found, item + u";");
    return true;
}

void Options::DeleteNumberedValues(const char16_t* prefix, int first, int last)
{
    if (!m_registry)
        return;
    for (int number = first; number <= last; ++number) {
        CString name;
        name.Format(u"%s%d", prefix, number);
        m_registry->DeleteValue(name);
    }
}

void Options::LoadToolbarConfigs()
{
    const ToolbarState mainState = ReadListValue(u"MainFrameToolbarConfig", kMainToolbarDefaultList,
                                                 MainFrameToolbarConfig);
    if (mainState != kToolbarNotStored) {
        MainFrameToolbarState = mainState;
    } else {
        CString list = MainFrameToolbarConfig;
        InsertListItemAfter(list, u"Sync", u"PINLock");
        MainFrameToolbarConfig = list;
    }

    NoteInfoToolbarState = ReadListValue(u"NoteInfoToolbarConfig", kNoteInfoToolbarDefaultList,
                                         NoteInfoToolbarConfig);
    CString list = NoteInfoToolbarConfig;
    InsertListItemBefore(list, u"", u"MindmapMode");
    InsertListItemAfter(list, u"MindmapMode", u"ExportPdf");
    InsertListItemAfter(list, u"ExportPdf", u"ExportImage");
    NoteInfoToolbarConfig = list;

    if (m_registry)
        m_registry->DeleteValue(u"NoteInfoToolbarConfig");
    DeleteNumberedValues(u"NoteInfoToolbarConfig", 1, 9);
    Save();
}
