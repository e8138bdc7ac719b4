// The shape every timed service call shares: which analytics report each
// exception gets, that the exception is passed on unchanged, and that the
// profile line is written after the report, also for exceptions that get no
// report.

#include "qbclient/api/clients/TimedCall.h"
#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "testing/TempHome.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

using namespace quillbox::orbis;
using standin_test::CAnalyticsRecorder;

namespace {

class TimedCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("BLOCKPROFILE", profilePath.c_str(), 1);
        CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(&recorder);
    }
    void TearDown() override
    {
        CSingletonT<qbsync::CSyncAnalyticsLog>::Instance()->SetCallback(nullptr);
        unsetenv("BLOCKPROFILE");
    }

    // Runs a timed call that throws; true when the caller got the exception
    // of type Expected.
    template <class Expected>
    bool Throws(const std::function<void()>& thrower)
    {
        try {
            qbsync::TimedServiceCall(profile, {u"CNoteStoreClient", u"NoteStore"}, u"getTag", u"getTag", nullptr,
                                     thrower);
        } catch (const Expected&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    std::string profilePath = coralink::testing::TestHome() + "/profile.txt";
    CAnalyticsRecorder recorder{profilePath};
    qbsync::CBlockProfile profile;
};

TEST_F(TimedCallTest, EachExceptionHasItsReportAndIsPassedOnUnchanged)
{
    EXPECT_TRUE(Throws<OrbisNotFoundException>([] { throw OrbisNotFoundException(); }));
    EXPECT_TRUE(Throws<OrbisSystemException>([] { throw OrbisSystemException(); }));
    EXPECT_TRUE(Throws<OrbisUserException>([] { throw OrbisUserException(); }));
    EXPECT_TRUE(Throws<apache::thrift::TApplicationException>([] { throw apache::thrift::TApplicationException(); }));
    EXPECT_TRUE(Throws<apache::thrift::protocol::TProtocolException>(
        [] { throw apache::thrift::protocol::TProtocolException(); }));
    EXPECT_TRUE(Throws<COrbisTransportException>(
        [] { throw COrbisTransportException(TransportKind::TimedOut, "Can't send HTTP request"); }));
    // No clause of its own: the general report, and still its own type.
    EXPECT_TRUE(Throws<OrbisInvalidContactsException>([] { throw OrbisInvalidContactsException(); }));
    EXPECT_EQ(recorder.reports,
              (std::vector<std::string>{"notFound NoteStore getTag", "system NoteStore getTag", "user NoteStore getTag",
                                        "application NoteStore getTag", "protocol NoteStore getTag",
                                        "transport NoteStore getTag", "other NoteStore getTag"}));
}

TEST_F(TimedCallTest, ProfileLineFollowsTheReportAndComesForEveryEnd)
{
    EXPECT_TRUE(Throws<OrbisUserException>([] { throw OrbisUserException(); }));
    EXPECT_EQ(recorder.profileLinesAtReport, 0u);
    EXPECT_TRUE(Throws<std::bad_alloc>([] { throw std::bad_alloc(); }));  // not reported
    EXPECT_EQ(recorder.reports.size(), 1u);
    const int answer =
        qbsync::TimedServiceCall(profile, {u"CNoteStoreClient", u"NoteStore"}, u"expungeTag", u"expungeTag", nullptr,
                                 [] { return 17; });
    EXPECT_EQ(answer, 17);

    std::ifstream file(profilePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("CNoteStoreClient::getTag: executed in ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("CNoteStoreClient::expungeTag: executed in ", 0), 0u);
    EXPECT_NE(lines[2].find(" sec"), std::string::npos);
}

}  // namespace
