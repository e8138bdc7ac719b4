#include "qbclient/telemetry/analytics/AnalyticsAccountReader.h"
#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(AnalyticsAccountReaderTest, TagCountsAndDepthFromTheDatabase)
{
    CQBBase base;
    EXPECT_EQ(ReadAnalyticsAccountFacts(base).tags, 0u) << "closed: every count 0";
    ASSERT_TRUE(base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE));
    {
        CSQLiteConnectionRef connection(base);
        // A, B under A, C under B; D on its own; E linked into a business
        // (not the account's); F and G parents of each other.
        ASSERT_TRUE(connection.Exec(u"INSERT INTO tag_attr (uid, parent_uid) VALUES (1001, NULL), (1002, 1001), "
                                    u"(1003, 1002), (1004, 0), (1006, 1007), (1007, 1006)"));
        ASSERT_TRUE(connection.Exec(
            u"INSERT INTO tag_attr (uid, parent_uid, is_linked, business_id) VALUES (1005, 1003, 1, 9)"));
    }
    const AnalyticsAccountFacts facts = ReadAnalyticsAccountFacts(base);
    EXPECT_EQ(facts.tags, 6u);
    EXPECT_EQ(facts.nestedTags, 4u);
    EXPECT_EQ(facts.tagDepth, 2u) << "the cycle ends; E is not the account's";
    EXPECT_EQ(GetCountBucketA(facts.tags), u"2-10");
    EXPECT_EQ(GetCountBucketB(facts.notebooks), u"0");
    EXPECT_EQ(facts.userId, 0u);
    base.Close();
}

}  // namespace
