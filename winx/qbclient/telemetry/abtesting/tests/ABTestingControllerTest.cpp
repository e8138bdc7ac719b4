#include "qbclient/telemetry/abtesting/ABTestingController.h"

#include "testing/RecordingLogger.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ABTestingTest : public ::testing::Test {
protected:
    CString WriteOverrides(const std::string& text)
    {
        const std::string path = coralink::testing::TestHome() + "/.abtesting";
        std::ofstream(path, std::ios::binary) << text;
        return CString(path);
    }
    coralink::testing::CRecordingLogger m_log;
};

TEST_F(ABTestingTest, NamesEndOneCharacterBeforeTheEqualsSign)
{
    CTestingController tight(WriteOverrides("inappmsg.verbose= yes\n"));
    EXPECT_FALSE(tight.IsVerbose());
    CTestingController spaced(WriteOverrides("  # inappmsg.verbose = yes\nINAPPMSG.Verbose = yes\n"));
    EXPECT_TRUE(spaced.IsVerbose());
    CTestingController capital(WriteOverrides("inappmsg.ratelimit = Yes\nworkspaces.enabled = yes\n"));
    EXPECT_FALSE(capital.IsRateLimited());
    bool on = false;
    EXPECT_TRUE(capital.GetWorkspacesEnabledOverride(on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(capital.GetBizIsAdminOverride(on));
}

TEST_F(ABTestingTest, ForcedGroupsAndVerboseLinesInFileOrder)
{
    CTestingController testing(WriteOverrides("abtest.fle = copy\n"
                                              "inappmsg.verbose = yes\n"
                                              "abtest.contexteducation = maybe\n"
                                              "abtest.fle.progress = -3\n"
                                              "inappmsg.userid = 1234\n"
                                              "abtest.tip.createspace = yes\n"));
    EXPECT_EQ(testing.GetOverrideGroup(4), 6);
    EXPECT_FALSE(m_log.Contains("abtest.fle override: newcopy")) << "written before the verbose line";
    EXPECT_EQ(testing.GetOverrideGroup(3), -1);
    EXPECT_EQ(testing.GetChecklistProgress(), -3);
    EXPECT_FALSE(m_log.Contains("abtest.fle.progress override"));
    EXPECT_EQ(testing.GetUserId(), 1234u);
    EXPECT_TRUE(m_log.Contains("ABTEST: UserId override:1234"));
    EXPECT_TRUE(m_log.Contains("ABTEST: abtest.tip.CreateSpace override: Treatment"));

    CTestingController other(WriteOverrides("inappmsg.verbose = yes\nabtest.fle = copy\nabtest.fle = other\n"));
    EXPECT_TRUE(m_log.Contains("ABTEST: abtest.fle override: newcopy"));
    EXPECT_TRUE(m_log.Contains("ABTEST: abtest.fle override: Control"));
    EXPECT_EQ(other.GetOverrideGroup(4), 0);
}

TEST_F(ABTestingTest, OnlyARegularFileIsRead)
{
    const std::string folder = coralink::testing::TestHome() + "/abtesting-folder";
    std::filesystem::create_directories(folder);
    CTestingController none{CString(folder)};
    EXPECT_FALSE(none.IsVerbose());
    EXPECT_TRUE(none.IsRateLimited());
    std::string longLine(CTestingController::kMaxLineBytes + 10, ' ');
    longLine += "inappmsg.verbose = yes";
    CTestingController skipped(WriteOverrides(longLine + "\ninappmsg.disablecommeng = yes\n"));
    EXPECT_FALSE(skipped.IsVerbose());
    EXPECT_TRUE(skipped.IsCommEngineDisabled());
}

TEST_F(ABTestingTest, GroupsWaitForTheDatabaseAndFollowTheOverrides)
{
    CTestingController testing(WriteOverrides("abtest.fle = copy\nabtest.contexteducation = import\n"));
    bool open = false;
    CABTestingController groups(testing, [&] { return open; });
    EXPECT_EQ(groups.GetGroup(4), -1);
    open = true;
    EXPECT_EQ(groups.GetGroup(4), -1) << "computed while closed, kept until the open notification";
    groups.OnBaseOpened();
    EXPECT_EQ(groups.GetGroup(4), 6);
    EXPECT_EQ(groups.GetGroup(3), 2);
    EXPECT_EQ(groups.GetGroup(0), 1);
    EXPECT_EQ(groups.GetGroup(5), 0);
    EXPECT_EQ(groups.GetGroup(13), -1);
    EXPECT_EQ(groups.GetGroup(-1), -1);
}

}  // namespace
