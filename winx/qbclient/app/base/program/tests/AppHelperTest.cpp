// The application helper that InitProgramStatics installs: large and failed
// buffer growths and worker threads reach the process log.

#include "qbclient/app/base/program/AppHelper.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/QBThread.h"
#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using coralink::testing::CRecordingLogger;

class CNamedWorker : public CQBSimpleThreadImpl<CNamedWorker> {
public:
    CNamedWorker() { SetName(u"appHelperTestWorker"); }
    ~CNamedWorker() override { Stop(); }
    void Run() {}
};

TEST(AppHelperTest, InstalledByTheProgramStatics)
{
    EXPECT_NE(dynamic_cast<CAppHelper*>(GetBufferCallbacks().get()), nullptr);
    EXPECT_NE(dynamic_cast<CAppHelper*>(GetQBThreadCallback().get()), nullptr);
}

TEST(AppHelperTest, LargeAndFailedBufferGrowthsAreLogged)
{
    CRecordingLogger log;
    CBuffer small;
    ASSERT_TRUE(small.Grow(1000));
    EXPECT_TRUE(log.Lines(LOG_LEVEL_INFO).empty());

    // From 100 MiB on, before the allocation.
    CBuffer large;
    ASSERT_TRUE(large.Grow(104857600));
    ASSERT_EQ(log.Lines(LOG_LEVEL_INFO).size(), 1u);
    EXPECT_EQ(log.Lines(LOG_LEVEL_INFO)[0], CString(u"CBuffer: allocating 104857604 bytes (100 MB) of memory"));

    // A capacity past 32 bits is refused and reported as failed.
    ASSERT_TRUE(small.Append("sixteen bytes...", 16));
    EXPECT_FALSE(small.Grow(0xFFFFFFF0u));
    ASSERT_EQ(log.Lines(LOG_LEVEL_ERROR).size(), 1u);
    EXPECT_EQ(log.Lines(LOG_LEVEL_ERROR)[0], CString(u"CBuffer: failed to allocate 4294967295 bytes of memory"));
}

TEST(AppHelperTest, WorkerThreadsAreLoggedAsTheyStartAndEnd)
{
    CRecordingLogger log;
    DWORD threadId = 0;
    {
        CNamedWorker worker;
        ASSERT_TRUE(worker.Start());
        threadId = worker.GetThreadId();
        WaitForSingleObject(worker.GetHandle(), INFINITE);
    }
    CString starting, ending;
    starting.Format(u"CAppHelper::OnQBThreadStarting: Starting thread [0x%x] appHelperTestWorker\n", threadId);
    ending.Format(u"CAppHelper::OnQBThreadEnding: Ending thread [0x%x] appHelperTestWorker\n", threadId);
    EXPECT_EQ(log.Lines(LOG_LEVEL_INFO), (std::vector<CString>{starting, ending}));
}

}  // namespace
