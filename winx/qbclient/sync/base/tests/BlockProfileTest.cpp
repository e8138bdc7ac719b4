// A block profile writes one line per print: label, seconds in "%f" form,
// " sec" and the suffix, into the BLOCKPROFILE file.

#include "qbclient/sync/base/BlockProfile.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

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
