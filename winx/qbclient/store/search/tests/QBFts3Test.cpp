// The fts index of a note database: its text normal form, inserts, the two
// kinds of deletion, searches by kind group and the schema check at open.

#include "qbclient/store/search/QBFts3.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(QBFts3WordsTest, AppendWordsJoinsWordsBySingleSpaces)
{
    struct Case {
        std::string text;
        std::string bytes;  // with the terminating zero
    };
    const Case cases[] = {
        {"  a\tb\xC2\xA0" "c ", std::string("a b c ", 6) + '\0'},
        {"one", std::string("one") + '\0'},
        {" \x01\n", std::string(1, '\0')},
        {"x\xC2" "y", std::string("x\xC2y") + '\0'},
    };
    for (const Case& c : cases) {
        CBuffer out;
        EXPECT_TRUE(AppendWords(out, c.text));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), c.bytes) << c.text;
    }
    CBuffer out;
    EXPECT_FALSE(AppendWords(out, ""));
    EXPECT_EQ(out.GetSize(), 0u);
}

class QBFts3Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override { m_base.Close(); }

    std::vector<UINT> Search(std::string_view query, UINT kind)
    {
        std::vector<UINT> uids;
        m_base.GetFts().Search(uids, query, kind);
        std::sort(uids.begin(), uids.end());
        return uids;
    }
    std::string Rows(const std::string& sql)
    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        return raw.Rows(sql);
    }

    CQBBase m_base;
};

TEST_F(QBFts3Test, KindsAndGroupsAnswerSearches)
{
    CQBFts3& fts = m_base.GetFts();
    EXPECT_TRUE(fts.IsOpen());
    ASSERT_TRUE(fts.Insert(10, "apple pie", 0x201));
    ASSERT_TRUE(fts.Insert(11, "apple tart", 0x202));
    ASSERT_TRUE(fts.Insert(12, "apple", 0));
    EXPECT_EQ(Search("apple", 0x2FF), (std::vector<UINT>{10, 11}));
    EXPECT_EQ(Search("apple", 0x201), (std::vector<UINT>{10}));
    EXPECT_EQ(Search("apple", 0), (std::vector<UINT>{10, 11, 12}));
    EXPECT_EQ(Search("*", 0x202), (std::vector<UINT>{11}));
    EXPECT_EQ(Rows("SELECT quote(type) FROM fts_aux WHERE uid = 12"), "NULL");
    EXPECT_FALSE(fts.Insert(13, "", 1));
    // Only separators: the row is there, with nothing to find.
    EXPECT_TRUE(fts.Insert(14, " \t ", 1));
    EXPECT_EQ(Rows("SELECT count(*) FROM fts_aux WHERE uid = 14"), "1");
}

TEST_F(QBFts3Test, SoftDeletionDetachesAndHardDeletionRemoves)
{
    CQBFts3& fts = m_base.GetFts();
    ASSERT_TRUE(fts.Insert(20, "pear", 1));
    ASSERT_TRUE(fts.Insert(21, "pear", 1));
    ASSERT_TRUE(fts.Delete(20, 1, false));
    EXPECT_EQ(Search("pear", 1), (std::vector<UINT>{21}));
    EXPECT_EQ(Rows("SELECT count(*) FROM fts_aux WHERE uid = 0"), "1");
    ASSERT_TRUE(fts.DeleteMany({21, 99}, 0, true));
    EXPECT_TRUE(Search("pear", 0).empty());
    EXPECT_EQ(Rows("SELECT count(*) FROM fts"), "1");
}

TEST_F(QBFts3Test, OpenRecreatesTablesOfAnotherShape)
{
    m_base.Close();
    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        raw.Exec("DROP TABLE fts_aux");
        raw.Exec("CREATE TABLE fts_aux (uid INTEGER, type INTEGER)");
        raw.Exec("INSERT INTO fts_aux VALUES (5, 1)");
    }
    ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), 0));
    EXPECT_NE(m_base.GetFts().GetFlags() & QBFTS3_CREATED, 0u);
    EXPECT_EQ(Rows("SELECT count(*) FROM fts_aux"), "0");
    EXPECT_EQ(Rows("SELECT \"notnull\" FROM pragma_table_info('fts_aux') WHERE name = 'uid'"), "1");
}

}  // namespace
