// The names the sync result report sends for failure kinds.

#include "qbclient/sync/base/SyncErrorKind.h"

#include <gtest/gtest.h>

TEST(SyncErrorKindTest, NamedAndUnnamedKinds)
{
    EXPECT_EQ(qbsync::SyncErrorKindName(0), "syncNoError");
    EXPECT_EQ(qbsync::SyncErrorKindName(9), "syncCouldnotConnectToServer");
    EXPECT_EQ(qbsync::SyncErrorKindName(22), "syncFailedDueToOutdatedClient");
    EXPECT_EQ(qbsync::SyncErrorKindName(21), "SyncError:21");
    EXPECT_EQ(qbsync::SyncErrorKindName(23), "SyncError:23");
    EXPECT_EQ(qbsync::SyncErrorKindName(-1), "SyncError:-1");
}
