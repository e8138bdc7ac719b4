#include "qbclient/app/base/identity/Context.h"

#include "platform/Folders.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Home()
{
    return std::getenv("CORALINK_HOME");
}

}  // namespace

TEST(ContextTest, DefaultFoldersLieUnderTheHomeAndAreCreated)
{
    const std::string data = Home() + "/data";
    EXPECT_EQ(GetAppDataFolder().ToUtf8(), data);
    struct Case {
        CString (*folder)();
        const char* path;
    };
    const Case created[] = {
        {&Context::GetDatabasesFolder, "/data/Databases"},
        {&Context::GetCrashesFolder, "/data/Crashes"},
        {&Context::GetLogsFolder, "/data/Logs"},
        {&Context::GetLocalStorageFolder, "/data/LocalStorage"},
        {&Context::GetLocalStorageTempFolder, "/data/LocalStorageTemp"},
        {&Context::GetMessageViewFolder, "/data/MessageView"},
        {&Context::GetAutoUpdateFolder, "/data/AutoUpdate"},
        {&Context::GetDocumentsFolder, "/Documents/Coralink Files"},
    };
    for (const Case& c : created) {
        const CString folder = c.folder();
        EXPECT_EQ(folder.ToUtf8(), Home() + c.path);
        EXPECT_TRUE(DirectoryExists(folder)) << c.path;
    }

    EXPECT_EQ(Context::GetDefaultDatabasesFolder().ToUtf8(), data + "/Databases");
    EXPECT_EQ(Context::GetLegacyDatabasesFolder().ToUtf8(), Home() + "/Halvora Tamsu/Coralink/Databases");
    EXPECT_FALSE(DirectoryExists(Context::GetLegacyDatabasesFolder()));
    const CString program = Context::GetProgramFolder();
    EXPECT_EQ(program, winx::GetModuleFolder() + u"/");
}

TEST(ContextTest, ConfiguredDataFolderIsCleaned)
{
    struct Case {
        const char16_t* configured;
        const char16_t* programPath;
        const char* result;
    };
    const Case cases[] = {
        {u"D:\\\\Notes\\\\", u"/opt/coralink/Coralink", "D:\\Notes"},
        {u"\\\\server\\share", u"", "\\server\\share"},
        {u"/srv//notes/", u"", "/srv/notes"},
        {u"*:\\Data", u"E:\\Coralink\\Coralink.exe", "E:\\Data"},
        {u"*:\\Data", u"/opt/coralink/Coralink", "\\Data"},
        {u"*:", u"/opt/coralink/Coralink", "/"},
        {u"*:Data", u"E:\\Coralink.exe", "*:Data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Context::CleanDataFolderPath(c.configured, c.programPath).ToUtf8(), c.result)
            << CString(c.configured).ToUtf8();
}

TEST(ContextTest, MovedDataFolderIsStoredOnlyWhenItIsNotTheDefault)
{
    const CRegistryStore& registry = OptionsRegistryStore();
    const std::string moved = Home() + "/elsewhere/Notes";
    Context::SetAppDataFolder(CString(moved + "/"));
    CString stored;
    EXPECT_TRUE(registry.ReadString(stored, u"QuillboxPath"));
    EXPECT_EQ(stored.ToUtf8(), moved);
    EXPECT_EQ(GetAppDataFolder().ToUtf8(), moved);
    EXPECT_EQ(Context::GetLogsFolder().ToUtf8(), moved + "/Logs");
    EXPECT_TRUE(DirectoryExists(CString(moved + "/Logs")));

    Context::SetAppDataFolder(Context::GetDefaultAppDataFolder());
    EXPECT_FALSE(registry.ReadString(stored, u"QuillboxPath"));
    EXPECT_EQ(GetAppDataFolder().ToUtf8(), Home() + "/data");
}
