#include "qbclient/store/notedb/UserExpungeCache.h"

#include <gtest/gtest.h>

TEST(UserExpungeCacheTest, RemembersTheUsersOwnRemovalsUntilCleared)
{
    CUserExpungeCacheController* cache = CUserExpungeCacheController::Instance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(CUserExpungeCacheController::Instance(), cache);
    cache->AddNote(12);
    cache->AddNote(12);
    cache->AddNote(0xFFFFFFF0);
    EXPECT_TRUE(cache->HasNote(12));
    EXPECT_TRUE(cache->HasNote(0xFFFFFFF0));
    EXPECT_FALSE(cache->HasNote(13));  // removed elsewhere: the view tells the user

    cache->Clear();  // the database closed
    EXPECT_FALSE(cache->HasNote(12));
}
