#include "qbclient/store/items/Base.h"

#include "qbclient/store/values/Attr.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using storetest::FilePath;
using storetest::RunSqliteTool;

const GUID kGuidA = {0xA1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kGuidB = {0xB2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
const GUID kGuidC = {0xC3, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

class BaseRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(storetest::StorePath("rows.lnb"), BASE_OPEN_CREATE));
        CBaseLastError::SetError(BaseError::NONE);
    }

    // Runs SQL on the store's own connection.
    void Exec(const char16_t* sql)
    {
        CSQLiteConnectionRef connection(m_base);
        ASSERT_TRUE(connection.Exec(sql)) << connection.GetErrorText().ToUtf8();
    }

    std::string Query(const std::string& sql) { return RunSqliteTool(FilePath("rows.lnb"), sql); }

    DWORD Error() const { return CBaseLastError::GetError(); }

    CBase m_base;
};

TEST_F(BaseRowsTest, UidBlocksComeFromTheSource)
{
    UINT first = 0;
    ASSERT_TRUE(m_base.AllocUids(first, 0));
    EXPECT_EQ(first, 1u);
    ASSERT_TRUE(m_base.AllocUids(first, 100));
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(Query("SELECT uid FROM src_uid"), "101\n");

    // Unused uids at the end of the latest block go back to the source.
    {
        CSQLiteConnectionRef connection(m_base);
        CDBTransaction transaction(connection);
        ASSERT_TRUE(transaction.Begin());
        EXPECT_TRUE(m_base.ReleaseUids(51, 101));
        EXPECT_FALSE(m_base.ReleaseUids(51, 99));  // somebody took uids since
        EXPECT_FALSE(m_base.ReleaseUids(0, 101));
        ASSERT_TRUE(transaction.Commit());
    }
    ASSERT_TRUE(m_base.AllocUids(first, 1));
    EXPECT_EQ(first, 52u);
}

TEST_F(BaseRowsTest, UidsAreNeverTakenInsideATransaction)
{
    CSQLiteConnectionRef connection(m_base);
    CDBTransaction transaction(connection);
    ASSERT_TRUE(transaction.Begin());
    UINT first = 0;
    EXPECT_FALSE(m_base.AllocUids(first, 10));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::INVALID_UID_TRANSACTION));
    ASSERT_TRUE(transaction.Commit());
    EXPECT_EQ(Query("SELECT uid FROM src_uid"), "0\n");
}

TEST_F(BaseRowsTest, UidsAreGivenBackOnlyInsideTheCallersTransaction)
{
    UINT first = 0;
    ASSERT_TRUE(m_base.AllocUids(first, 10));
    EXPECT_FALSE(m_base.ReleaseUids(5, 10));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::INVALID_CSN_TRANSACTION));
    EXPECT_EQ(Query("SELECT uid FROM src_uid"), "10\n");
}

TEST_F(BaseRowsTest, CsnsBelongToTheCallersTransaction)
{
    UINT csn = 0;
    EXPECT_FALSE(m_base.NextCsn(csn));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::INVALID_CSN_TRANSACTION));

    CSQLiteConnectionRef connection(m_base);
    {
        CDBTransaction transaction(connection);
        ASSERT_TRUE(transaction.Begin());
        ASSERT_TRUE(m_base.NextCsn(csn));
        EXPECT_EQ(csn, 1u);
        ASSERT_TRUE(m_base.NextCsn(csn));
        EXPECT_EQ(csn, 2u);
    }  // rolled back: both go back
    {
        CDBTransaction transaction(connection);
        ASSERT_TRUE(transaction.Begin());
        ASSERT_TRUE(m_base.NextCsn(csn));
        EXPECT_EQ(csn, 1u);
        ASSERT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(Query("SELECT csn FROM src_csn"), "1\n");
}

TEST_F(BaseRowsTest, ItemRowsAndTheirGuids)
{
    {
        CSQLiteConnectionRef connection(m_base);
        CDBTransaction transaction(connection);
        transaction.Begin();
        ASSERT_TRUE(m_base.InsertExpungedItem(connection, kGuidA, 1, 4));
        ASSERT_TRUE(m_base.InsertItem(connection, 10, kGuidA, 1, 3));
        ASSERT_TRUE(m_base.InsertItem(connection, 11, GUID_NULL, 2, 0));
        EXPECT_FALSE(m_base.InsertItem(connection, 12, kGuidA, 1, 0));  // the GUID is taken
        EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::CANT_INSERT_INTO_ITEMS));
        ASSERT_TRUE(transaction.Commit());
    }
    // Inserting the item cleared its expunge record; the null GUID is NULL.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM expunged_items; SELECT uid, quote(guid) FROM items WHERE uid = 11;"),
              "0\n11|NULL\n");

    GUID guid = kGuidC;
    ASSERT_TRUE(m_base.GetItemGuid(11, guid));
    EXPECT_EQ(guid, GUID_NULL);
    EXPECT_TRUE(m_base.HasGuid(10));
    EXPECT_FALSE(m_base.HasGuid(11));
    EXPECT_TRUE(m_base.ItemHasGuid(10, kGuidA));
    EXPECT_FALSE(m_base.ItemHasGuid(10, kGuidB));
    UINT uid = 0;
    ASSERT_TRUE(m_base.GetItemUid(kGuidA, uid));
    EXPECT_EQ(uid, 10u);
    EXPECT_EQ(m_base.GetItemCsn(10), 3u);
    EXPECT_FALSE(m_base.ItemExists(99));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_NOT_FOUND));

    ASSERT_TRUE(m_base.SetItemGuid(11, kGuidB));
    EXPECT_TRUE(m_base.HasItemWithGuid(kGuidB));

    CSQLiteConnectionRef connection(m_base);
    UINT type = 0;
    UINT csn = 0;
    CBaseLastError::SetError(BaseError::NONE);
    EXPECT_FALSE(m_base.FindItemByGuid(connection, GUID_NULL, uid, type, csn));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::INVALID_ITEM_DATA));
    ASSERT_TRUE(m_base.FindItemByGuid(connection, kGuidB, uid, type, csn));
    EXPECT_EQ(uid, 11u);
    EXPECT_EQ(type, 2u);
    ASSERT_TRUE(m_base.LoadItemRow(connection, 10, guid, type, csn));
    EXPECT_EQ(guid, kGuidA);
    EXPECT_EQ(csn, 3u);
}

TEST_F(BaseRowsTest, TypedReadsFindOnlyTheirIndexAndExactSize)
{
    Exec(u"INSERT INTO attrs VALUES (5, 9, 131073, 0, x'2A000000');"  // UINT at index 2
         u"INSERT INTO attrs VALUES (5, 9, 131089, 0, x'2B000000');"  // a flag bit set
         u"INSERT INTO attrs VALUES (5, 9, 1, 0, x'0100');"           // too short
         u"INSERT INTO attrs VALUES (5, 8, 2, 0, x'C3A9740000');"     // TEXT "ét" and NULs
         u"INSERT INTO attrs VALUES (5, 7, 6, 0, x'0100000000000000');");
    UINT value = 0;
    EXPECT_TRUE(m_base.GetUIntAttr(5, 9, value, 2));
    EXPECT_EQ(value, 42u);
    EXPECT_FALSE(m_base.GetUIntAttr(5, 9, value, 0));
    EXPECT_FALSE(m_base.GetUIntAttr(5, 9, value, 1));

    CString text;
    EXPECT_TRUE(m_base.GetTextAttr(5, 8, text));
    EXPECT_EQ(text, CString(u"\u00e9t"));
    std::string utf8;
    EXPECT_TRUE(m_base.GetTextAttrUtf8(5, 8, utf8));
    EXPECT_EQ(utf8, "\xc3\xa9t");
    EXPECT_EQ(m_base.GetTextAttrLength(5, 8), 2u);
    EXPECT_FALSE(m_base.GetTextAttr(5, 8, text, 1));
    EXPECT_TRUE(text.IsEmpty());

    LONGLONG number = 0;
    EXPECT_TRUE(m_base.GetLongAttr(5, 7, number));
    EXPECT_EQ(number, 1);
    double date = 0;
    EXPECT_FALSE(m_base.GetDateAttr(5, 7, date));
    EXPECT_TRUE(m_base.HasAttr(5, 9));
    EXPECT_FALSE(m_base.HasAttr(5, 10));
    CBuffer data;
    EXPECT_TRUE(m_base.GetAttrData(5, 9, 1, data));
    EXPECT_EQ(data.GetSize(), 2u);
}

TEST_F(BaseRowsTest, WritesOfAttributeValues)
{
    auto local = CreateAttr(3, 0x1000 | atUInt, 0, nullptr, 0);
    ASSERT_TRUE(local->SetBytes("\x07\0\0\0", 4));
    auto shared = CreateAttr(4, atText, 0, nullptr, 0);
    ASSERT_TRUE(shared->SetText(u"x"));
    auto empty = CreateAttr(6, atBlob, 0, nullptr, 0);
    {
        CSQLiteConnectionRef connection(m_base);
        ASSERT_TRUE(m_base.InsertAttr(connection, 20, *local, 7));
        ASSERT_TRUE(m_base.InsertAttr(connection, 20, *shared, 7));
        ASSERT_TRUE(m_base.InsertAttr(connection, 20, *empty, 7));
        EXPECT_FALSE(m_base.InsertAttr(connection, 20, *shared, 8));  // the key exists
        EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::CANT_INSERT_ATTRS_TABLE));
        ASSERT_TRUE(shared->SetText(u"yz"));
        ASSERT_TRUE(m_base.UpdateAttr(connection, 20, *shared, 9));
    }
    // A local-only value never carries a csn.
    EXPECT_EQ(Query("SELECT aid, csn, hex(data) FROM attrs WHERE uid = 20 ORDER BY aid"),
              "3|0|07000000\n4|9|797A00\n6|7|\n");
    // The zero-length value is a stored value, not a missing one.
    EXPECT_EQ(Query("SELECT typeof(data) FROM attrs WHERE uid = 20 AND aid = 6"), "blob\n");
    CBuffer emptyData;
    ASSERT_TRUE(emptyData.Append("x", 1));
    EXPECT_TRUE(m_base.GetAttrData(20, 6, atBlob, emptyData));
    EXPECT_EQ(emptyData.GetSize(), 0u);
    EXPECT_EQ(m_base.GetAttrCsn(20, 4, atText), 9u);
    EXPECT_EQ(m_base.GetMaxAttrCsn(), 9u);
    EXPECT_TRUE(HasAttrChange(&m_base, 20, 4));
    EXPECT_FALSE(HasAttrChange(&m_base, 20, 3));
    EXPECT_FALSE(HasAttrChange(&m_base, 20, 4, atUInt));

    CSQLiteConnectionRef connection(m_base);
    EXPECT_TRUE(m_base.DeleteAttr(connection, 20, 4, atText));
    EXPECT_FALSE(m_base.HasAttr(20, 4));
    EXPECT_TRUE(m_base.DeleteItemAttrs(connection, 20));
    EXPECT_FALSE(m_base.HasAttr(20, 3));
}

TEST_F(BaseRowsTest, LinksAreSortedUidArrays)
{
    Exec(u"INSERT INTO attrs VALUES (1, 4, 80, 0, x'030000000700000009000000');"       // 3, 7, 9
         u"INSERT INTO attrs VALUES (1, 4, 65616, 0, x'0B000000');"                   // index 1: 11
         u"INSERT INTO attrs VALUES (1, 4, 96, 0, x'05000000');");                    // other flags
    EXPECT_TRUE(m_base.HasLinkTo(1, 4, 80, 7));
    EXPECT_FALSE(m_base.HasLinkTo(1, 4, 80, 8));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::LINK_NOT_FOUND));
    CBaseLastError::SetError(BaseError::NONE);
    EXPECT_FALSE(m_base.HasLinkTo(1, 5, 80, 7));  // no such link: no error code
    EXPECT_EQ(Error(), 0u);

    std::vector<UINT> uids = {1};
    EXPECT_TRUE(m_base.GetLinks(1, 4, 80, uids));
    EXPECT_EQ(uids, (std::vector<UINT>{1, 3, 7, 9}));
    EXPECT_EQ(m_base.GetLinkCount(1, 4, 80), 3u);
    std::vector<UINT> all;
    EXPECT_TRUE(m_base.GetLinksOfAllIndexes(1, 4, 80, all));
    EXPECT_EQ(all, (std::vector<UINT>{3, 7, 9, 11}));
}

TEST_F(BaseRowsTest, ExpungingRecordsOnlyKnownKindsWithAGuid)
{
    {
        CSQLiteConnectionRef connection(m_base);
        ASSERT_TRUE(m_base.InsertItem(connection, 1, kGuidA, 1, 0));
        ASSERT_TRUE(m_base.InsertItem(connection, 2, kGuidB, 3, 0));  // a kind sync does not know
        ASSERT_TRUE(m_base.InsertItem(connection, 3, GUID_NULL, 1, 0));
    }
    Exec(u"INSERT INTO attrs VALUES (1, 1, 2, 0, x'41')");
    const BYTE data[] = {0xDE, 0xAD};
    for (UINT uid : {1u, 2u, 3u})
        EXPECT_TRUE(m_base.ExpungeItem(uid, 6, data, sizeof(data))) << uid;
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items; SELECT COUNT(*) FROM attrs;"
                    "SELECT hex(guid), type, csn, hex(data) FROM expunged_items;"),
              "0\n0\nA1000000000000000000000000000001|1|6|DEAD\n");

    CSQLiteConnectionRef connection(m_base);
    UINT type = 0;
    UINT csn = 0;
    EXPECT_TRUE(m_base.GetExpungedItem(connection, kGuidA, type, csn));
    EXPECT_EQ(csn, 6u);
    EXPECT_TRUE(m_base.IsExpungedWithCsn(connection, kGuidA));
    ASSERT_TRUE(m_base.InsertExpungedItem(connection, kGuidC, 2, 0));
    EXPECT_FALSE(m_base.IsExpungedWithCsn(connection, kGuidC));

    // Deleting a record that is not there still finishes.
    EXPECT_EQ(m_base.DeleteExpungedItems({kGuidA, kGuidB, kGuidC}), 3u);
    EXPECT_EQ(m_base.DeleteExpungedItems({}), 0u);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM expunged_items"), "0\n");
}

TEST_F(BaseRowsTest, CsnResetsAfterUpload)
{
    Exec(u"INSERT INTO attrs VALUES (1, 1, 1, 40, x'00');"
         u"INSERT INTO attrs VALUES (1, 2, 1, 41, x'00');"
         u"INSERT INTO attrs VALUES (2, 1, 1, 30, x'00');"
         u"INSERT INTO attrs VALUES (3, 1, 1, 30, x'00');");
    CUidVector uids;
    uids.Assign({1, 2});
    ASSERT_TRUE(m_base.ResetAttrCsn(uids, 40));
    EXPECT_EQ(Query("SELECT uid, aid, csn FROM attrs ORDER BY uid, aid"), "1|1|0\n1|2|41\n2|1|0\n3|1|30\n");
    ASSERT_TRUE(m_base.SetAttrCsn(uids, 5, 2));
    ASSERT_TRUE(m_base.ResetAttrCsn(CUidVector(), 0));
    uids.SetSingle(3);
    ASSERT_TRUE(m_base.ResetAttrCsn(uids, 0));
    EXPECT_EQ(Query("SELECT uid, aid, csn FROM attrs ORDER BY uid, aid"), "1|1|0\n1|2|5\n2|1|0\n3|1|0\n");
}

}  // namespace
