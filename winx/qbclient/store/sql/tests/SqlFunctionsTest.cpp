#include "qbclient/store/sql/SqlFunctions.h"

#include "qbclient/store/tests/StoreSqlConnection.h"

#include "qbclient/store/tests/CaseNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

using storetest::CStoreSqlConnection;

namespace {

struct SqlCase {
    const char* expression;
    const char* expected;  // quote() of the result, or "error: <message>"
};

void PrintTo(const SqlCase& row, std::ostream* out)
{
    storetest::PrintCaseName(row.expression, out);
}


// Each expression is evaluated as "SELECT quote(<expression>)".
const SqlCase kValueCases[] = {
    // ATTRVAL: only the low four bits of afl choose the type.
    {"ATTRVAL(2, X'616200')", "'ab'"},
    {"ATTRVAL(2, X'00')", "''"},
    {"ATTRVAL(2, X'61620000')", "'ab'"},
    {"ATTRVAL(2, X'')", "error: ATTRVAL: Invalid TEXT attribute data size"},
    {"ATTRVAL(4, X'01020304')", "error: ATTRVAL: Invalid BLOB attribute data size"},
    {"ATTRVAL(4, X'0102030405060708')", "X'0102030405060708'"},
    {"ATTRVAL(0x10001, X'05000000')", "5"},
    {"ATTRVAL(0x50, X'0500000007000000')", "5"},
    {"ATTRVAL(0, X'050000')", "error: ATTRVAL: Invalid LINK attribute data size"},
    {"ATTRVAL(1, NULL)", "error: ATTRVAL: Invalid UINT attribute data size"},
    {"ATTRVAL(3, X'000000000000F83F')", "1.5"},
    {"ATTRVAL(3, X'0000F83F')", "error: ATTRVAL: Invalid DATE attribute data size"},
    {"ATTRVAL(5, X'00112233445566778899AABBCCDDEEFF')", "X'00112233445566778899AABBCCDDEEFF'"},
    {"ATTRVAL(5, X'00112233445566778899AABBCCDDEE')", "error: ATTRVAL: Invalid GUID attribute data size"},
    {"ATTRVAL(6, X'2A00000000000000')", "42"},
    {"ATTRVAL(6, X'0100000000000080')", "-9223372036854775807"},
    {"ATTRVAL(6, X'2A')", "error: ATTRVAL: Invalid LONG attribute data size"},
    {"ATTRVAL(7, X'00')", "NULL"},
    {"ATTRVAL(0xF, X'00')", "NULL"},
    // The one-type readers.
    {"LINKVAL(X'0300000005000000')", "3"},
    {"LINKVAL(NULL)", "error: Invalid LINK attribute data"},
    {"UINTVAL(X'78563412')", "305419896"},
    {"UINTVAL(X'7856')", "error: Invalid UINT attribute data"},
    {"TEXTVAL(X'C3A900')", "'\xC3\xA9'"},
    {"TEXTVAL(X'0000')", "''"},
    {"TEXTVAL(X'')", "error: Invalid TEXT attribute data"},
    {"DATEVAL(X'000000000000F83F')", "1.5"},
    {"DATEVAL(X'00')", "error: Invalid DATE attribute data"},
    {"LONGVAL(X'2A00000000000000')", "42"},
    {"LONGVAL(X'2A000000')", "error: Invalid LONG attribute data"},
    // HASFLAG gives the masked bits, not a truth value.
    {"HASFLAG(X'06000000', 2)", "2"},
    {"HASFLAG(X'06000000', 1)", "0"},
    {"HASFLAG(X'0600', 2)", "error: Invalid UINT attribute data"},
    // HASLINK: the position of the first argument uid the link holds.
    {"HASLINK(X'030000000500000007000000', 4, 7, 3)", "2"},
    {"HASLINK(X'030000000500000007000000', 1, 2)", "0"},
    {"HASLINK(X'030000000500000007000000', 3)", "1"},
    {"HASLINK(X'03', 3)", "error: Invalid LINK attribute data"},
    {"HASLINK(NULL, 3)", "error: Invalid LINK attribute data"},
    // HASTEXT: case-sensitive UTF-8 regular expressions.
    {"HASTEXT(X'48656C6C6F00', 'x', '^H.l')", "2"},
    {"HASTEXT(X'48656C6C6F00', 'hello')", "0"},
    {"HASTEXT(X'48656C6C6F00', 'Hello$')", "1"},
    {"HASTEXT(X'6100', 'a')", "1"},
    {"HASTEXT(X'C38400', '^.$')", "1"},
    {"HASTEXT(X'48656C6C6F00', '')", "error: Invalid REGEX argument"},
    {"HASTEXT(X'48656C6C6F00', NULL)", "error: Invalid REGEX argument"},
    {"HASTEXT(X'48656C6C6F00', '(')", "error: Invalid REGEX syntax"},
    {"HASTEXT(X'', 'a')", "error: Invalid TEXT attribute data"},
    // FTSTYPE: a low byte of 0xFF asks for the whole group.
    {"FTSTYPE(0x0203, 0x02FF)", "1"},
    {"FTSTYPE(0x0203, 0x0204)", "0"},
    {"FTSTYPE(0x0203, 0x0203)", "1"},
    {"FTSTYPE(0x0303, 0x02FF)", "0"},
    // UIDIN: a sorted blob of little-endian uids.
    {"UIDIN(5, NULL)", "0"},
    {"UIDIN(5, X'0300000005000000')", "1"},
    {"UIDIN(4, X'0300000005000000')", "0"},
    {"UIDIN(5, X'050000')", "0"},
    {"UIDIN(-1, X'FFFFFFFF')", "1"},
    // GEOLOC: level 3 stands in for an empty level 2.
    {"GEOLOC('C', 'R', '', 'D', 1)", "'D, R, C'"},
    {"GEOLOC('C', 'R', '', 'D', 2)", "'C, R, D'"},
    {"GEOLOC(NULL, 'R', 'L', 'D', 1)", "'L, R'"},
    {"GEOLOC('', '', '', '', 1)", "NULL"},
    {"GEOLOC('C', 'R', 'L', 'D', 3)",
     "error: Invalid GEOLOC type, should be 1 or 2 for CityFirst or Country respectively"},
    // NORMALIZEDSTRMATCH: folded, white space collapsed, "%" at the end for a prefix.
    {"NORMALIZEDSTRMATCH('Hello  World', 'hello wo%')", "1"},
    {"NORMALIZEDSTRMATCH('Hello  World', 'HELLO WORLD')", "1"},
    {"NORMALIZEDSTRMATCH('Hello', 'hell')", "0"},
    {"NORMALIZEDSTRMATCH('Hello', '%')", "1"},
    {"NORMALIZEDSTRMATCH('Hello', 'hello, %')", "0"},
    {"NORMALIZEDSTRMATCH(NULL, 'x')", "0"},
    {"NORMALIZEDSTRMATCH('', '%')", "0"},
    // LIKE: case and accents ignored, escapes checked.
    {"'\xC3\x84" "BC' LIKE 'a%'", "1"},
    {"'CAF\xC3\x89 au lait' LIKE 'caf%'", "1"},
    {"'cafe' LIKE 'CAF\xC3\x89'", "1"},
    {"'abc' LIKE 'abd'", "0"},
    {"NULL LIKE 'a%'", "NULL"},
    {"'abc' LIKE NULL", "NULL"},
    {"'100%' LIKE '100\\%' ESCAPE '\\'", "1"},
    {"'1000' LIKE '100\\%' ESCAPE '\\'", "0"},
    {"'abc' LIKE 'abc' ESCAPE NULL", "NULL"},
    {"'abc' LIKE 'abc' ESCAPE 'xy'", "error: ESCAPE expression must be a single character"},
    {"'abc' LIKE 'abc' ESCAPE ''", "error: ESCAPE expression must be a single character"},
    {"'a\xC3\xA9' LIKE 'a\xC3\xA9%' ESCAPE '\xC3\xA9'", "0"},
    {"'a%' LIKE 'a\xC3\xA9%' ESCAPE '\xC3\xA9'", "1"},
};

class SqlFunctionsValueTest : public ::testing::TestWithParam<SqlCase> {};

TEST_P(SqlFunctionsValueTest, GivesTheExpectedValueOrError)
{
    CStoreSqlConnection db;
    const SqlCase& row = GetParam();
    EXPECT_EQ(db.Value(std::string("SELECT quote(") + row.expression + ")"), row.expected) << row.expression;
}

INSTANTIATE_TEST_SUITE_P(SqlFunctionsTest, SqlFunctionsValueTest, ::testing::ValuesIn(kValueCases));

TEST(SqlFunctionsTest, TasScoreDampsTheWeightOfRareTerms)
{
    CStoreSqlConnection db;
    // log10(999 / 1 + 1) = 3 lies above 2.7: 3 + (2.7 - 3) * 0.3 = 2.91.
    EXPECT_NEAR(std::stod(db.Value("SELECT TASSCORE(4, 0, 999)")), 4 * 2.91, 1e-5);
    // log10(9 / 3 + 1) stays as it is.
    EXPECT_NEAR(std::stod(db.Value("SELECT TASSCORE(2, 2, 9)")), 2 * 0.6020599913, 1e-6);
}

TEST(SqlFunctionsTest, LikeRefusesAnOverlongPattern)
{
    CStoreSqlConnection db;
    const std::string pattern(50001, 'a');
    EXPECT_EQ(db.Value("SELECT 'a' LIKE '" + pattern + "'"), "error: LIKE pattern too complex");
    EXPECT_EQ(db.Value("SELECT '" + pattern.substr(1) + "' LIKE '" + pattern.substr(1) + "'"), "1");
}

TEST(SqlFunctionsTest, NdxResLooksUpTheIndexedMimeTypes)
{
    CStoreSqlConnection db;
    SetIndexedResourceMimeTypes({"application/pdf", "image/png"});
    EXPECT_EQ(db.Value("SELECT NDXRES('image/png')"), "1");
    EXPECT_EQ(db.Value("SELECT NDXRES('image/PNG')"), "0");
    EXPECT_EQ(db.Value("SELECT NDXRES('image/gif')"), "0");
    EXPECT_EQ(db.Value("SELECT NDXRES('')"), "error: Invalid TEXT attribute data");
    SetIndexedResourceMimeTypes({});
    EXPECT_EQ(db.Value("SELECT NDXRES('image/png')"), "0");
}

TEST(SqlFunctionsTest, HasTextKeepsWorkingWhenItsCompiledPatternsAreReused)
{
    CStoreSqlConnection db;
    db.Exec("CREATE TABLE t (data BLOB); INSERT INTO t VALUES (X'61626300'), (X'78797A00'), (X'61787900');");
    EXPECT_EQ(db.Value("SELECT group_concat(HASTEXT(data, '^x', '^a'), ',') FROM t"), "2,1,2");
}

TEST(SqlFunctionsTest, UidIn2TakesOnlyABoundUidSetAndOnlyFromTopLevelSql)
{
    CStoreSqlConnection db;
    const UidHashSet uids = {3, 5, 0xFFFFFFFF};
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Get(), "SELECT UIDIN2(5, ?1), UIDIN2(4, ?1), UIDIN2(-1, ?1)", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(BindUidHashSet(statement, 1, uids), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    EXPECT_EQ(sqlite3_column_int(statement, 1), 0);
    EXPECT_EQ(sqlite3_column_int(statement, 2), 1);
    sqlite3_finalize(statement);

    // An address passed as a number is refused, not followed.
    EXPECT_EQ(db.Value("SELECT UIDIN2(5, 140737488355328)"),
              "error: UIDIN2: the uid set must be bound with BindUidHashSet");
    // The schema cannot call it.
    db.Exec("CREATE VIEW v AS SELECT UIDIN2(5, NULL) AS x");
    EXPECT_EQ(db.Value("SELECT x FROM v"), "error: unsafe use of UIDIN2()");
}

TEST(SqlFunctionsTest, TokenizerRegistrationLeavesNoWayToInstallAnotherFromSql)
{
    CStoreSqlConnection db;
    EXPECT_EQ(db.Value("SELECT fts3_tokenizer('evil', X'0000000000000000')"), "error: fts3tokenize disabled");
    db.Exec("CREATE VIRTUAL TABLE docs USING fts3(text, tokenize=tas)");
    int enabled = -1;
    sqlite3_db_config(db.Get(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &enabled);
    EXPECT_EQ(enabled, 0);
}

TEST(SqlFunctionsTest, NoCaseUtf8OrdersNamesNaturally)
{
    CStoreSqlConnection db;
    db.Exec("CREATE TABLE names (name TEXT COLLATE NOCASEUTF8);"
            "INSERT INTO names VALUES ('file10'), ('File9'), ('file1'), ('b'), ('A'), ('\xC3\xA9t\xC3\xA9');");
    EXPECT_EQ(db.Value("SELECT group_concat(name, ',') FROM (SELECT name FROM names ORDER BY name)"),
              "A,b,\xC3\xA9t\xC3\xA9,file1,File9,file10");
    EXPECT_EQ(db.Value("SELECT 'Abc' = 'abc' COLLATE NOCASEUTF8"), "1");
    EXPECT_EQ(db.Value("SELECT 'abc' = 'ab\xC3\xA7' COLLATE NOCASEUTF8"), "0");
}

}  // namespace
