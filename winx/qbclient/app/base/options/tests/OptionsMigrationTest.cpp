#include "qbclient/app/base/options/Options.h"

#include "qbclient/app/base/display/DisplayMetrics.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

constexpr const char16_t* kKeyPath = u"Software\\Coralink Tests\\Migration";

// A screen of a chosen resolution.
class CFixedDisplay final : public CHeadlessDisplayMetrics {
public:
    explicit CFixedDisplay(int dpi) : CHeadlessDisplayMetrics(ScreenResolution{dpi, dpi}) {}
};

class OptionsMigrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
        ASSERT_TRUE(m_registry.SetPath(u"Software", u"Coralink Tests", u"Migration"));
        SetScale(100);
    }
    void TearDown() override { SetDisplayMetrics(nullptr); }

    void SetScale(int percent)
    {
        m_display = std::make_unique<CFixedDisplay>(96 * percent / 100);
        SetDisplayMetrics(m_display.get());
    }

    static void SetPlacement(COptionPlacement& option, RECT rect, UINT showCmd = SW_SHOWNORMAL)
    {
        option.placement.length = sizeof(WINDOWPLACEMENT);
        option.placement.showCmd = showCmd;
        option.placement.rcNormalPosition = rect;
        option.valid = true;
    }

    static void ExpectRect(const RECT& rect, LONG left, LONG top, LONG right, LONG bottom)
    {
        EXPECT_EQ(rect.left, left);
        EXPECT_EQ(rect.top, top);
        EXPECT_EQ(rect.right, right);
        EXPECT_EQ(rect.bottom, bottom);
    }

    std::unique_ptr<CJSONObject> ViewConfig(const Options& options)
    {
        CJSONReader reader;
        auto config = reader.ParseObject(options.LastViewConfig.Get());
        EXPECT_NE(config, nullptr);
        return config;
    }

    CRegistryStore m_registry;
    std::unique_ptr<CFixedDisplay> m_display;
};

TEST_F(OptionsMigrationTest, SizesAndPlacementsFollowTheScale)
{
    SetScale(150);
    {
        Options options(m_registry);
        options.LeftPaneWidth = 300;
        SetPlacement(options.MainFrameWindow, RECT{150, 300, 1500, 900}, SW_SHOWMAXIMIZED);
        SetPlacement(options.HistoryNoteView, RECT{30, 60, 600, 450});
        options.Save();
    }
    DWORD stored = 0;
    EXPECT_TRUE(m_registry.ReadDword(stored, u"LeftPaneWidth", u"x100"));
    EXPECT_EQ(stored, 200u);
    EXPECT_TRUE(m_registry.ReadDword(stored, u"LastScaleFactor"));
    EXPECT_EQ(stored, 150u);

    SetScale(125);
    {
        Options options(m_registry);
        EXPECT_EQ(options.LeftPaneWidth, 250u);
        EXPECT_EQ(options.MainFrameWindow.placement.showCmd, SW_SHOWNORMAL);  // no longer maximised
        EXPECT_EQ(options.MainFrameWindow.placement.ptMaxPosition.x, -1);
        ExpectRect(options.MainFrameWindow.placement.rcNormalPosition, 125, 250, 1250, 750);
        ExpectRect(options.HistoryNoteView.placement.rcNormalPosition, 25, 50, 500, 375);
        EXPECT_FALSE(options.AppLogDlg.valid);  // never stored: never rescaled
    }

    SetScale(150);
    Options options(m_registry);
    EXPECT_EQ(options.LeftPaneWidth, 300u);  // the scale it was saved at
}

TEST_F(OptionsMigrationTest, PlacementsTooLargeForTheNewScaleStayInRange)
{
    // A stored placement (damaged, or from a huge desktop) whose rescaled
    // coordinates pass the range of a LONG.
    SetScale(100);
    {
        Options options(m_registry);
        SetPlacement(options.MainFrameWindow, RECT{-2000000000, -2000000000, 2000000000, 2000000000});
        options.Save();
    }
    SetScale(200);
    Options options(m_registry);
    ASSERT_TRUE(options.MainFrameWindow.valid);
    const RECT& rect = options.MainFrameWindow.placement.rcNormalPosition;
    constexpr LONG kLeast = std::numeric_limits<LONG>::min();
    constexpr LONG kMost = std::numeric_limits<LONG>::max();
    ExpectRect(rect, kLeast, kLeast, kMost, kMost);
}

TEST_F(OptionsMigrationTest, SavingAtFullSizeDropsTheCopiesAndHalvesRoundDown)
{
    SetScale(150);
    {
        Options options(m_registry);
        options.Save();
    }
    SetScale(100);
    {
        Options options(m_registry);
        options.LeftPaneWidth = 3;
        options.Save();
    }
    DWORD stored = 0;
    EXPECT_FALSE(m_registry.ReadDword(stored, u"LastScaleFactor"));
    winx::CRegKey copies;
    EXPECT_NE(copies.Open(HKEY_CURRENT_USER, CString(kKeyPath) + u"\\x100", KEY_READ), ERROR_SUCCESS);

    SetScale(150);
    Options options(m_registry);
    EXPECT_EQ(options.LeftPaneWidth, 4u);  // 3 x 1.5 = 4.5 rounds down
}

TEST_F(OptionsMigrationTest, ViewConfigurationFromNothingIsTheDefaultDocument)
{
    Options options(m_registry);
    const std::u16string expected =
        u"{\r\n"
        u"\t\"CardView\" : {\r\n\t},\r\n"
        u"\t\"SnippetView\" : {\r\n\t},\r\n"
        u"\t\"SortOrders\" : [\r\n"
        u"\t\t{\r\n\t\t\t\"descending\" : true,\r\n\t\t\t\"sortBy\" : \"Updated\"\r\n\t\t},\r\n"
        u"\t\t{\r\n\t\t\t\"descending\" : true,\r\n\t\t\t\"sortBy\" : \"Created\"\r\n\t\t},\r\n"
        u"\t\t{\r\n\t\t\t\"descending\" : true,\r\n\t\t\t\"sortBy\" : \"Title\"\r\n\t\t}\r\n"
        u"\t],\r\n"
        u"\t\"TableView\" : {\r\n"
        u"\t\t\"columns\" : [\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Created\",\r\n\t\t\t\t\"width\" : 150\r\n\t\t\t},\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Updated\",\r\n\t\t\t\t\"width\" : 150\r\n\t\t\t},\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Title\",\r\n\t\t\t\t\"width\" : 250\r\n\t\t\t},\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Notebook\",\r\n\t\t\t\t\"width\" : 150\r\n\t\t\t},\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Tags\",\r\n\t\t\t\t\"width\" : 150\r\n\t\t\t},\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Sync\",\r\n\t\t\t\t\"width\" : 50\r\n\t\t\t},\r\n"
        u"\t\t\t{\r\n\t\t\t\t\"column\" : \"Size\",\r\n\t\t\t\t\"width\" : 100\r\n\t\t\t}\r\n"
        u"\t\t],\r\n"
        u"\t\t\"scale\" : 100,\r\n"
        u"\t\t\"topList\" : true\r\n"
        u"\t},\r\n"
        u"\t\"ThumbnailView\" : {\r\n"
        u"\t\t\"showNoteInfo\" : false,\r\n"
        u"\t\t\"showNoteTitle\" : false,\r\n"
        u"\t\t\"zoomFactor\" : 200\r\n"
        u"\t},\r\n"
        u"\t\"currentView\" : \"SnippetView\"\r\n"
        u"}\r\n";
    EXPECT_EQ(options.LastViewConfig.Get().Str(), expected);
}

TEST_F(OptionsMigrationTest, OldListValuesBecomeTheViewConfiguration)
{
    ASSERT_TRUE(m_registry.WriteDword(1, u"NoteListView"));
    ASSERT_TRUE(m_registry.WriteDword(0, u"TopListView"));
    ASSERT_TRUE(m_registry.WriteString(u"title,ASCENDING;Nonsense,descending;nocomma;,descending", u"NoteListSorting"));
    ASSERT_TRUE(m_registry.WriteString(u"Title:abc;Notebook;Size:75;Tags:", u"NoteListColumns"));
    ASSERT_TRUE(m_registry.WriteDword(150, u"ThumbViewZoom"));
    ASSERT_TRUE(m_registry.WriteDword(1, u"ThumbViewShowInfo"));
    SetScale(200);
    Options options(m_registry);
    const auto config = ViewConfig(options);
    ASSERT_NE(config, nullptr);

    EXPECT_EQ(config->GetStringOrEmpty(u"currentView"), u"TableView");
    const CJSONArray* sortOrders = config->GetArray(u"SortOrders");
    ASSERT_NE(sortOrders, nullptr);
    ASSERT_EQ(sortOrders->GetCount(), 2);
    bool descending = true;
    EXPECT_EQ(sortOrders->GetObjectAt(0)->GetStringOrEmpty(u"sortBy"), u"Title");
    EXPECT_TRUE(sortOrders->GetObjectAt(0)->GetBool(u"descending", descending));
    EXPECT_FALSE(descending);
    EXPECT_EQ(sortOrders->GetObjectAt(1)->GetStringOrEmpty(u"sortBy"), u"");
    EXPECT_TRUE(sortOrders->GetObjectAt(1)->GetBool(u"descending", descending));
    EXPECT_TRUE(descending);

    const CJSONObject* table = config->GetObject(u"TableView");
    ASSERT_NE(table, nullptr);
    bool topList = true;
    EXPECT_TRUE(table->GetBool(u"topList", topList));
    EXPECT_FALSE(topList);
    int value = 0;
    EXPECT_TRUE(table->GetInt(u"scale", value));
    EXPECT_EQ(value, 200);
    const CJSONArray* columns = table->GetArray(u"columns");
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->GetCount(), 4);
    const int widths[] = {150, 150, 75, 150};
    const char16_t* names[] = {u"Title", u"Notebook", u"Size", u"Tags"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(columns->GetObjectAt(i)->GetStringOrEmpty(u"column"), names[i]);
        EXPECT_TRUE(columns->GetObjectAt(i)->GetInt(u"width", value));
        EXPECT_EQ(value, widths[i]) << i;
    }

    const CJSONObject* thumbnails = config->GetObject(u"ThumbnailView");
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_TRUE(thumbnails->GetInt(u"zoomFactor", value));
    EXPECT_EQ(value, 150);
    bool flag = false;
    EXPECT_TRUE(thumbnails->GetBool(u"showNoteInfo", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(thumbnails->GetBool(u"showNoteTitle", flag));
    EXPECT_FALSE(flag);

    // The old values are gone and the configuration is stored.
    DWORD stored = 0;
    EXPECT_FALSE(m_registry.ReadDword(stored, u"NoteListView"));
    CString text;
    EXPECT_TRUE(m_registry.ReadString(text, u"LastViewConfig"));
    EXPECT_EQ(text, options.LastViewConfig.Get());
}

TEST_F(OptionsMigrationTest, ToolbarListsGetTheNewItemsOnce)
{
    ASSERT_TRUE(m_registry.WriteString(u"stale", u"NoteInfoToolbarConfig3"));
    {
        Options options(m_registry);
        EXPECT_EQ(options.MainFrameToolbarState, Options::kToolbarDefault);
        EXPECT_EQ(options.NoteInfoToolbarState, Options::kToolbarDefault);
        EXPECT_EQ(options.NoteInfoToolbarConfig.Get(),
                  u"MindmapMode;ExportPdf;ExportImage;Print;MarkDownMode;Present;ShareNoteV;NoteInfo");
    }
    CString stored;
    EXPECT_TRUE(m_registry.ReadString(stored, u"NoteInfoToolbarConfig"));
    EXPECT_EQ(stored, u"MindmapMode;ExportPdf;ExportImage;Print;MarkDownMode;Present;ShareNoteV;NoteInfo");
    EXPECT_FALSE(m_registry.ReadString(stored, u"NoteInfoToolbarConfig3"));

    Options options(m_registry);
    EXPECT_EQ(options.NoteInfoToolbarState, Options::kToolbarCustomised);
    EXPECT_EQ(options.NoteInfoToolbarConfig.Get(),
              u"MindmapMode;ExportPdf;ExportImage;Print;MarkDownMode;Present;ShareNoteV;NoteInfo");
}

TEST(OptionsListTest, ItemsAreInsertedAroundTheirAnchors)
{
    struct Case {
        const char16_t* list;
        const char16_t* anchor;
        const char16_t* item;
        const char16_t* after;   // InsertListItemAfter's result
        const char16_t* before;  // InsertListItemBefore's result
        bool inserted;           // InsertListItemBefore's answer
    };
    const Case cases[] = {
        {u"Sync", u"Sync", u"PINLock", u"Sync;PINLock", u"Sync", false},
        {u"", u"Sync", u"PINLock", u";PINLock", u"", false},
        {u"Sync;Share", u"Sync", u"PINLock", u"Sync;PINLock;Share", u"PINLock;Sync;Share", true},
        {u"A;B;", u"B", u"C", u"A;B;C;", u"A;C;B;", true},
        {u"A;PINLock", u"A", u"PINLock", u"A;PINLock", u"A;PINLock", true},
        {u"A;B", u"", u"M", u"A;M;B", u"M;A;B", true},
    };
    for (const Case& c : cases) {
        CString after = c.list;
        Options::InsertListItemAfter(after, c.anchor, c.item);
        EXPECT_EQ(after, c.after) << CString(c.list).ToUtf8();
        CString before = c.list;
        EXPECT_EQ(Options::InsertListItemBefore(before, c.anchor, c.item), c.inserted) << CString(c.list).ToUtf8();
        EXPECT_EQ(before, c.before) << CString(c.list).ToUtf8();
    }

    EXPECT_EQ(SplitString(u"a;;b;", u";", false), (std::vector<CString>{u"a", u"b"}));
    EXPECT_EQ(SplitString(u"a;;b;", u";", true), (std::vector<CString>{u"a", u"", u"b", u""}));
    EXPECT_EQ(SplitString(u"a,b;c", u",;", false), (std::vector<CString>{u"a", u"b", u"c"}));
}

}  // namespace
