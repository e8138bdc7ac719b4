#include "qbclient/app/base/intl/IntlController.h"

#include "platform/Fonts.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/app/base/intl/SyncIntlResources.h"
#include "qbclient/core/resources/ResString.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A program folder of its own with an "Intl" folder, and the user's
// language taken from LANG alone.
class IntlControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = coralink::testing::TestHome() + "/program/";
        ::mkdir(m_folder.c_str(), 0700);
        ::mkdir((m_folder + "Intl").c_str(), 0700);
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            ::unsetenv(variable);
    }

    void Install(const std::string& fileName) { std::ofstream(m_folder + "Intl/" + fileName) << "PK"; }
    static void SetUserLanguage(const char* lang) { ::setenv("LANG", lang, 1); }
    CLanguageLibraries Libraries(const char16_t* programName = u"Coralink.exe") const
    {
        return CLanguageLibraries(CString(std::string_view(m_folder)), programName);
    }

    std::string m_folder;
};

TEST_F(IntlControllerTest, TheDefaultLanguageIsAnInstalledOneOrEnglish)
{
    SetUserLanguage("zh_HK.UTF-8");
    EXPECT_EQ(Libraries().GetDefaultUILanguage(), u"en-US");  // nothing installed

    Install("Coralink.zh-CN.dll");
    Install("Coralink.de-DE.dll");
    struct Case {
        const char* lang;
        const char16_t* language;
    };
    const Case cases[] = {
        {"zh_HK.UTF-8", u"zh-CN"},  // through the alias of "zh"
        {"zh", u"zh-CN"},
        {"de_DE.UTF-8", u"de-DE"},
        {"fr_FR.UTF-8", u"en-US"},
        {"C", u"en-US"},
    };
    for (const Case& c : cases) {
        SetUserLanguage(c.lang);
        EXPECT_EQ(Libraries().GetDefaultUILanguage(), c.language) << c.lang;
    }
}

TEST_F(IntlControllerTest, AvailabilityAliasesAndLibraryPaths)
{
    Install("Coralink.zh-CN.dll");
    const CLanguageLibraries libraries = Libraries();
    EXPECT_TRUE(libraries.IsLanguageAvailable(u"en-US"));
    EXPECT_FALSE(libraries.IsLanguageAvailable(u"EN-US"));
    EXPECT_TRUE(libraries.IsLanguageAvailable(u"zh-CN"));
    EXPECT_FALSE(libraries.IsLanguageAvailable(u"ja-JP"));

    struct Case {
        const char16_t* code;
        bool normalized;
        const char16_t* result;
    };
    const Case cases[] = {
        {u"EN-US", true, u"en-US"}, {u"zh", true, u"zh-CN"}, {u"zh-TW", true, u"zh-CN"},
        {u"EN", true, u"en-US"},    {u"fr-FR", false, u"fr-FR"},
    };
    for (const Case& c : cases) {
        CString code = c.code;
        EXPECT_EQ(libraries.NormalizeLanguage(code), c.normalized) << CString(c.code).ToUtf8();
        EXPECT_EQ(code, c.result) << CString(c.code).ToUtf8();
    }

    CString path = u"untouched";
    EXPECT_FALSE(libraries.FindLanguageLibrary(u"English", path));
    EXPECT_FALSE(libraries.FindLanguageLibrary(u"", path));
    EXPECT_FALSE(libraries.FindLanguageLibrary(u"../../elsewhere", path));  // a code names no other folder
    EXPECT_EQ(path, u"untouched");
    EXPECT_FALSE(libraries.FindLanguageLibrary(u"ja-JP", path));
    EXPECT_EQ(path, CString(std::string_view(m_folder + "Intl/Coralink.ja-JP.dll")));
    EXPECT_TRUE(libraries.GetLanguageLibraryPath(u"en-US").IsEmpty());
    EXPECT_EQ(Libraries(u"CoralinkTray.exe").GetLanguageLibraryPath(u"zh-CN"),
              CString(std::string_view(m_folder + "Intl/CoralinkTray.zh-CN.dll")));
    EXPECT_EQ(Libraries(u"QBScript.exe").GetLanguageLibraryPath(u"zh-CN"),
              CString(std::string_view(m_folder + "Intl/Coralink.zh-CN.dll")));
}

TEST_F(IntlControllerTest, InstalledLanguagesAreListedSorted)
{
    Install("Coralink.zh-CN.dll");
    Install("Coralink.de-DE.dll");
    Install("Other.fr-FR.dll");
    ::mkdir((m_folder + "Intl/Coralink.fr-FR.dll").c_str(), 0700);  // a folder is no library

    std::vector<CString> codes{u"en-US"};
    EXPECT_TRUE(Libraries().GetAvailableLanguages(codes));
    EXPECT_EQ(codes, (std::vector<CString>{u"de-DE", u"en-US", u"zh-CN"}));

    std::vector<CString> none;
    ::rmdir((m_folder + "Intl/Coralink.fr-FR.dll").c_str());
    EXPECT_FALSE(CLanguageLibraries(u"/nonexistent/", u"Coralink.exe").GetAvailableLanguages(none));
}

TEST_F(IntlControllerTest, InterfaceFontsFallBackToTheDefaultFace)
{
    const CString japanese = winx::IsFontFamilyInstalled(u"Meiryo") ? u"Meiryo" : u"Segoe UI";
    EXPECT_EQ(GetLanguageUIFont(u"ja-JP"), japanese);
    EXPECT_EQ(GetLanguageUIFont(u"fr-FR"), u"Segoe UI");
    EXPECT_EQ(GetLanguageUIFont(u"zh-cn"), u"Segoe UI");  // codes compare exactly
    const CString chinese = GetLanguageUIFont(u"zh-CN");
    EXPECT_TRUE(chinese == u"微软雅黑" || chinese == u"宋体" || chinese == u"Segoe UI");
}

TEST_F(IntlControllerTest, ReloadRefreshesTheTextsInOrder)
{
    CIntlController controller;
    std::vector<std::string> calls;
    controller.AddReloadHandler(CIntlController::ReloadStage::XmlResources, [&] { calls.push_back("xml"); });
    controller.AddReloadHandler(CIntlController::ReloadStage::CachedTexts, [&] { calls.push_back("menus"); });

    qbsync::CSyncIntlResources* syncTexts = CSingletonT<qbsync::CSyncIntlResources>::Instance();
    ASSERT_NE(syncTexts, nullptr);
    EXPECT_EQ(syncTexts->GetUnsyncedNotesNotebookName(), u"Unsynced Notes");
    EXPECT_EQ(syncTexts->GetConflictNotePrefix(), u"Note Conflict ");

    RegisterResString(31017, u"Notes non synchronisées");
    RegisterResString(31012, u"Note sans titre");
    controller.ReloadResources();
    EXPECT_EQ(calls, (std::vector<std::string>{"menus", "xml"}));
    EXPECT_EQ(syncTexts->GetUnsyncedNotesNotebookName(), u"Notes non synchronisées");
    EXPECT_EQ(syncTexts->GetUntitledNoteTitle(), u"Note sans titre");
    EXPECT_EQ(syncTexts->GetConflictingChangesNotebookName(), u"Conflicting Changes");
    EXPECT_EQ(ProgramTexts().Get(LanguageDefaultText::UntitledNote), u"Note sans titre");
}

}  // namespace
