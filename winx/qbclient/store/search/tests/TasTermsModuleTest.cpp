#include "qbclient/store/search/TasTermsModule.h"

#include "qbclient/store/values/UidVector.h"

#include "qbclient/store/tests/StoreSqlConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using storetest::CStoreSqlConnection;

namespace {

const std::string kSeparator = "\xC2\xB6";

using TermRow = std::tuple<std::string, sqlite3_int64, int>;  // term, docid, tf

// The rows the module must give, worked out from the documents directly.
std::vector<TermRow> ReferenceRows(const std::map<sqlite3_int64, std::string>& documents)
{
    std::map<std::pair<std::string, sqlite3_int64>, int> counts;
    for (const auto& [docId, text] : documents) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(kSeparator, start);
            if (end == std::string::npos) {
                end = text.size();
            }
            if (end > start) {
                ++counts[{text.substr(start, end - start), docId}];
            }
            start = end + kSeparator.size();
        }
    }
    std::vector<TermRow> rows;
    for (const auto& [key, tf] : counts) {
        rows.emplace_back(key.first, key.second, tf);
    }
    return rows;
}

std::vector<TermRow> QueryRows(sqlite3* db, const std::string& sql, const CUidVector* docIds = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    if (docIds) {
        sqlite3_bind_blob(statement, sqlite3_bind_parameter_count(statement), docIds->GetBlobData(),
                          static_cast<int>(docIds->GetBlobSize()), SQLITE_TRANSIENT);
    }
    std::vector<TermRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                          sqlite3_column_int64(statement, 1), sqlite3_column_int(statement, 2));
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
}

class TasTermsModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db.Exec("CREATE VIRTUAL TABLE tasfts USING fts3(text, tokenize=tas);"
                  "CREATE VIRTUAL TABLE tasfts_terms USING fts4aux(tasfts);"
                  "CREATE VIRTUAL TABLE tastermscxt USING fts3tasterms(tasfts);");
        // Term documents made from a small vocabulary, so that terms repeat
        // within and across documents; doubled separators, case variants
        // and multi-byte terms included.
        const char* const vocabulary[] = {"apple", "apple pie", "Apple", "banana", "band", "b\xC3\xA9" "b\xC3\xA9",
                                          "cherry", "\xE7\xA0\x94\xE7\xA9\xB6"};
        unsigned seed = 7;
        for (sqlite3_int64 docId = 1; docId <= 40; ++docId) {
            std::string text;
            const int terms = 1 + static_cast<int>(docId % 6);
            for (int i = 0; i < terms; ++i) {
                seed = seed * 1103515245 + 12345;
                text += vocabulary[(seed >> 16) % std::size(vocabulary)];
                text += (seed >> 8) % 4 == 0 ? kSeparator + kSeparator : kSeparator;
            }
            Insert(docId, text);
        }
        // Changed and deleted documents must not leave stale rows.
        Insert(5, "cherry" + kSeparator + "cherry");
        m_db.Exec("DELETE FROM tasfts WHERE docid = 6");
        m_documents.erase(6);
    }

    void Insert(sqlite3_int64 docId, const std::string& text)
    {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db.Get(), "INSERT OR REPLACE INTO tasfts (docid, text) VALUES (?, ?)", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(statement, 1, docId);
        sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        m_documents[docId] = text;
    }

    CStoreSqlConnection m_db;
    std::map<sqlite3_int64, std::string> m_documents;
};

TEST_F(TasTermsModuleTest, GivesEveryTermOfEveryDocumentWithItsCount)
{
    EXPECT_EQ(QueryRows(m_db.Get(), "SELECT term, notedocid, tf FROM tastermscxt"), ReferenceRows(m_documents));
}

TEST_F(TasTermsModuleTest, AgreesWithTheIndexVocabulary)
{
    EXPECT_EQ(m_db.Value("SELECT count(*) FROM (SELECT term, SUM(tf) AS occurrences, COUNT(*) AS documents "
                         "FROM tastermscxt GROUP BY term) AS T JOIN tasfts_terms AS V "
                         "ON V.col = '*' AND V.term = T.term "
                         "AND V.occurrences = T.occurrences AND V.documents = T.documents"),
              m_db.Value("SELECT count(*) FROM tasfts_terms WHERE col = '*'"));
}

TEST_F(TasTermsModuleTest, AnswersPrefixQueriesWithinASetOfDocuments)
{
    CUidVector docIds;
    docIds.Assign({2, 3, 5, 6, 11, 17, 23, 29, 31, 39, 1000});
    std::vector<TermRow> expected;
    for (const TermRow& row : ReferenceRows(m_documents)) {
        if (std::get<0>(row).starts_with("b") && docIds.Contains(static_cast<UINT>(std::get<1>(row)))) {
            expected.push_back(row);
        }
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(QueryRows(m_db.Get(),
                        "SELECT term, notedocid, tf FROM tastermscxt "
                        "WHERE term BETWEEN 'b' AND 'b'||CAST(X'FF' AS CHAR) AND UIDIN(notedocid, ?)",
                        &docIds),
              expected);

    // The type-ahead search's grouping over the same rows.
    std::map<std::string, std::pair<int, int>> grouped;  // term -> (sum of tf, documents)
    for (const TermRow& row : expected) {
        grouped[std::get<0>(row)].first += std::get<2>(row);
        ++grouped[std::get<0>(row)].second;
    }
    std::vector<TermRow> expectedGroups;
    for (const auto& [term, sums] : grouped) {
        expectedGroups.emplace_back(term, sums.first, sums.second);
    }
    EXPECT_EQ(QueryRows(m_db.Get(),
                        "SELECT term, SUM(tf), COUNT(*) FROM tastermscxt "
                        "WHERE term BETWEEN 'b' AND 'b'||CAST(X'FF' AS CHAR) AND UIDIN(notedocid, ?) "
                        "GROUP BY term",
                        &docIds),
              expectedGroups);
}

TEST_F(TasTermsModuleTest, TheTermRangeAndTheDocumentSetReachTheTable)
{
    // The plan number lists what the table was handed: 0x2 and 0x4 the two
    // bounds of the term, 0x10 the UIDIN set.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(m_db.Get(),
                                 "EXPLAIN QUERY PLAN SELECT term, SUM(tf) FROM tastermscxt "
                                 "WHERE term BETWEEN ? AND ?||CAST(X'FF' AS CHAR) AND UIDIN(notedocid, ?) "
                                 "GROUP BY term",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    std::string plan;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
        plan += "\n";
    }
    sqlite3_finalize(statement);
    EXPECT_NE(plan.find("SCAN tastermscxt VIRTUAL TABLE INDEX 22:"), std::string::npos) << plan;
}

TEST_F(TasTermsModuleTest, FiltersOnOneTermOrOneDocument)
{
    std::vector<TermRow> apple;
    std::vector<TermRow> document7;
    for (const TermRow& row : ReferenceRows(m_documents)) {
        if (std::get<0>(row) == "apple") {
            apple.push_back(row);
        }
        if (std::get<1>(row) == 7) {
            document7.push_back(row);
        }
    }
    EXPECT_EQ(QueryRows(m_db.Get(), "SELECT term, notedocid, tf FROM tastermscxt WHERE term = 'apple'"), apple);
    EXPECT_EQ(QueryRows(m_db.Get(), "SELECT term, notedocid, tf FROM tastermscxt WHERE notedocid = 7"), document7);
    EXPECT_EQ(m_db.Value("SELECT count(*) FROM tastermscxt WHERE UIDIN(notedocid, NULL)"), "0");
    EXPECT_EQ(m_db.Value("SELECT count(*) FROM tastermscxt WHERE term > 'cherry' AND term < 'd'"), "0");
}

TEST(TasTermsModuleSetupTest, RefusesAnythingButOneTableName)
{
    CStoreSqlConnection db;
    EXPECT_EQ(db.Value("CREATE VIRTUAL TABLE t USING fts3tasterms"),
              "error: fts3tasterms: wrong number of arguments, expected the name of one FTS3 table");
    db.Exec("CREATE VIRTUAL TABLE t USING fts3tasterms(missing)");
    EXPECT_EQ(db.Value("SELECT * FROM t"), "error: no such table: main.missing_content");
}

TEST(TasTermsModuleSetupTest, QuotesTheTableNameItIsGiven)
{
    CStoreSqlConnection db;
    db.Exec("CREATE VIRTUAL TABLE \"odd\"\"name\" USING fts3(text, tokenize=tas);"
            "INSERT INTO \"odd\"\"name\" VALUES ('x" "\xC2\xB6" "y');"
            "CREATE VIRTUAL TABLE terms USING fts3tasterms(\"odd\"\"name\")");
    EXPECT_EQ(db.Value("SELECT group_concat(term, ',') FROM terms"), "x,y");
}

}  // namespace
