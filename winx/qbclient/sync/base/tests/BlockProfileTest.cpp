// A block profile writes one line per print: label, seconds in "%f" form,
// " sec" and the suffix, into the BLOCKPROFILE file.

#include "qbclient/sync/base/BlockProfile.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

TEST(BlockProfileTest, PrintWritesOneLinePerCallToTheProfileFile)
{
    const std::string path = coralink::testing::TestHome() + "/profile.txt";
    setenv("BLOCKPROFILE", path.c_str(), 1);
    {
        qbsync::CBlockProfile disabled;  // the connections' kind: nothing at destruction
        disabled.Start(u"CNoteStoreClient::getTag: executed in ", u"\n");
        EXPECT_TRUE(disabled.Print());
        EXPECT_TRUE(disabled.IsDone());
        disabled.Start(u"CNoteStoreClient::expungeTag: executed in ", u"\n");
        disabled.Report();
        disabled.Print();
        qbsync::CBlockProfile unfinished;
        unfinished.Start(u"never printed", u"\n");
    }
    {
        qbsync::CBlockProfile enabled(true);
        enabled.Start(u"CNoteStoreClient::Connect: executed in ", u"\n");
    }
    unsetenv("BLOCKPROFILE");

    std::ifstream file(path);
    std::vector<std::string> lines;
    // Text mode: each line ends with CR LF, as the profile files always did.
    for (std::string line; std::getline(file, line);) {
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(CNoteStoreClient::getTag: executed in \d+\.\d{6} sec)")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(CNoteStoreClient::expungeTag: executed in \d+\.\d{6} sec)")));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(CNoteStoreClient::Connect: executed in \d+\.\d{6} sec)")));
}

namespace {

std::vector<std::string> ReadProfileLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(BlockProfileTest, ScopedAndQuietFormsAndNullTexts)
{
    const std::string path = coralink::testing::TestHome() + "/profile-forms.txt";
    setenv("BLOCKPROFILE", path.c_str(), 1);
    {
        qbsync::CBlockProfile scoped(u"CSyncTagWriterTask::WriteTags: 3 tag(s) written in ", u"\n");
        qbsync::CBlockProfile quietOff(u"CMainFrame::OnCreate: executed in ", u"\n", false);
        qbsync::CBlockProfile nothing(nullptr, nullptr);
        const double seconds = nothing.Report();
        nothing.Print(nullptr, nullptr);
        // Print after Report does not read the counter again.
        EXPECT_EQ(nothing.GetElapsedSeconds(), seconds);
    }
    unsetenv("BLOCKPROFILE");
    // The line of null texts has no line end of its own: the next line
    // follows it directly.
    const auto lines = ReadProfileLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\d+\.\d{6} secCSyncTagWriterTask::WriteTags: 3 tag\(s\) written in \d+\.\d{6} sec)")))
        << lines[0];
}

TEST(BlockProfileTest, AFailedCallStillCountsItsTimeAndWritesItsLine)
{
    const std::string path = coralink::testing::TestHome() + "/profile-calls.txt";
    setenv("BLOCKPROFILE", path.c_str(), 1);
    qbsync::CBlockProfile profile;
    for (const char16_t* call : {u"CNoteStoreClient::getTag: executed in ", u"CNoteStoreClient::getNote: executed in "}) {
        try {
            profile.Start(call, u"\n");
            qbsync::CBlockProfilePrinter printer(profile);
            throw std::runtime_error("the call failed");
        } catch (const std::runtime_error&) {
        }
    }
    unsetenv("BLOCKPROFILE");
    EXPECT_GT(profile.GetCallTimeTotal(), 0.0);
    EXPECT_EQ(ReadProfileLines(path).size(), 2u);
}

TEST(BlockProfileTest, AnUnwritableProfileFileCostsOnlyTheLine)
{
    const std::string path = coralink::testing::TestHome() + "/no/such/folder/profile.txt";
    setenv("BLOCKPROFILE", path.c_str(), 1);
    {
        qbsync::CBlockProfile scoped(u"lost: ", u"\n");
        EXPECT_TRUE(scoped.Print());
    }
    unsetenv("BLOCKPROFILE");
    EXPECT_FALSE(std::ifstream(path).good());
}
