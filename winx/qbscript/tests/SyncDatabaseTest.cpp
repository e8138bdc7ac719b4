// syncDatabase's sign-in from the console, against the stand-in service:
// the password prompt, a refused password, the one-time code.

#include "ScriptRunner.h"

#include "testing/TeamAccount.h"
#include "testing/service/StandInService.h"
#include "testing/service/StandInTeamAccount.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using scripttest::RunScript;

class SyncDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        coralink::testing::AddTeamAccount(m_service, coralink::testing::DemoTeamAccount());
        coralink::testing::StandInUser carol;
        carol.id = 3;
        carol.username = "carol";
        carol.password = "carol's password";
        carol.shardId = "s3";
        carol.authToken = "S=s3:U=3:carol";
        carol.twoFactorCode = "123456";
        m_service.AddUser(carol);
        ASSERT_TRUE(m_service.Start());
        m_host = m_service.Host() + ":" + std::to_string(m_service.Port());
    }
    void TearDown() override { m_service.Stop(); }

    scripttest::ScriptResult Sync(std::vector<std::string> options, const std::string& input = {})
    {
        std::vector<std::string> arguments{"syncDatabase", "/s", m_host};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunScript(arguments, input);
    }
    // The names a listNotebooks run printed, in name order (the list is in
    // the order the sync stored them).
    static std::set<std::string> Names(const std::string& listed)
    {
        std::set<std::string> names;
        std::istringstream lines(listed);
        for (std::string line; std::getline(lines, line);)
            names.insert(line);
        return names;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    coralink::testing::CStandInService m_service;
    std::string m_host;
};

TEST_F(SyncDatabaseTest, AMissingPasswordIsAskedForOnce)
{
    const auto result = Sync({"/u", "alice"}, "secret\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Count(result.out, "\n* Enter password: "), 1u) << result.out;
    EXPECT_EQ(result.err.rfind("Authentication error: Missing password\n", 0), 0u) << result.err;
    EXPECT_EQ(Count(result.err, "Authentication error"), 1u) << result.err;
    EXPECT_EQ(m_service.CallsOf("authenticateLongSessionV2").size(), 1u);
}

TEST_F(SyncDatabaseTest, AnEmptyAnswerEndsTheSignIn)
{
    const auto result = Sync({"/u", "alice"}, "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Authentication error: Missing password\nMissing password\n");
    EXPECT_TRUE(m_service.CallsOf("authenticateLongSessionV2").empty());
}

TEST_F(SyncDatabaseTest, AWrongPasswordGivenWithTheCommandEndsIt)
{
    const auto result = Sync({"/u", "alice", "/p", "wrong"}, "secret\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Authentication error: Invalid password\n");
    EXPECT_EQ(result.out.find("* Enter"), std::string::npos) << result.out;
}

TEST_F(SyncDatabaseTest, TheOneTimeCodeIsAskedForOnce)
{
    const auto result = Sync({"/u", "carol", "/p", "carol's password"}, "654321\n123456\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Count(result.out, "\n* Enter one time code: "), 1u) << result.out;
    EXPECT_EQ(result.err, "Authentication error: Invalid one time code\n");
}

TEST_F(SyncDatabaseTest, TheHostMayFollowTheUserName)
{
    const auto result = RunScript({"syncDatabase", "/u", "alice#" + m_host, "/p", "wrong"});
    EXPECT_EQ(result.err, "Authentication error: Invalid password\n");
    EXPECT_EQ(m_service.CallsOf("authenticateLongSessionV2").size(), 1u);
}

TEST_F(SyncDatabaseTest, AFreshDatabaseGetsTheAccountAndThenOnlyWhatChanged)
{
    const auto first = Sync({"/u", "alice", "/p", "secret"});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto listed = RunScript({"listNotebooks", "/u", "alice"});
    EXPECT_EQ(Names(listed.out), (std::set<std::string>{"Personal", "Recipes", "Acme Team", "Acme Announcements"}));

    quillbox::orbis::Notebook travel;
    travel.__set_name("Travel");
    m_service.PutNotebook(coralink::testing::DemoTeamAccount().userId, travel);
    const size_t before = m_service.ChunkRequests().size();
    const auto second = Sync({"/u", "alice", "/p", "secret"});
    ASSERT_EQ(second.status, 0) << second.err;
    const auto requests = m_service.ChunkRequests();
    ASSERT_GT(requests.size(), before);
    // The second run asks only for what came after the first one's USN.
    EXPECT_GT(requests[before].afterUSN, 0);
    EXPECT_EQ(Names(RunScript({"listNotebooks", "/u", "alice", "/t", "synced"}).out),
              (std::set<std::string>{"Personal", "Recipes", "Travel"}));
}

TEST_F(SyncDatabaseTest, TheTeamAccountComesDownWhole)
{
    ASSERT_EQ(Sync({"/u", "alice", "/p", "secret"}).status, 0);
    EXPECT_EQ(Names(RunScript({"listNotebooks", "/u", "alice", "/t", "business"}).out),
              (std::set<std::string>{"Acme Team", "Acme Announcements"}));
    const auto exported = RunScript({"exportNotes", "/u", "alice", "/q", "created:*"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    for (const char* title : {"Welcome", "Shopping list", "Pancakes", "Picture", "Team plan"})
        EXPECT_NE(exported.out.find(std::string("<title>") + title + "</title>"), std::string::npos) << title;
    EXPECT_EQ(exported.out.find("<title>Draft</title>"), std::string::npos);
    // The picture note's resource came down with it: its body's hash is the
    // one the note's qb-media shows.
    const auto& picture = coralink::testing::DemoTeamAccount().picture;
    const std::string file = scripttest::TempFile("photo.png");
    scripttest::WriteWhole(file, std::string(picture.begin(), picture.end()));
    const std::string hash = scripttest::Md5Sum(file);
    EXPECT_NE(exported.out.find("<qb-media hash=\"" + hash + "\" type=\"image/png\"/>"), std::string::npos);
    EXPECT_NE(exported.out.find("<mime>image/png</mime>"), std::string::npos);
    EXPECT_NE(exported.out.find("<file-name>photo.png</file-name>"), std::string::npos) << exported.out;
}

TEST_F(SyncDatabaseTest, WhatTheWritingCommandsMakeInTheTeamIsUploaded)
{
    ASSERT_EQ(Sync({"/u", "alice", "/p", "secret"}).status, 0);
    const auto note = RunScript({"createNote", "/u", "alice", "/b", "Acme Team", "/i", "Minutes"}, "Agreed.\n");
    ASSERT_EQ(note.status, 0) << note.err;
    const auto notebook = RunScript({"createNotebook", "/u", "alice", "/n", "Launch", "/t", "business"});
    ASSERT_EQ(notebook.status, 0) << notebook.err;
    const auto refused = RunScript({"createNote", "/u", "alice", "/b", "Acme Announcements"}, "Hello\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "You do not have permissions to create notes in this notebook\n");

    ASSERT_EQ(Sync({"/u", "alice", "/p", "secret"}).status, 0);
    const int32_t team = coralink::testing::CStandInService::BusinessAccount(
        coralink::testing::DemoTeamAccount().businessId);
    std::string teamGuid;
    std::set<std::string> names;
    for (const auto& stored : m_service.NotebooksOf(team)) {
        names.insert(stored.name);
        if (stored.name == "Acme Team")
            teamGuid = stored.guid;
    }
    EXPECT_EQ(names, (std::set<std::string>{"Acme Team", "Acme Announcements", "Launch"}));
    const auto uploaded = m_service.NotesOf(team);
    ASSERT_EQ(uploaded.size(), 1u);
    EXPECT_EQ(uploaded[0].title, "Minutes");
    EXPECT_EQ(uploaded[0].notebookGuid, teamGuid);
}

}  // namespace
