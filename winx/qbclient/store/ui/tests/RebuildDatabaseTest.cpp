// The rebuild-database steps run headless on a database under the test's
// home, each checked against its exact output lines and the files it leaves.

#include "qbclient/store/ui/RebuildDatabaseDlg.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "platform/Folders.h"
#include "platform/Shell.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

std::vector<std::string> Lines(const std::vector<CString>& lines, size_t from = 0)
{
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i)
        out.push_back(Utf8(lines[i]));
    return out;
}

std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
    return names;
}

class RebuildDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        fs::remove_all(Utf8(Context::GetDatabasesFolder()));
        for (const auto& entry : fs::directory_iterator(Utf8(GetAppDataFolder())))
            if (entry.path().filename().string().rfind("Databases_", 0) == 0)
                fs::remove_all(entry.path());
        fs::remove_all(Utf8(CRebuildDatabaseDlg::MakeExportFolderPath(u"alice")));
        m_database = Utf8(CBaseController::GetDatabasePath(u"alice"));
        MakeDatabase({{u"Work", 2}, {u"Empty", 0}, {u"Home", 1}});
        ASSERT_TRUE(m_dialog.OnInitDialog());
        m_export = Utf8(m_dialog.GetExportFolder());
        m_start = m_dialog.GetOutputLines().size();
    }
    void TearDown() override { TermProgramStatics(); }

    // A database of notebooks with the given number of notes each.
    void MakeDatabase(const std::vector<std::pair<const char16_t*, int>>& notebooks)
    {
        CQBBase base;
        ASSERT_TRUE(base.Open(CString(m_database.c_str()).GetString(), QBBASE_OPEN_CREATE));
        {
            CSharedLockGuard hold(&base.GetLock());
            CTran tran(&base);
            for (const auto& [name, notes] : notebooks) {
                CItem* notebook = base.CreateNotebookItem(tran, name);
                ASSERT_NE(notebook, nullptr);
                for (int i = 0; i < notes; ++i) {
                    CItem* note = base.CreateNote(tran, u"note", nullptr, 0);
                    ASSERT_TRUE(base.SetNoteContent(note, u"<qb-note><div>text</div></qb-note>"));
                    ASSERT_TRUE(base.MoveNoteToNotebook(tran, note, notebook->GetUid(), nullptr));
                }
            }
            ASSERT_TRUE(tran.Commit());
        }
        base.Close();
    }

    // The lines the last step wrote.
    std::vector<std::string> StepLines()
    {
        const std::vector<std::string> lines = Lines(m_dialog.GetOutputLines(), m_start);
        m_start = m_dialog.GetOutputLines().size();
        return lines;
    }

    CRebuildDatabaseDlg m_dialog{u"alice"};
    std::string m_database;
    std::string m_export;
    size_t m_start = 0;
};

TEST_F(RebuildDatabaseTest, StartUpLinesAndTheDatedExportFolder)
{
    CDateTime today;
    today.FromDate(GetCurrentLocalDate());
    char name[64];
    std::snprintf(name, sizeof name, "Quillbox_alice_%04d-%02d-%02d", today.year, today.month, today.day);
    EXPECT_EQ(m_export, Utf8(winx::GetKnownFolder(winx::KnownFolder::Desktop)) + "/" + name);
    EXPECT_TRUE(fs::is_directory(m_export));
    EXPECT_EQ(Lines(m_dialog.GetOutputLines()),
              (std::vector<std::string>{"Database File: alice", "Database Path: " + m_database,
                                        "Output Path: " + m_export, "", "General Usage:", "Step #1: Export Notes",
                                        "Step #2: Export Database", "Step #3: Import Notes", "",
                                        "**** Use at your own risk!! ****"}));
}

TEST_F(RebuildDatabaseTest, ExportAllWritesOneValidFilePerNotebookAndARerunAddsNumberedFiles)
{
    ASSERT_TRUE(m_dialog.OnCommand(CRebuildDatabaseDlg::IDC_EXPORT_ALL));
    EXPECT_EQ(StepLines(), (std::vector<std::string>{"Export All Notes...", "Success"}));
    EXPECT_EQ(Listing(m_export), (std::set<std::string>{"Work.qbex", "Home.qbex"})) << "no file for Empty";
    const std::string lint = "xmllint --noout '" + m_export + "/Work.qbex' '" + m_export + "/Home.qbex'";
    EXPECT_EQ(std::system(lint.c_str()), 0);
    EXPECT_EQ(m_dialog.GetProgress().GetTotal(), 100u);

    m_dialog.ExportAllNotes();
    EXPECT_EQ(StepLines(), (std::vector<std::string>{"Export All Notes...", "Success"}));
    EXPECT_EQ(Listing(m_export),
              (std::set<std::string>{"Work.qbex", "Home.qbex", "Work [2].qbex", "Home [2].qbex"}));
}

TEST_F(RebuildDatabaseTest, ExportUnsyncedTakesOnlyNotesThatNeedASync)
{
    m_dialog.ExportUnsyncedNotes();
    const std::vector<std::string> lines = StepLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Export Unsynced Notes...");
    EXPECT_EQ(lines[1], "    Failed Sync Notes : 0");
    EXPECT_EQ(lines[2], "    Sync Required Notes : 3") << "notes made here were never sent";
    EXPECT_EQ(lines[3], "Success");
    EXPECT_EQ(Listing(m_export), (std::set<std::string>{"Work.qbex", "Home.qbex"}));
}

TEST_F(RebuildDatabaseTest, ExportDatabaseCopiesThenDeletesAndARerunFailsAtTheCopy)
{
    const std::string copy = m_export + "/alice.lnb";
    {
        // Open here (or in another process): nothing may be deleted.
        CQBBase open;
        ASSERT_TRUE(open.Open(CString(m_database.c_str()).GetString(), 0));
        m_dialog.RenameDatabase();
        EXPECT_EQ(StepLines(), (std::vector<std::string>{"Renaming database...",
                                                         "    Copying database file \"" + m_database + "\" to \"" +
                                                             copy + "\"",
                                                         "    Error : database \"" + m_database + "\" is open",
                                                         "Failed"}));
        EXPECT_TRUE(fs::exists(m_database));
        EXPECT_FALSE(fs::exists(copy));
    }

    // The files beside the database and its resource files go with it.
    const std::string attachments = m_database + ".attachments";
    fs::create_directories(attachments + "/7");
    std::ofstream(attachments + "/7/picture.png") << "png";
    const std::string databases = Utf8(Context::GetDatabasesFolder());
    std::vector<std::string> besides;
    for (const std::string& name : Listing(databases))
        if (name != "alice.lnb" && name != "alice.lnb.attachments" && name.rfind("alice.lnb", 0) == 0)
            besides.push_back(name);
    std::vector<std::string> expected = {"Renaming database...",
                                         "    Copying database file \"" + m_database + "\" to \"" + copy + "\""};
    for (const std::string& name : besides)
        expected.push_back("    Copying database file \"" + databases + "/" + name + "\" to \"" + m_export + "/" +
                           name + "\"");
    expected.push_back("    Copying folder \"" + attachments + "\" to \"" + m_export + "/alice.lnb.attachments\"");
    expected.push_back("    Deleting file: \"" + m_database + "\"");
    for (const std::string& name : besides)
        expected.push_back("    Deleting file: \"" + databases + "/" + name + "\"");
    expected.push_back("    Deleting folder: \"" + attachments + "\"");
    expected.push_back("Success");
    m_dialog.OnCommand(CRebuildDatabaseDlg::IDC_RENAME_DATABASE);
    EXPECT_EQ(StepLines(), expected);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(m_database));
    EXPECT_TRUE(Listing(databases).empty());
    EXPECT_TRUE(fs::exists(m_export + "/alice.lnb.attachments/7/picture.png"));

    MakeDatabase({{u"Again", 1}});
    m_dialog.RenameDatabase();
    const std::vector<std::string> lines = StepLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].rfind("    Error copying file: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "Failed");
    EXPECT_TRUE(fs::exists(m_database)) << "nothing is deleted";

    // The exports cannot open the database that is gone.
    fs::remove(m_database);
    m_dialog.ExportAllNotes();
    const std::vector<std::string> failed = StepLines();
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[1].rfind("    Can't open \"" + m_database + "\", error: ", 0), 0u) << failed[1];
    EXPECT_EQ(failed[2], "Failed");
}

TEST_F(RebuildDatabaseTest, RenamingTheDatabaseFolderTwiceFindsTheTargetThere)
{
    m_dialog.RenameDatabaseFolder();
    const std::vector<std::string> first = StepLines();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "Renaming database folder...");
    EXPECT_EQ(first.back(), "Success");
    EXPECT_FALSE(fs::exists(m_database));

    m_dialog.RenameDatabaseFolder();
    const std::vector<std::string> second = StepLines();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2], "    Error : destination path already exists");
    EXPECT_EQ(second[3], "Failed");
}

TEST_F(RebuildDatabaseTest, ImportBesideAnExistingNotebookTakesTheNextFreeName)
{
    m_dialog.ExportAllNotes();
    StepLines();
    fs::remove(m_export + "/Home.qbex");
    fs::remove(m_database);
    MakeDatabase({{u"work", 0}});

    m_dialog.OnCommand(CRebuildDatabaseDlg::IDC_IMPORT);
    EXPECT_EQ(StepLines(), (std::vector<std::string>{"Import Exported Notes...",
                                                     "    Importing qbex : " + m_export + "/Work.qbex",
                                                     "        Notebook : Work [2]", "Success"}));
    CQBBase base;
    ASSERT_TRUE(base.Open(CString(m_database.c_str()).GetString(), 0));
    const UINT notebook = base.FindPersonalNotebookByName(u"Work [2]");
    ASSERT_NE(notebook, 0u);
    std::vector<UINT> notes;
    base.GetLinks(notebook, base.Aid(AttrDict::NOTEBOOK), 0x60, notes);
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(RebuildDatabaseTest, AnEmptyExportFolderImportsNothingIntoANewDatabase)
{
    fs::remove(m_database);
    m_dialog.ImportExportedNotes();
    EXPECT_EQ(StepLines(), (std::vector<std::string>{"Import Exported Notes...", "Success"}));
    EXPECT_TRUE(fs::exists(m_database));
}

TEST_F(RebuildDatabaseTest, WithoutTheExportFolderNoStepRuns)
{
    CRebuildDatabaseDlg uninitialised(u"alice");
    uninitialised.ExportAllNotes();
    uninitialised.RenameDatabase();
    EXPECT_EQ(Lines(uninitialised.GetOutputLines()),
              (std::vector<std::string>{"Export All Notes...", "    Can't access folder \"\"", "Failed",
                                        "Renaming database...",
                                        "    Copying database file \"" + m_database + "\" to \"/alice.lnb\"",
                                        "    Can't access folder \"\"", "Failed"}));
    EXPECT_TRUE(fs::exists(m_database));
}

TEST_F(RebuildDatabaseTest, CommandsEndTheDialogOrOpenFolders)
{
    std::vector<std::string> opened;
    winx::SetShellOpenHook([&opened](const CString& target) {
        opened.push_back(Utf8(target));
        return true;
    });
    EXPECT_TRUE(m_dialog.OnCommand(CRebuildDatabaseDlg::IDC_OPEN_IMPORT_FOLDER));
    EXPECT_TRUE(m_dialog.OnCommand(CRebuildDatabaseDlg::IDC_OPEN_DATABASE_FOLDER));
    winx::SetShellOpenHook({});
    EXPECT_EQ(opened, (std::vector<std::string>{m_export, Utf8(Context::GetDatabasesFolder())}));
    EXPECT_FALSE(m_dialog.OnCommand(999));
    // Every step button has its tooltip; Done has none.
    EXPECT_EQ(CRebuildDatabaseDlg::GetCommands().size(), 9u);
    EXPECT_EQ(Utf8(CRebuildDatabaseDlg::GetToolTipText(1004)), "Rename Coralink's database folder.");
    EXPECT_TRUE(CRebuildDatabaseDlg::GetToolTipText(CRebuildDatabaseDlg::IDC_DONE).IsEmpty());
    EXPECT_EQ(m_dialog.GetResult(), 0u);
    EXPECT_TRUE(m_dialog.OnCommand(CRebuildDatabaseDlg::IDC_DONE));
    EXPECT_EQ(m_dialog.GetResult(), 1u);
}

}  // namespace
