// The select-database list and the spelling-language list.

#include "qbclient/store/ui/SelectDatabaseDlg.h"
#include "qbclient/store/ui/SpellingLanguages.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/ProgramStatics.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Texts(const std::vector<CString>& texts)
{
    std::vector<std::string> out;
    for (const CString& text : texts)
        out.push_back(text.ToUtf8());
    return out;
}

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

class SelectDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        m_folder = Context::GetDatabasesFolder().ToUtf8();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { TermProgramStatics(); }

    std::string m_folder;
};

TEST_F(SelectDatabaseTest, OnlyDatabaseFilesAreListedAndOkFollowsTheSelection)
{
    Touch(m_folder + "/alice.lnb-journal");
    fs::create_directories(m_folder + "/x.lnb");
    Touch(m_folder + "/Bob.lnb");
    Touch(m_folder + "/Carol.LNB");

    CSelectDatabaseDlg dialog;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(Texts(dialog.GetDatabaseNames()), std::vector<std::string>{"Bob"});
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_TRUE(dialog.OnCommand(CSelectDatabaseDlg::ID_OK));
    EXPECT_EQ(dialog.GetResult(), 0u) << "OK needs a selected row";

    dialog.OnLiteListSelChanged(0);
    EXPECT_TRUE(dialog.IsOkEnabled());
    EXPECT_EQ(dialog.GetSelectedName().ToUtf8(), "Bob");
    dialog.OnLiteListSelChanged(1);
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_TRUE(dialog.GetSelectedName().IsEmpty());
    dialog.OnLiteListSelChanged(0);
    EXPECT_TRUE(dialog.OnCommand(CSelectDatabaseDlg::ID_OK));
    EXPECT_EQ(dialog.GetResult(), 1u);
}

TEST_F(SelectDatabaseTest, AnEmptyFolderGivesNoRowsAndCancelEnds)
{
    CSelectDatabaseDlg dialog;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_TRUE(dialog.GetDatabaseNames().empty());
    dialog.OnLiteListSelChanged(0);
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_TRUE(dialog.OnCommand(CSelectDatabaseDlg::ID_CANCEL));
    EXPECT_EQ(dialog.GetResult(), 2u);
}

class SpellingLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = coralink::testing::TestHome() + "/spelling";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        for (const char* code : {"de", "de-DE", "en-US", "fr-FR"})
            Touch(m_folder + "/Dict" + code + ".dic");
        Touch(m_folder + "/readme.txt");
        CSpellingController::Instance().SetSpellingFolder(CString(m_folder.c_str()));
    }
    void TearDown() override { CSpellingController::Instance().SetSpellingFolder(CString()); }

    static std::vector<std::string> Checked(CSelectLanguagesDlg& dialog)
    {
        std::vector<std::string> codes;
        for (const auto& row : dialog.GetLanguageList().GetRows())
            if (row.stateImage == CSelectLanguagesDlg::kChecked)
                codes.push_back(row.code.ToUtf8());
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    std::string m_folder;
};

TEST_F(SpellingLanguagesTest, SelectedCodesAreCheckedAsWholeEntries)
{
    CString result = u"unchanged";
    CSelectLanguagesDlg dialog(u"de-DE;fr-FR", u"en-US", result);
    dialog.OnInitDialog();
    ASSERT_EQ(dialog.GetLanguageList().GetRows().size(), 4u);
    EXPECT_TRUE(dialog.IsListEnabled());
    EXPECT_EQ(Checked(dialog), (std::vector<std::string>{"de-DE", "fr-FR"})) << "\"de\" is not \"de-DE\"";
    for (const auto& row : dialog.GetLanguageList().GetRows()) {
        if (row.code == u"de-DE") {
            EXPECT_EQ(row.displayName.ToUtf8(), "German (Germany)");
        }
    }

    dialog.OnCloseCmd(CSelectLanguagesDlg::ID_CANCEL);
    EXPECT_EQ(result.ToUtf8(), "unchanged");
    dialog.OnCloseCmd(CSelectLanguagesDlg::ID_OK);
    const std::string chosen = result.ToUtf8();
    EXPECT_TRUE(chosen == "de-DE;fr-FR" || chosen == "fr-FR;de-DE") << chosen;
}

TEST_F(SpellingLanguagesTest, TheDefaultWithoutASelectionAndOnlyTheCheckedImageCounts)
{
    CString result;
    CSelectLanguagesDlg dialog(u"", u"en-US", result);
    dialog.OnInitDialog();
    EXPECT_EQ(Checked(dialog), std::vector<std::string>{"en-US"});
    // A row without a check-box image is not checked.
    for (size_t i = 0; i < dialog.GetLanguageList().GetRows().size(); ++i)
        dialog.GetLanguageList().SetStateImage(static_cast<int>(i), 0);
    dialog.OnCloseCmd(CSelectLanguagesDlg::ID_OK);
    EXPECT_TRUE(result.IsEmpty());

    CSpellingController::Instance().SetSpellingFolder(CString((m_folder + "/missing").c_str()));
    CString untouched;
    CSelectLanguagesDlg without(u"de-DE", u"en-US", untouched);
    without.OnInitDialog();
    EXPECT_FALSE(without.IsListEnabled());
    EXPECT_TRUE(without.GetLanguageList().GetRows().empty());
    EXPECT_EQ(GetLanguageDisplayName(u"xx-YY").ToUtf8(), "xx-YY");
}

}  // namespace
