#include "platform/Shell.h"

#include "platform/File.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const CString& path)
{
    std::ifstream in(path.ToUtf8());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShellTest, TheAutostartFolderLiesUnderTheHome)
{
    EXPECT_EQ(winx::GetAutostartFolder(false), winx::GetCoralinkHome() + u"/autostart");
    const CString folder = winx::GetAutostartFolder(true);
    EXPECT_NE(GetFileAttributesW(folder) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(ShellTest, EntriesQuoteTheProgramAndRefuseWhatWouldChangeThem)
{
    const CString entry = winx::GetAutostartFolder(true) + u"/Test.desktop";
    EXPECT_FALSE(winx::CreateAutostartEntry(entry, u"/opt/x\nExec=/bin/evil", u"Test"));
    EXPECT_FALSE(winx::CreateAutostartEntry(entry, u"relative/program", u"Test"));
    EXPECT_FALSE(winx::CreateAutostartEntry(entry, u"/opt/x", u"Two\nLines"));
    EXPECT_EQ(GetFileAttributesW(entry), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(winx::CreateAutostartEntry(entry, u"/opt/My Apps/100% \"tray\"", u"Test"));
    EXPECT_EQ(ReadFile(entry), "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Test\n"
                               "Exec=\"/opt/My Apps/100%% \\\\\"tray\\\\\"\"\n"
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n");

    // Writing again replaces the entry whole, and leaves no temporary file.
    ASSERT_TRUE(winx::CreateAutostartEntry(entry, u"/opt/other", u"Test"));
    EXPECT_NE(ReadFile(entry).find("Exec=\"/opt/other\"\n"), std::string::npos);
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(winx::GetAutostartFolder(false) + u"/*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        files += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    EXPECT_EQ(files, 1);
}

}  // namespace
