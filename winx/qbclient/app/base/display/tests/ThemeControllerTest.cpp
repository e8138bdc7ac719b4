#include "qbclient/app/base/display/ThemeController.h"

#include "platform/Folders.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/resources/ResourceData.h"
#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Options& ProgramOptions()
{
    return Global::Instance();
}

// Writes a user theme file into the data folder and names it (bare) in the
// options.
void UseUserThemeFile(const char* content)
{
    const CString name = u"MyThemes.xml";
    ASSERT_TRUE(CFile::WriteAll(GetAppDataFolder() + u"/" + name, content, static_cast<DWORD>(std::strlen(content))));
    ProgramOptions().UIThemeFile = name;
}

class CScriptedDialogs : public IDialogService {
public:
    explicit CScriptedDialogs(const char16_t* answer) : m_answer(answer) { m_previous = SetDialogService(this); }
    ~CScriptedDialogs() override { SetDialogService(m_previous); }

    CString ShowMessageBox(const MessageBoxRequest& request) override
    {
        asked.push_back(request);
        return m_answer;
    }

    std::vector<MessageBoxRequest> asked;

private:
    CString m_answer;
    IDialogService* m_previous = nullptr;
};

}  // namespace

TEST(ThemeControllerTest, AppliesTheBuiltInDefaultTheme)
{
    ProgramOptions().UITheme = u"";
    CThemeController themes;
    EXPECT_EQ(themes.GetCurrentThemeId(), CString(u"default"));
    EXPECT_EQ(ProgramOptions().UITheme.Get(), CString(u"default"));
    EXPECT_TRUE(CSingletonT<COptionsController>::Instance()->GetChangedOptions().empty());

    std::vector<CString> ids;
    ASSERT_TRUE(themes.GetThemeIds(ids));
    EXPECT_EQ(ids, (std::vector<CString>{u"default", u"light"}));
    CString name;
    ASSERT_TRUE(themes.GetThemeDisplayName(u"default", name));
    EXPECT_EQ(name, CString(u"Default (dark)"));
    ASSERT_TRUE(themes.GetThemeDisplayName(u"light", name));
    EXPECT_EQ(name, CString(u"Light"));
    EXPECT_FALSE(themes.GetThemeDisplayName(u"Light", name));

    struct Case {
        const char16_t* key;
        COLORREF color;
    };
    const Case cases[] = {
        {u"Generic.bkgr", RGB(0xFF, 0xFF, 0xFF)},
        {u"Generic.Icons.disabled", RGB(0xB5, 0xBC, 0xBF)},
        {u"NavPane.bkgr", RGB(0x2A, 0x33, 0x3C)},
        {u"NavPane.textLtHover", RGB(0x90, 0x9A, 0xA1)},       // a reference
        {u"NavPane.splitterLine", RGB(0x44, 0x50, 0x5C)},
        {u"NavPane.Selection.focusInactive", RGB(0x4A, 0x5D, 0x6B)},
        {u"NavBar.Selection.hoverInactive", RGB(0x35, 0x45, 0x53)},
        {u"NavBar.ItemImages.selected", RGB(0xD5, 0xDD, 0xE3)},
        {u"NoteList.Header.Notes", RGB(0xA1, 0xA1, 0xA1)},
        {u"Generic.Selection.normal", 0},                        // not in this theme
        {u"navpane.bkgr", 0},                                    // keys are case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(themes.GetColor(c.key), c.color) << CString(c.key).ToUtf8();
}

TEST(ThemeControllerTest, AppliesTheChosenThemeAndAnnouncesChanges)
{
    ProgramOptions().UITheme = u"light";
    CThemeController themes;
    EXPECT_EQ(themes.GetCurrentThemeId(), CString(u"light"));
    EXPECT_EQ(themes.GetColor(u"NavPane.text"), 0u);            // Generic.text, black
    EXPECT_EQ(themes.GetColor(u"NavPane.Selection.focus"), 0u); // not defined
    EXPECT_EQ(themes.GetColor(u"NavPane.bkgr"), RGB(0xF8, 0xF8, 0xFB));
    EXPECT_EQ(themes.GetColor(u"NavBar.ItemImages.selected"), RGB(0x34, 0x96, 0xE0));

    COptionsController& options = *CSingletonT<COptionsController>::Instance();
    EXPECT_TRUE(themes.SelectTheme(u"light"));  // already chosen: no change
    EXPECT_TRUE(options.GetChangedOptions().empty());
    EXPECT_FALSE(themes.SelectTheme(u"ocean"));
    EXPECT_EQ(themes.GetCurrentThemeId(), CString(u"light"));

    EXPECT_TRUE(themes.SelectTheme(u"default"));
    EXPECT_EQ(ProgramOptions().UITheme.Get(), CString(u"default"));
    EXPECT_EQ(options.GetChangedOptions(), (std::set<CString>{u"uiTheme"}));
    options.ReportChangedOptions();

    // A theme chosen elsewhere (the options dialog) takes effect on the report.
    ProgramOptions().UITheme = u"light";
    options.AddChangedOption(u"uiTheme");
    options.ReportChangedOptions();
    EXPECT_EQ(themes.GetCurrentThemeId(), CString(u"light"));
    EXPECT_EQ(themes.GetColor(u"NavPane.bkgr"), RGB(0xF8, 0xF8, 0xFB));
}

TEST(ThemeControllerTest, MergesAUserThemeFile)
{
    UseUserThemeFile(
        "<?xml version=\"1.0\"?>\n"
        "<Themes>\n"
        "  <Theme id=\"light\"><DisplayName>Bright</DisplayName>\n"
        "    <NavPane><Color id=\"bkgr\" clr=\"#102030\"/></NavPane>\n"
        "  </Theme>\n"
        "  <Theme id=\"ocean\"><DisplayName lang=\"en\">Ocean</DisplayName>\n"
        "    <Color id=\"stray\" clr=\"#010101\"/>\n"
        "    <Generic>\n"
        "      <Color id=\"a\" clr=\"#0000ff\"/>\n"
        "      <Color id=\"a\" clr=\"#ff0000\"/>\n"
        "      <Color id=\"early\" clr=\"Generic.late\"/>\n"
        "      <Color id=\"late\" clr=\"#00FF00\"/>\n"
        "      <Color id=\"copy\" clr=\"Generic.a\"/>\n"
        "      <Color id=\"short\" clr=\"#12345\"/>\n"
        "      <Deep><Deeper><Color id=\"x\" clr=\"#ABCDEF\"/></Deeper></Deep>\n"
        "    </Generic>\n"
        "  </Theme>\n"
        "  <Theme><DisplayName>No id</DisplayName></Theme>\n"
        "  <Other id=\"default\"/>\n"
        "</Themes>\n");
    ProgramOptions().UITheme = u"ocean";
    CThemeController themes;
    ASSERT_EQ(themes.GetCurrentThemeId(), CString(u"ocean"));

    std::vector<CString> ids;
    ASSERT_TRUE(themes.GetThemeIds(ids));
    EXPECT_EQ(ids, (std::vector<CString>{u"default", u"light", u"ocean"}));  // replaced in place, new one last

    struct Case {
        const char16_t* key;
        COLORREF color;
    };
    const Case cases[] = {
        {u"Generic.a", RGB(0, 0, 0xFF)},      // the first definition wins
        {u"Generic.early", 0},                // names a key defined later
        {u"Generic.late", RGB(0, 0xFF, 0)},
        {u"Generic.copy", RGB(0, 0, 0xFF)},
        {u"Generic.short", 0},                // neither a colour nor a key
        {u"Generic.Deep.Deeper.x", RGB(0xAB, 0xCD, 0xEF)},
        {u"Color.stray", 0},                  // a Color directly inside a theme is an empty group
        {u"stray", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(themes.GetColor(c.key), c.color) << CString(c.key).ToUtf8();

    ASSERT_TRUE(themes.SelectTheme(u"light"));
    EXPECT_EQ(themes.GetColor(u"NavPane.bkgr"), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(themes.GetColor(u"NavPane.text"), 0u);  // the built-in light theme is gone
    CString name;
    ASSERT_TRUE(themes.GetThemeDisplayName(u"light", name));
    EXPECT_EQ(name, CString(u"Bright"));
}

TEST(ThemeControllerTest, ABrokenUserThemeFileIsLoggedAndIgnored)
{
    struct Case {
        const char* content;
        std::string logged;
    };
    const Case cases[] = {
        {"<Colours><Theme id=\"x\"/></Colours>", "Invalid theme file root \""},
        {"<Themes><Theme id=\"x\">", "Failed to load theme file \""},
    };
    for (const Case& c : cases) {
        coralink::testing::CRecordingLogger log;
        UseUserThemeFile(c.content);
        ProgramOptions().UITheme = u"x";
        CThemeController themes;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        std::vector<CString> ids;
        ASSERT_TRUE(themes.GetThemeIds(ids));
        EXPECT_EQ(ids, (std::vector<CString>{u"default", u"light"}));
        EXPECT_EQ(themes.GetCurrentThemeId(), CString(u"default"));
    }
    coralink::testing::CRecordingLogger log;
    UseUserThemeFile("<Themes>");
    CThemeController themes;
    EXPECT_TRUE(log.Contains("* error: INCOMPLETE_DOC"));
    EXPECT_TRUE(log.Contains("*  line: "));
}

TEST(ThemeControllerTest, ExportsTheBuiltInThemesToTheDesktop)
{
    CThemeController themes;
    CBuffer builtIn;
    ASSERT_TRUE(LoadResourceData(builtIn, u"Themes.xml", true));
    const CString path = winx::GetKnownFolder(winx::KnownFolder::Desktop) + u"/Themes.xml";

    const auto contents = [&path] {
        CBuffer written;
        EXPECT_TRUE(CFile::ReadAll(path, written));
        return written.ToStdString();
    };
    ASSERT_TRUE(themes.ExportThemes());
    EXPECT_EQ(contents(), builtIn.ToStdString());

    // The file exists now: without a user interface the question is answered
    // with its default button, Cancel, and the file stays.
    ASSERT_TRUE(CFile::WriteAll(path, "mine", 4));
    EXPECT_FALSE(themes.ExportThemes());
    EXPECT_EQ(contents(), "mine");

    CScriptedDialogs replace(u"Replace");
    EXPECT_TRUE(themes.ExportThemes());
    ASSERT_EQ(replace.asked.size(), 1u);
    EXPECT_EQ(replace.asked[0].name, CString(u"ConfirmExistingFileReplace"));
    ASSERT_EQ(replace.asked[0].parameters.size(), 1u);
    EXPECT_EQ(replace.asked[0].parameters[0].second, path);
    EXPECT_EQ(contents(), builtIn.ToStdString());
}
