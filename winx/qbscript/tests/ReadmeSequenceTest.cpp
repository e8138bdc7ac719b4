// The README's sequence as a new user runs it, on the built programs: the
// demo stand-in in its own process (a free port, its address line awaited),
// then syncDatabase with the password typed on standard input, listNotebooks
// with the personal and the team's notebooks, and exportNotes into a file
// that xmllint accepts.

#include "ScriptRunner.h"

#include "testing/Programs.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>

namespace {

using scripttest::RunScript;

// The demo stand-in, ended when the test ends.
class CDemoStandIn {
public:
    CDemoStandIn()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = CORALINK_STANDIN, demo = "--demo";
        char* argv[] = {program.data(), demo.data(), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~CDemoStandIn()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    // "127.0.0.1:PORT" from the line it prints once it listens; empty when
    // none came in time.
    std::string WaitForAddress()
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + coralink::testing::kBound;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_out, POLLIN, 0};
            char chunk[256];
            ssize_t n = 0;
            if (poll(&ready, 1, 100) > 0 && (n = read(m_out, chunk, sizeof chunk)) > 0)
                line.append(chunk, static_cast<size_t>(n));
            else if (n < 0)
                break;
        }
        const std::string prefix = "standin listening on ";
        if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos)
            return {};
        return line.substr(prefix.size(), line.find('\n') - prefix.size());
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

TEST(ReadmeSequence, SyncListAndExportTheDemoAccount)
{
    CDemoStandIn standIn;
    const std::string address = standIn.WaitForAddress();
    ASSERT_FALSE(address.empty());

    const auto usage = RunScript({});
    EXPECT_EQ(usage.status, 1);

    const auto sync = RunScript({"syncDatabase", "/u", "alice", "/s", address}, "secret\n");
    ASSERT_EQ(sync.status, 0) << sync.err << sync.out;
    EXPECT_NE(sync.out.find("\n* Enter password: "), std::string::npos);

    const auto list = RunScript({"listNotebooks", "/u", "alice"});
    ASSERT_EQ(list.status, 0) << list.err;
    for (const char* name : {"Personal\n", "Recipes\n", "Acme Team\n", "Acme Announcements\n"})
        EXPECT_NE(list.out.find(name), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("Local notes\n"), std::string::npos) << list.out;

    const std::string file =
        winx::ToNativePath(winx::GetKnownFolder(winx::KnownFolder::Temp).View()) + "/notes.qbex";
    const auto exported = RunScript({"exportNotes", "/u", "alice", "/q", "created:*", "/f", file});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(coralink::testing::RunProgram({"xmllint", "--noout", file}), 0);
    // The demo's personal notes (the picture with its resource) and the
    // team's note came down with the sync; the local notebook's note never
    // left the fixture.
    const std::string document = scripttest::ReadWhole(file);
    for (const char* title : {"Shopping list", "Pancakes", "Picture", "Team plan"})
        EXPECT_NE(document.find(std::string("<title>") + title + "</title>"), std::string::npos) << document;
    EXPECT_NE(document.find("<mime>image/png</mime>"), std::string::npos);
    EXPECT_EQ(document.find("<title>Draft</title>"), std::string::npos);
}

}  // namespace
