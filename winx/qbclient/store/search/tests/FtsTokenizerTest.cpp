// The fts index's tokenizer through SQLite itself: an in-memory FTS4 table
// made with it, searched with the MATCH texts the search builds.

#include "qbclient/store/search/FtsTokenizer.h"
#include "qbclient/store/sql/SqlFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

class FtsTokenizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        ASSERT_TRUE(RegisterStoreSqlExtensions(m_db));
        Exec("CREATE VIRTUAL TABLE t USING fts4(x, tokenize=qbfts)");
    }
    void TearDown() override { sqlite3_close_v2(m_db); }

    void Exec(const std::string& sql)
    {
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    }
    // The rowids of the rows that match, joined by ","; "error" when SQLite refuses.
    std::string Match(const std::string& match)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT rowid FROM t WHERE x MATCH ? ORDER BY rowid", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, match.c_str(), -1, SQLITE_TRANSIENT);
        std::string rows;
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            rows += (rows.empty() ? "" : ",") + std::to_string(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE ? rows : "error";
    }

    sqlite3* m_db = nullptr;
};

TEST_F(FtsTokenizerTest, WordsCjkCharactersCaseAndAccents)
{
    Exec("INSERT INTO t (rowid, x) VALUES (1, 'abc 中文字'), (2, 'CAFÉ au lait'), (3, 'Côte d''Ivoire'),"
         " (4, 'this AND that, e-mail'), (5, 'cafe\xCC\x81 decomposed')");
    // A word far longer than the token's first buffer, its ASCII runs broken
    // by an accented letter and ended by punctuation.
    std::string longWord;
    for (int i = 0; i < 100; ++i)
        longWord += "Aa";
    longWord += "\xC3\x89";
    for (int i = 0; i < 50; ++i)
        longWord += "Z9";
    Exec("INSERT INTO t (rowid, x) VALUES (6, '" + longWord + ".end')");
    std::string folded;
    for (int i = 0; i < 100; ++i)
        folded += "aa";
    folded += "e";
    for (int i = 0; i < 50; ++i)
        folded += "z9";
    const std::pair<const char*, const char*> cases[] = {
        {"\"中 文\"", "1"},
        {"\"文 字\"", "1"},
        {"\"字 文\"", ""},
        {"\"café\"", "2,5"},
        {"\"cote\"", "3"},
        {"\"CÔTE d ivoire\"", "3"},
        {"\"AND\"", "4"},
        {"\"e mail\"", "4"},
        {"\"ca*\"", "2,5"},
        {"\"abc 中*\"", "1"},
        {"\"lait au\"", ""},
    };
    for (const auto& [match, rows] : cases)
        EXPECT_EQ(Match(match), rows) << match;
    EXPECT_EQ(Match("\"" + folded + " end\""), "6");
    EXPECT_EQ(Match("\"" + folded.substr(0, 200) + "\""), "");
    EXPECT_EQ(Match("\"" + folded.substr(0, 200) + "*\""), "6");
}

}  // namespace
