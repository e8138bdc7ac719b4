// Moving the program's data folder, deleting one database's files and
// listing the databases.

#include "qbclient/store/tests/LifecycleFixture.h"

#include "qbclient/app/base/identity/Context.h"

#include "qbclient/core/files/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lifecycletest::CLifecycleTest;

const std::vector<std::string> kPresentFolders = {"Announcements", "AutoUpdate", "BrowserCache", "Crashes",
                                                  "Databases",     "Dict",       "LocalStorage", "Logs"};

std::string Home()
{
    return std::getenv("CORALINK_HOME");
}

void WriteFile(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class DatabaseFilesTest : public CLifecycleTest {
protected:
    DatabaseFilesTest() : source(GetAppDataFolder().ToUtf8())
    {
        for (const std::string& folder : kPresentFolders)
            WriteFile(source / folder / "kept.txt", folder);
        for (const char* file : {"user1.lnb", "user1.lnb.attic", "user1.lnb-writers"})
            WriteFile(source / "Databases" / file);
    }
    bool Move(const fs::path& from, const fs::path& to)
    {
        return controller.MoveDataFolder(CString(from.string().c_str()), CString(to.string().c_str()), u"user1",
                                         nullptr);
    }

    const fs::path source;
};

TEST_F(DatabaseFilesTest, TheExistingFoldersMoveAndTheDataFolderFollows)
{
    const fs::path target = fs::path(Home()) / "elsewhere" / "Coralink";
    ASSERT_TRUE(Move(source, target));

    for (const std::string& folder : kPresentFolders) {
        EXPECT_TRUE(fs::exists(target / folder / "kept.txt")) << folder;
        EXPECT_FALSE(fs::exists(source / folder)) << folder;
    }
    EXPECT_TRUE(fs::exists(target / "Databases" / "user1.lnb-writers"));
    EXPECT_FALSE(fs::exists(target / "Atlas"));
    EXPECT_EQ(GetAppDataFolder().ToUtf8(), target.string());
    EXPECT_TRUE(log.Contains("[Base] Changed Coralink files location to: " + target.string()));
    EXPECT_TRUE(hooks.events.empty());

    // Back to the default folder: the setting goes.
    ASSERT_TRUE(Move(target, source));
    EXPECT_EQ(GetAppDataFolder(), Context::GetDefaultAppDataFolder());
    EXPECT_TRUE(fs::exists(source / "Databases" / "user1.lnb"));
}

TEST_F(DatabaseFilesTest, AFailedCopyLeavesTheSourceAndTheDataFolderAsTheyWere)
{
    const fs::path target = fs::path(Home()) / "elsewhere" / "Coralink";
    WriteFile(target / "Logs", "a file where a folder must go");
    WriteFile(target / "Databases" / "other.lnb");

    EXPECT_FALSE(Move(source, target));
    EXPECT_EQ(GetAppDataFolder().ToUtf8(), source.string());
    for (const std::string& folder : kPresentFolders)
        EXPECT_TRUE(fs::exists(source / folder / "kept.txt")) << folder;
    EXPECT_TRUE(fs::exists(source / "Databases" / "user1.lnb"));
    for (const char* file : {"user1.lnb", "user1.lnb.attic", "user1.lnb-writers"})
        EXPECT_FALSE(fs::exists(target / "Databases" / file)) << file;
    EXPECT_TRUE(fs::exists(target / "Databases" / "other.lnb"));
    ASSERT_EQ(hooks.events.size(), 1u) << hooks.events.back();
    EXPECT_EQ(hooks.events[0].rfind("database_move/database_move_failure/shell_file_copy_failed/", 0), 0u);
    EXPECT_TRUE(log.Contains("[Base] Could not copy Coralink files"));
}

TEST_F(DatabaseFilesTest, TheSameFolderOrATargetDatabaseTheUserKeepsStopsTheMove)
{
    EXPECT_FALSE(Move(source, source / "." / ""));
    EXPECT_EQ(hooks.events, std::vector<std::string>{"database_move/database_move_failure/identical_paths/0"});

    const fs::path target = fs::path(Home()) / "elsewhere";
    WriteFile(target / "Databases" / "user1.lnb", "the target's own notes");
    EXPECT_FALSE(Move(source, target));
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"ChangeDatabaseLocationWarning"});
    EXPECT_EQ(dialogs.Parameter("ChangeDatabaseLocationWarning", "BaseName"), "user1");
    EXPECT_EQ(hooks.events.back(), "database_move/database_move_failure/target_database_exists/0");
    EXPECT_TRUE(fs::exists(source / "Databases" / "user1.lnb"));
    EXPECT_TRUE(fs::exists(target / "Databases" / "user1.lnb"));
    EXPECT_FALSE(fs::exists(target / "Dict"));

    // "Change" replaces the target's database.
    dialogs.answers["ChangeDatabaseLocationWarning"] = u"Change";
    EXPECT_TRUE(Move(source, target));
    std::ifstream moved(target / "Databases" / "user1.lnb");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "x");
}

TEST_F(DatabaseFilesTest, ADatabaseFoundOnlyInThePreviousLocationMovesAtItsFirstOpen)
{
    fs::remove_all(source / "Databases");
    const fs::path legacy = Context::GetLegacyDatabasesFolder().ToUtf8();
    fs::create_directories(legacy);
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    ASSERT_TRUE(controller.CloseBase());
    fs::rename(source / "Databases" / "user1.lnb", legacy / "user1.lnb");
    hooks.calls.clear();

    ASSERT_TRUE(controller.OpenDatabase(u"user1", CBaseController::kOpenMoveFromPreviousLocation));
    EXPECT_EQ(controller.GetNoteDatabase()->GetDatabasePath().ToUtf8(), (source / "Databases" / "user1.lnb").string());
    EXPECT_FALSE(fs::exists(legacy / "user1.lnb"));
    EXPECT_EQ(hooks.events.back(), "database_move/database_move_successful/new_default_location/0");
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"ChangeDefaultDatabaseLocationWarning"});
    EXPECT_EQ(hooks.calls.front(), "CloseClipper");
    EXPECT_TRUE(std::find(hooks.calls.begin(), hooks.calls.end(), "StartClipper") != hooks.calls.end());
}

TEST_F(DatabaseFilesTest, OnlyLnbFilesAreListed)
{
    const fs::path databases = Context::GetDatabasesFolder().ToUtf8();
    for (const char* file : {"b.lnb", "x.lnbx", "y.lnb.attic", "z.lnb-writers"})
        WriteFile(databases / file);
    fs::create_directories(databases / "folder.lnb");

    std::vector<CString> names{u"already"};
    ASSERT_TRUE(controller.ListDatabaseFiles(names, true));
    std::vector<std::string> listed;
    for (const CString& name : names)
        listed.push_back(name.ToUtf8());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"already", "b.lnb", "user1.lnb"}));

    std::vector<CString> paths;
    ASSERT_TRUE(controller.ListDatabaseFiles(paths, false));
    EXPECT_EQ(paths.size(), 2u);
    for (const CString& path : paths)
        EXPECT_EQ(fs::path(path.ToUtf8()).parent_path(), databases);
}

TEST_F(DatabaseFilesTest, DeletingADatabaseTakesEveryFileThatBelongsToIt)
{
    const fs::path databases = source / "Databases";
    WriteFile(databases / "user1.lnb-journal");
    WriteFile(databases / "user1.lnbx");
    EXPECT_TRUE(controller.DeleteDatabaseFiles(CString((databases / "user1.lnb").string().c_str()), nullptr));
    for (const char* file : {"user1.lnb", "user1.lnb.attic", "user1.lnb-writers", "user1.lnb-journal"})
        EXPECT_FALSE(fs::exists(databases / file)) << file;
    EXPECT_TRUE(fs::exists(databases / "user1.lnbx"));
    EXPECT_FALSE(controller.DeleteDatabaseFiles(CString((databases / "user1.lnb").string().c_str()), nullptr));
    EXPECT_FALSE(controller.DeleteDatabaseFiles(u"", nullptr));
}

}  // namespace
