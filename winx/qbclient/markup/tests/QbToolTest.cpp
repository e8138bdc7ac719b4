// The qbtool driver, run as a program, with xmllint as an outside judge of
// the pages it writes.

#include "qbclient/markup/QBMLElementTable.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string HomePath(const std::string& name)
{
    return coralink::testing::TestHome() + "/" + name;
}

std::string WriteHomeFile(const std::string& name, const std::string& content)
{
    const std::string path = HomePath(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ReadHomeFile(const std::string& name)
{
    std::ifstream file(HomePath(name), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs a program with standard input, output and error on files; its exit
// status, or -1 when it could not run.
int RunProgram(std::vector<std::string> arguments, const std::string& input, const std::string& output,
        const std::string& errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

const std::string kNote = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qb-note SYSTEM \"") +
                          kQBML2SystemId +
                          "\">\n<qb-note style=\"font-family: &quot;Sans&quot;\">Caf&eacute; &amp; more&nbsp;"
                          "<div><b>bold</b><br/><qb-todo checked=\"true\"/> done</div>"
                          "<table border=\"1\"><tr><td>a &lt; b</td></tr></table>"
                          "<a href=\"https://example.org/?a=1&amp;b=2\">link</a>"
                          "<qb-media type=\"image/png\" hash=\"0123456789abcdef0123456789abcdef\" width=\"10\"/>"
                          "<qb-crypt hint=\"h\">QUJD</qb-crypt><hr/></qb-note>\n";

TEST(QbToolTest, Qbml2HtmlWritesWellFormedPages)
{
    const std::string qbml = WriteHomeFile("note.qbml", kNote);
    const std::string nothing = WriteHomeFile("empty", "");
    ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "validate", qbml}, nothing, HomePath("v.out"), HomePath("v.err")), 0)
        << ReadHomeFile("v.err");

    for (const char* mode : {"", "--fragment"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> arguments{CORALINK_QBTOOL, "qbml2html", qbml};
        if (*mode) {
            arguments.push_back(mode);
        }
        ASSERT_EQ(RunProgram(arguments, nothing, HomePath("page.html"), HomePath("page.err")), 0) << ReadHomeFile("page.err");
        EXPECT_NE(ReadHomeFile("page.html").find("<b>bold</b>"), std::string::npos);
        EXPECT_EQ(RunProgram({"xmllint", "--noout", HomePath("page.html")}, nothing, HomePath("x.out"), HomePath("x.err")), 0)
            << ReadHomeFile("x.err");
    }
}

TEST(QbToolTest, FailuresExitWithTheirCode)
{
    const std::string nothing = WriteHomeFile("empty", "");
    const std::string hostile = WriteHomeFile(
        "hostile.qbml", "<!DOCTYPE qb-note SYSTEM \"file:///etc/hostname\"><qb-note>x</qb-note>");

    // From standard input, as in a pipe.
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "validate", "-"}, hostile, HomePath("out"), HomePath("err")), 2);
    EXPECT_EQ(ReadHomeFile("err").rfind("error 2: ", 0), 0u) << ReadHomeFile("err");

    const std::string broken = WriteHomeFile("broken.qbml", "<qb-note><b>x</i></qb-note>");
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "qbml2html", broken}, nothing, HomePath("out"), HomePath("err")), 1);
    EXPECT_EQ(ReadHomeFile("err").rfind("error 1: ", 0), 0u);

    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "validate", HomePath("missing.qbml")}, nothing, HomePath("out"), HomePath("err")),
              66);
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "frobnicate"}, nothing, HomePath("out"), HomePath("err")), 64);
}

}  // namespace
