// The uninstall clean-up over fake users: their profiles, a passwd file of
// them under CORALINK_HOME, and the real SweepTool program run on them.
#include "installer/SweepTool/ProfileSweep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "[Desktop Entry]\n";
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SweepToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = std::getenv("CORALINK_HOME");
        m_users = m_home / "users";
        fs::remove_all(m_users);
        fs::remove(m_home / "passwd");
        fs::remove(m_home / "tmp" / "CoralinkSetup.log");
    }

    fs::path Log() const { return m_home / "tmp" / "CoralinkSetup.log"; }

    // Users with the running user's uid own the folders the test makes; a
    // system account and a user whose home is missing are skipped.
    void WritePasswd() const
    {
        const unsigned uid = ::getuid();
        std::ofstream(m_home / "passwd") << "www-data:x:33:33:www-data:/var/www:/usr/sbin/nologin\n"
                                         << "alice:x:" << uid << ":100::" << (m_users / "alice").string() << ":/bin/sh\n"
                                         << "bob:x:" << uid << ":100::" << (m_users / "bob").string() << ":/bin/sh\n"
                                         << "carol:x:" << uid << ":100::" << (m_users / "carol").string() << ":/bin/sh\n"
                                         << "ghost:x:1500:100::" << (m_users / "ghost").string() << ":/bin/sh\n";
    }

    int RunSweepTool(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), CORALINK_SWEEPTOOL);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_home;
    fs::path m_users;
};

TEST(SweepToolNamesTest, ArgumentsJoinIntoTheShortcutName)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* name;
    };
    for (const Case& test : {Case{{}, "Coralink"}, Case{{"Coralink", "Team"}, "Coralink Team"}, Case{{"A", ""}, "A "}}) {
        std::vector<std::string> arguments = {"SweepTool"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        EXPECT_EQ(test.name, JoinShortcutName(static_cast<int>(argv.size()), argv.data()));
    }
}

TEST(SweepToolNamesTest, PasswdLinesGiveNamesUidsAndHomes)
{
    const std::vector<ProfileEntry> entries =
        ParsePasswd("root:x:0:0:root:/root:/bin/bash\nbroken line\nann:x:1001:1001:Ann,,,:/home/ann:/bin/sh\n");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("ann", entries[1].name);
    EXPECT_EQ(1001u, entries[1].uid);
    EXPECT_EQ("/home/ann", entries[1].home);
}

TEST_F(SweepToolTest, RemovesTheClientsEntriesOfEveryUserAndNothingElse)
{
    WritePasswd();
    const fs::path alice = m_users / "alice";
    Touch(alice / ".config/autostart/CoralinkTray.desktop");
    Touch(alice / ".config/autostart/CoralinkClipper.desktop");
    Touch(alice / ".config/autostart/Other.desktop");
    Touch(alice / "Desktop/Coralink Team.desktop");
    Touch(alice / "Desktop/Coralink.desktop");
    fs::create_directories(alice / "Desktop/Coralink Team.desktop.d");
    // Bob's configuration is a link to a folder that is not his to clean.
    const fs::path elsewhere = m_users / "elsewhere";
    Touch(elsewhere / "autostart/CoralinkTray.desktop");
    fs::create_directories(m_users / "bob");
    fs::create_directory_symlink(elsewhere, m_users / "bob" / ".config");
    // A folder with the entry's name is not an entry.
    fs::create_directories(m_users / "bob" / "Desktop" / "Coralink Team.desktop");
    // Carol's desktop folder has a name of her own.
    const fs::path carol = m_users / "carol";
    fs::create_directories(carol / ".config");
    std::ofstream(carol / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    Touch(carol / "Schreibtisch/Coralink Team.desktop");
    Touch(carol / "Desktop/Coralink Team.desktop");

    EXPECT_EQ(0, RunSweepTool({"Coralink", "Team"}));

    EXPECT_FALSE(fs::exists(alice / ".config/autostart/CoralinkTray.desktop"));
    EXPECT_FALSE(fs::exists(alice / ".config/autostart/CoralinkClipper.desktop"));
    EXPECT_FALSE(fs::exists(alice / "Desktop/Coralink Team.desktop"));
    EXPECT_TRUE(fs::exists(alice / ".config/autostart/Other.desktop"));
    EXPECT_TRUE(fs::exists(alice / "Desktop/Coralink.desktop"));
    EXPECT_TRUE(fs::exists(elsewhere / "autostart/CoralinkTray.desktop"));
    EXPECT_TRUE(fs::is_directory(m_users / "bob" / "Desktop" / "Coralink Team.desktop"));
    EXPECT_FALSE(fs::exists(carol / "Schreibtisch/Coralink Team.desktop"));
    EXPECT_TRUE(fs::exists(carol / "Desktop/Coralink Team.desktop"));

    const std::string log = ReadFile(Log());
    EXPECT_EQ(0u, log.find("\n[")) << log;
    EXPECT_NE(std::string::npos, log.find("] Coralink Uninstall Cleanup has started\n"));
    EXPECT_NE(std::string::npos, log.find("] Shortcut name: Coralink Team\n"));
    EXPECT_NE(std::string::npos, log.find("] Skipping: www-data\n"));
    EXPECT_NE(std::string::npos, log.find("] Skipping: ghost\n"));
    EXPECT_EQ(3, CountOf(log, "] Processing: "));
    EXPECT_EQ(3, CountOf(log, "] Cleanup: CSIDL_SENDTO Coralink Team\n"));
    EXPECT_EQ(3, CountOf(log, "] Unable to get special folder: 3\n"));  // no Send To folder here
    EXPECT_NE(std::string::npos, log.find("] Cleanup: CSIDL_STARTUP QuillboxTray\n"));
    EXPECT_NE(std::string::npos, log.find("] Cleanup: CSIDL_STARTUP Coralink Clipper\n"));
    EXPECT_NE(std::string::npos, log.find("] Coralink Uninstall Cleanup finished.\n"));

    EXPECT_EQ(0, RunSweepTool({}));
    const std::string twice = ReadFile(Log());
    EXPECT_EQ(0u, twice.find(log));
    // The second block follows the first after its empty line.
    EXPECT_EQ(1, CountOf(twice, "\n\n[")) << twice;
    EXPECT_EQ(2, CountOf(twice, "] Coralink Uninstall Cleanup has started\n"));
    EXPECT_NE(std::string::npos, twice.find("] Shortcut name: Coralink\n"));
}

TEST_F(SweepToolTest, ALinkAtTheLogsPathIsNotFollowed)
{
    WritePasswd();
    const fs::path target = m_home / "target.txt";
    std::ofstream(target) << "untouched";
    fs::create_directories(Log().parent_path());
    fs::create_symlink(target, Log());
    Touch(m_users / "alice" / ".config/autostart/CoralinkTray.desktop");

    EXPECT_EQ(0, RunSweepTool({}));
    EXPECT_EQ("untouched", ReadFile(target));
    // The clean-up itself still ran.
    EXPECT_FALSE(fs::exists(m_users / "alice" / ".config/autostart/CoralinkTray.desktop"));
    fs::remove(Log());
}

}  // namespace
