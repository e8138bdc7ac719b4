// The tool's spine from outside: the banner and usage texts byte for byte,
// the command table, the option syntax and response files.

#include "ScriptRunner.h"

#include <gtest/gtest.h>

namespace {

using scripttest::RunScript;
using scripttest::WriteWhole;

const std::string kGeneralUsage =
    "\n"
    "Usage: QBScript <command> [options]\n"
    "\n"
    "Commands:\n"
    "\n"
    "  createNote     - creates note from the specified file or url\n"
    "  importNotes    - imports notes from the specified export file or url\n"
    "  showNotes      - displays specified notes in the Quillbox window\n"
    "  printNotes     - prints specified notes from the Quillbox window\n"
    "  exportNotes    - exports specified notes into a file\n"
    "  createNotebook - creates a notebook\n"
    "  listNotebooks  - lists specified notebooks to standard output\n"
    "  syncDatabase   - synchronizes database to the service\n"
    "\n"
    "Type \"QBScript <command> /?\" to get command specific help.\n"
    "\n"
    "@filename - specifies response file name contaning options one per line.\n"
    "\n"
    "Command line options that follow the response file name override\n"
    "options specified in the response file.\n"
    "\n";

const std::string kCommonOptions =
    "  /u username - user name if not the same as database file name.\n"
    "  /p password - user password to confirm Quillbox service access.\n"
    "  /d database - database file name if user name is not specified.\n"
    "  \n"
    "If both database file name and user name are not specified, last login name is used and\n"
    "if there is none, USERNAME environment variable value is used as a user name.\n"
    "  \n";

std::string TempFile(const std::string& name)
{
    return winx::ToNativePath(winx::GetKnownFolder(winx::KnownFolder::Temp).View()) + "/" + name;
}

TEST(QBScriptCommandLine, WithoutArgumentsTheBannerAndTheUsage)
{
    const auto result = RunScript({});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.out.rfind("ZIVovedu ", 0), 0u) << result.out;
    const size_t usage = result.out.find('\n', result.out.find('\n') + 1) + 1;
    EXPECT_NE(result.out.find(", built on "), std::string::npos);
    EXPECT_EQ(result.out.substr(usage), kGeneralUsage);
    EXPECT_EQ(result.err, "");
}

TEST(QBScriptCommandLine, CommandUsageTextsEndWithTheCommonOptions)
{
    struct Case {
        const char* command;
        std::string own;
    };
    const Case cases[] = {
        {"createNotebook",
         "  /n notebook - name of the notebook to create. If omitted, the notebook name is read from standard input.\n"
         "  /t {local|synced|business} - type of the notebook to create. If omitted, creates a personal synchronized "
         "notebook.\n"},
        {"listNotebooks",
         "  /t {local|synced|business} - type of the notebooks to list on stdout. If omitted, list all existing "
         "notebooks.\n"},
        {"syncDatabase", "  /l file name - log file name. Use standard log if omitted. Ignored in GUI implementation.\n"},
        {"showNotes",
         "  /q query - query to filter the notes. If omitted, stdin is used to gather the query.\n"},
    };
    for (const Case& c : cases) {
        const auto result = RunScript({c.command, "/?"});
        EXPECT_EQ(result.status, 1) << c.command;
        EXPECT_EQ(result.out, "\nUsage: QBScript " + std::string(c.command) + " [options]\n\nOptions:\n\n" + c.own +
                                  kCommonOptions)
            << c.command;
    }
}

TEST(QBScriptCommandLine, EdgeCasesOfTheCommandAndItsOptions)
{
    const std::string empty = TempFile("empty.rsp");
    WriteWhole(empty, "");
    const std::string blanks = TempFile("blanks.rsp");
    WriteWhole(blanks, "listNotebooks\n   \n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"help"}, 1, kGeneralUsage, ""},
        {{"/?"}, 1, kGeneralUsage, ""},
        {{"-?"}, 1, kGeneralUsage, ""},
        {{"HELP"}, 1, "", "Unknown command: \"HELP\"\n"},
        {{"listNotebooks", "/T", "local"}, 1, "", "Unknown options: \"/T\"\n"},
        {{"LISTNOTEBOOKS", "/tnone"}, 1, "", "Invalid notebook type: \"none\"\n"},
        {{"exportNotes", "q"}, 1, "", "Unexpected parameter: \"q\"\n"},
        {{"listNotebooks", "/"}, 1, "", "Unknown options: \"/\"\n"},
        {{"exportNotes", "/s", "shared"}, 1, "", "Invalid search scope: \"shared\"\n"},
        {{"@" + empty}, 1, "", "Missing command name\n"},
        {{"@" + blanks}, 1, "", "Unexpected parameter: \"\"\n"},
        {{"@/no/such/file"}, 1, "", "Unknown command: \"@/no/such/file\"\n"},
        {{"importNotes", "/s", "http://"}, 1, "", "File does not exists: \"http://\"\n"},
        {{"createNote", "/c", "yesterday"}, 1, "", "Invalid creation date: \"yesterday\"\n"},
        {{"createNote", "/a", TempFile("none-*.png")}, 1, "", ""},
    };
    for (const Case& c : cases) {
        const auto result = RunScript(c.arguments);
        const std::string what = c.arguments.front();
        EXPECT_EQ(result.status, c.status) << what;
        EXPECT_EQ(result.out, c.out) << what;
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err) << what;
        }
    }
}

TEST(QBScriptCommandLine, AWrongNotebookNameSaysWhy)
{
    // Arguments are trimmed: a name of blanks is an empty name.
    const auto result = RunScript({"createNotebook", "/n", "   "});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Invalid notebook name: \"\", error: can't be empty\n");
}

TEST(QBScriptCommandLine, NoDatabaseFileNameCanBeFormed)
{
    unsetenv("USERNAME");
    const auto result = RunScript({"listNotebooks"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Can't determine database file name\n");
}

TEST(QBScriptCommandLine, AMissingDatabaseIsNotCreatedByAReadingCommand)
{
    const auto result = RunScript({"listNotebooks", "/u", "nobody"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("Can't open database \"", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("nobody.lnb\", error: "), std::string::npos) << result.err;
}

}  // namespace
