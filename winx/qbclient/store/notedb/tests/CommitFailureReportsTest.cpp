// What the user hears of a failed commit: a read-only database is reported
// once per process and closed; a commit the limit checks refused gets the
// alert or box of its limit; everything else is only logged.

#include "qbclient/store/tests/LifecycleFixture.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/threads/OnIdleHandler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using lifecycletest::CLifecycleTest;

class CommitFailureReportsTest : public CLifecycleTest {
protected:
    void SetUp() override { ASSERT_TRUE(controller.OpenDatabase(u"user1", 0)); }

    // The store's commit calls the controller like this when it fails.
    void FailCommit(DWORD lastError, UINT limitCode, const char16_t* errorText, UINT callerValue = 0)
    {
        CTran tran(&Base());
        tran.SetLimitFailureCode(limitCode);
        if (errorText && *errorText)
            tran.SetErrorText(u"%s", errorText);
        CBaseLastError::SetError(lastError);
        controller.OnCommitFailed(&tran, 5, callerValue);
    }
    static size_t Pending() { return CSingletonT<COnIdleHandler>::Instance()->GetPendingCount(); }
    static void RunIdleCalls() { CSingletonT<COnIdleHandler>::Instance()->ExecuteAll(); }
};

TEST_F(CommitFailureReportsTest, ALimitReportIsChosenByItsKindAndResult)
{
    struct Case {
        UINT code;
        const char16_t* text;
        std::string box;    // empty: none
        std::string error;  // the box's "Error", or the alert's call
    };
    const Case cases[] = {
        {0x100003, u"", "", "NoteSizeAlert:77"},
        {0x0E0003, u"", "", "ResourceSizeAlert:77"},
        {0x0C0004, u"", "CreateNoteFailedReachedMaxCount", ""},
        {0x20004, u"too many tags", "DatabaseLimitError", "too many tags"},
        {0x20004, u"", "DatabaseLimitError", "2 (too many)"},
        {0x50009, u"", "DatabaseLimitError", "5 (code: 9)"},
        {0x100000, u"", "", ""},
    };
    for (const Case& test : cases) {
        dialogs.asked.clear();
        hooks.calls.clear();
        FailCommit(BaseError::TRAN_LIMIT_CHECK_FAILED, test.code, test.text, 77);
        ASSERT_EQ(Pending(), 1u);
        RunIdleCalls();
        const std::string what = std::to_string(test.code);
        if (test.box.empty()) {
            EXPECT_TRUE(dialogs.asked.empty()) << what;
        } else {
            EXPECT_EQ(dialogs.Names(), std::vector<std::string>{test.box}) << what;
            EXPECT_EQ(dialogs.Parameter(test.box, "Error"), test.box == "DatabaseLimitError" ? test.error : "") << what;
        }
        const bool alert = test.box.empty() && !test.error.empty();
        EXPECT_EQ(hooks.calls, alert ? std::vector<std::string>{test.error} : std::vector<std::string>{}) << what;
    }
    EXPECT_TRUE(log.Contains("[Base] Commit failed: code=00000005, TRAN_LIMIT_CHECK_FAILED, error: \"too many tags\""));
    EXPECT_TRUE(log.Contains("[Base] Commit failed: code=00000005, TRAN_LIMIT_CHECK_FAILED"));
}

TEST_F(CommitFailureReportsTest, NoSecondLimitReportIsQueuedWhileOneIsOnScreen)
{
    FailCommit(BaseError::TRAN_LIMIT_CHECK_FAILED, 0x20004, u"first");
    FailCommit(BaseError::TRAN_LIMIT_CHECK_FAILED, 0x20004, u"queued before");
    size_t queuedMeanwhile = 0;
    dialogs.whileShown = [&](const MessageBoxRequest&) {
        EXPECT_TRUE(controller.IsLimitReportShown());
        const size_t before = Pending();
        FailCommit(BaseError::TRAN_LIMIT_CHECK_FAILED, 0x20004, u"while shown");
        queuedMeanwhile += Pending() - before;
    };
    RunIdleCalls();
    EXPECT_EQ(queuedMeanwhile, 0u);
    EXPECT_EQ(dialogs.asked.size(), 2u) << "a report queued before the first was shown still shows";
    EXPECT_FALSE(controller.IsLimitReportShown());
}

TEST_F(CommitFailureReportsTest, OtherFailuresAreOnlyLogged)
{
    FailCommit(BaseError::TRAN_COMMIT_CANCELLED, 0x20004, u"");
    EXPECT_EQ(Pending(), 0u);
    EXPECT_TRUE(log.Contains("[Base] Commit failed: code=00000005, TRAN_COMMIT_CANCELLED"));
}

// Makes a file immutable for the lifetime of the object (root ignores file
// modes; the immutable flag binds it too), so that a connection opened on it
// can only read.
class CImmutableFile {
public:
    explicit CImmutableFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY))
    {
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            m_flags = flags;
            flags |= FS_IMMUTABLE_FL;
            m_set = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~CImmutableFile()
    {
        if (m_set)
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CImmutableFile(const CImmutableFile&) = delete;
    CImmutableFile& operator=(const CImmutableFile&) = delete;
    bool IsSet() const { return m_set; }

private:
    int m_fd;
    int m_flags = 0;
    bool m_set = false;
};

TEST_F(CommitFailureReportsTest, AReadOnlyDatabaseIsReportedOncePerProcessAndClosed)
{
    const std::string path = Base().GetDatabasePath().ToUtf8();
    {
        CTran tran(&Base());
        {
            CSharedLockGuard hold(Base().GetLock());
            ASSERT_TRUE(Base().CreateTagItem(tran, u"refused"));
        }
        CImmutableFile readOnly(path);
        if (!readOnly.IsSet())
            GTEST_SKIP() << "the file system cannot make the database file immutable here";
        // The next connection of this thread can only read the file.
        Base().GetConnectionMgr().ReleaseThreadConnection();
        EXPECT_FALSE(tran.Commit(0));
        EXPECT_NE(Base().GetState() & BASE_STATE_READONLY, 0u);
        ASSERT_EQ(Pending(), 1u);
        RunIdleCalls();
    }
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"DatabaseReadOnly"});
    EXPECT_EQ(dialogs.Parameter("DatabaseReadOnly", "FileName"), path);
    EXPECT_FALSE(controller.IsDatabaseOpen());

    // Later in the same process, also with the database opened again.
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    Base().SetStateBits(BASE_STATE_READONLY);
    FailCommit(BaseError::BASE_IS_READONLY, 0, u"");
    RunIdleCalls();
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(controller.IsDatabaseOpen());
}

TEST_F(CommitFailureReportsTest, AReadOnlyStoreIsReportedInsteadOfALimit)
{
    Base().SetStateBits(BASE_STATE_READONLY);
    FailCommit(BaseError::TRAN_LIMIT_CHECK_FAILED, 0x20004, u"also refused");
    ASSERT_EQ(Pending(), 1u);
    RunIdleCalls();
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"DatabaseReadOnly"});
}

}  // namespace
