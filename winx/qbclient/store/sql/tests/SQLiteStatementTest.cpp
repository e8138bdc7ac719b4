#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

class SQLiteStatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(storetest::StorePath("store.lnb"), BASE_OPEN_CREATE));
        m_connection.emplace(m_base);
    }
    void TearDown() override { m_connection.reset(); }

    CSQLiteConnectionRef& Connection() { return *m_connection; }
    CSQLiteStatementCache& Cache() { return (*m_connection)->GetStatementCache(); }

    // The value that `bind` binds to "SELECT typeof(@p), quote(@p)", or
    // "unbound" when it returned false.
    template <class Bind>
    std::string BoundValue(Bind bind)
    {
        CSQLiteStatement statement(Connection(), u"SELECT typeof(@p) || ':' || quote(@p)");
        if (!bind(statement))
            return "unbound";
        std::string text;
        EXPECT_TRUE(statement.StepRow());
        statement.ColumnString8(0, text);
        return text;
    }

    CBase m_base;
    std::optional<CSQLiteConnectionRef> m_connection;
};

TEST_F(SQLiteStatementTest, BindsByParameterName)
{
    using S = CSQLiteStatement;
    const GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    const struct {
        const char* what;
        std::function<bool(S&)> bind;
        const char* expected;
    } cases[] = {
        {"int", [](S& s) { return s.BindInt("@p", 7); }, "integer:7"},
        {"int zero as null", [](S& s) { return s.BindInt("@p", 0, true); }, "null:NULL"},
        {"int64 zero", [](S& s) { return s.BindInt64("@p", 0); }, "integer:0"},
        {"int64 zero as null", [](S& s) { return s.BindInt64("@p", 0, true); }, "null:NULL"},
        {"int64", [](S& s) { return s.BindInt64("@p", 1LL << 40); }, "integer:1099511627776"},
        {"double", [](S& s) { return s.BindDouble("@p", 2.5); }, "real:2.5"},
        {"null", [](S& s) { return s.BindNull("@p"); }, "null:NULL"},
        {"text", [](S& s) { return s.BindText("@p", u"caf\u00e9"); }, "text:'caf\xc3\xa9'"},
        {"empty text", [](S& s) { return s.BindText("@p", u""); }, "text:''"},
        {"empty text as null", [](S& s) { return s.BindText("@p", nullptr, true); }, "null:NULL"},
        {"guid blob", [&](S& s) { return s.BindGuidBlob("@p", guid); }, "blob:X'0403020106050807090A0B0C0D0E0F10'"},
        {"null guid as null", [](S& s) { return s.BindGuidBlob("@p", GUID_NULL, true); }, "null:NULL"},
        {"guid text", [&](S& s) { return s.BindGuidText("@p", guid); },
         "text:'{01020304-0506-0708-090A-0B0C0D0E0F10}'"},
        {"unknown name", [](S& s) { return s.BindInt("@q", 1); }, "unbound"},
        {"name without prefix", [](S& s) { return s.BindInt("p", 1); }, "unbound"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundValue(c.bind), c.expected) << c.what;
}

TEST_F(SQLiteStatementTest, TypedColumnsNeedTheirExactSize)
{
    CSQLiteStatement statement(Connection(),
                               u"SELECT x'01000000', x'010000', x'0100000000', NULL, x'', x'0000000000000440', "
                               u"x'61620000', x'0000', 'text'");
    ASSERT_TRUE(statement.StepRow());
    UINT value = 99;
    EXPECT_TRUE(statement.ColumnUInt(0, value));
    EXPECT_EQ(value, 1u);
    for (int column : {1, 2, 3, 4})
        EXPECT_FALSE(statement.ColumnUInt(column, value)) << column;
    double date = 0;
    EXPECT_TRUE(statement.ColumnDate(5, date));
    EXPECT_EQ(date, 2.5);
    LONGLONG number = 0;
    EXPECT_FALSE(statement.ColumnLong(0, number));

    std::string text;
    EXPECT_TRUE(statement.ColumnString8(6, text));
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(statement.ColumnString8(7, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(statement.ColumnString8(3, text));

    CString wide;
    EXPECT_TRUE(statement.ColumnText(8, wide));
    EXPECT_EQ(wide, CString(u"text"));
    CBuffer buffer;
    EXPECT_TRUE(statement.ColumnBuffer(6, buffer));
    EXPECT_EQ(buffer.GetSize(), 4u);
}

TEST_F(SQLiteStatementTest, FetchersStepToTheEnd)
{
    const CString sql = u"SELECT 5 UNION ALL SELECT 0 UNION ALL SELECT 7 UNION ALL SELECT 5";
    std::vector<UINT> uids;
    EXPECT_TRUE(CSQLiteStatement(Connection(), sql).FetchUids(uids, 0));
    EXPECT_EQ(uids, (std::vector<UINT>{5, 7, 5}));

    std::vector<int> ints;
    EXPECT_TRUE(CSQLiteStatement(Connection(), sql).FetchInts(ints, 0));
    EXPECT_EQ(ints, (std::vector<int>{5, 0, 7, 5}));

    CUidVector set;
    EXPECT_TRUE(CSQLiteStatement(Connection(), sql).FetchUidsInto(set, 0));
    EXPECT_EQ(set.GetUids(), (std::vector<UINT>{5, 7}));

    std::vector<UINT> none;
    EXPECT_FALSE(CSQLiteStatement(Connection(), u"SELECT 0").FetchUids(none, 0));
}

TEST_F(SQLiteStatementTest, NestedUsesOfOneTextGetTwoCachedStatements)
{
    const CString sql = u"SELECT uid FROM items WHERE uid = ?";
    {
        CSQLiteStatement outer(Connection(), sql);
        CSQLiteStatement inner(Connection(), sql);
        EXPECT_NE(outer.Get(), inner.Get());
        std::size_t inUse = 0;
        EXPECT_EQ(Cache().CountEntries(sql, &inUse), 2u);
        EXPECT_EQ(inUse, 2u);
    }
    std::size_t inUse = 9;
    EXPECT_EQ(Cache().CountEntries(sql, &inUse), 2u);
    EXPECT_EQ(inUse, 0u);

    // A later use takes a cached one again, with its bindings cleared.
    CSQLiteStatement again(Connection(), sql);
    EXPECT_EQ(Cache().CountEntries(sql), 2u);
    EXPECT_EQ(again.GetEntry()->GetUseCount(), 2);
    EXPECT_EQ(sqlite3_bind_parameter_count(again), 1);
}

TEST_F(SQLiteStatementTest, AOneShotStatementIsNotKept)
{
    const CString sql = u"SELECT 42";
    {
        CSQLiteStatement statement(Connection(), sql, true);
        EXPECT_TRUE(statement.StepRow());
    }
    EXPECT_EQ(Cache().CountEntries(sql), 0u);
}

TEST_F(SQLiteStatementTest, AStatementThatCannotBePreparedThrows)
{
    try {
        CSQLiteStatement statement(Connection(), u"SELECT * FROM nowhere");
        FAIL();
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetKind(), static_cast<DWORD>(CDBException::CantGetStatement));
        EXPECT_EQ(e.GetMessage(), CString(u"\"SELECT * FROM nowhere\", error: no such table: nowhere (1) in Prepare"));
    }
}

TEST_F(SQLiteStatementTest, AFailedStepIsRecordedAndHandedToTheConnection)
{
    ASSERT_TRUE(Connection().Exec(u"CREATE TEMP TABLE t (k INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(Connection().Exec(u"INSERT INTO t VALUES (1)"));
    {
        CSQLiteStatement insert(Connection(), u"INSERT INTO t VALUES (1)");
        EXPECT_FALSE(insert.StepDone());
        EXPECT_EQ(insert.GetErrorText(), CString(u"UNIQUE constraint failed: t.k (1555)"));
    }
    EXPECT_EQ(Connection().GetErrorText(), CString(u"UNIQUE constraint failed: t.k (1555)"));
}

TEST_F(SQLiteStatementTest, UidVectorsBindAsLittleEndianBlobs)
{
    CUidVector uids;
    uids.Assign({2, 0x01020304});
    CSQLiteStatement statement(Connection(), u"SELECT hex(?)");
    ASSERT_TRUE(statement.BindUidVector(1, uids));
    ASSERT_TRUE(statement.StepRow());
    std::string hex;
    statement.ColumnString8(0, hex);
    EXPECT_EQ(hex, "0200000004030201");
}

TEST_F(SQLiteStatementTest, AttrStatementsKnowTheirColumns)
{
    ASSERT_TRUE(Connection().Exec(u"INSERT INTO attrs VALUES (7, 3, 65537, 9, x'05000000')"));
    auto one = CAttrStatement::PrepareOne(Connection(), 7, 3, 65537);
    ASSERT_TRUE(one.Step());
    EXPECT_EQ(one.GetCsn(), 9u);
    EXPECT_EQ(one.GetAflColumn(), -1);
    auto item = CAttrStatement::PrepareItem(Connection(), 7);
    ASSERT_TRUE(item.Step());
    EXPECT_EQ(item.GetAid(), 3u);
    EXPECT_EQ(item.GetAfl(), 65537u);
    const BYTE* data = nullptr;
    UINT size = 0;
    EXPECT_TRUE(item.GetDataColumn(data, size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(item.Step());
}

}  // namespace
