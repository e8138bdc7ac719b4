#include "qbclient/store/items/Item.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/ItemMap.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/core/threads/Lock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using storetest::FilePath;
using storetest::RunSqliteTool;

const GUID kGuidA = {0xA1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kGuidB = {0xB2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};

DWORD Error()
{
    return CBaseLastError::GetError();
}

std::vector<AttrKey> Keys(const CItem& item)
{
    std::vector<AttrKey> keys;
    for (const auto& value : item.GetAttrs())
        keys.push_back({value->GetAid(), value->GetAfl()});
    return keys;
}

std::unique_ptr<CAttr> Value(UINT aid, UINT afl, int status, const char* bytes = "x")
{
    auto value = CreateAttr(aid, afl, 0, bytes, static_cast<UINT>(std::strlen(bytes)));
    value->SetStatus(status);
    return value;
}

class ItemStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(storetest::StorePath("items.lnb"), BASE_OPEN_CREATE)); }

    void Exec(const char16_t* sql)
    {
        CSQLiteConnectionRef connection(m_base);
        ASSERT_TRUE(connection.Exec(sql)) << connection.GetErrorText().ToUtf8();
    }
    std::string Query(const std::string& sql) { return RunSqliteTool(FilePath("items.lnb"), sql); }

    CBase m_base;
};

}  // namespace

TEST(ItemTest, ValuesStaySortedByUnsignedKey)
{
    CItem item(nullptr, GUID_NULL, 1, 1);
    ASSERT_NE(item.AddUIntAttr(5, 7, 1), nullptr);  // (5, 0x00010001)
    ASSERT_NE(item.AddUIntAttr(5, 8, 0), nullptr);  // (5, 0x00000001)
    ASSERT_TRUE(item.AttachAttr(CreateAttr(5, 0x80000001, 0, nullptr, 0)));
    EXPECT_EQ(Keys(item), (std::vector<AttrKey>{{5, 0x1}, {5, 0x10001}, {5, 0x80000001}}));

    EXPECT_EQ(item.AddUIntAttr(5, 9, 0), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ATTR_ALREADY_EXISTS));
    EXPECT_EQ(item.GetAttrs().GetCount(), 3u);
    EXPECT_EQ(item.FindAttr(5)->GetAfl(), 0x1u);
    UINT value = 0;
    EXPECT_TRUE(item.GetUIntAttr(5, value, 0));
    EXPECT_EQ(value, 8u);
}

TEST(ItemTest, LinksAreFoundWithoutTheirMultiplicityBits)
{
    CItem item(nullptr, GUID_NULL, 1, 1);
    ASSERT_TRUE(item.AttachAttr(CreateAttr(7, 0x50, 0, nullptr, 0)));
    EXPECT_NE(item.GetAttrs().FindLink(7, 0x10), nullptr);
    EXPECT_EQ(item.GetAttrs().FindByKey(7, 0x10), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ATTR_NOT_FOUND));
}

TEST(ItemTest, RemovingRecordsTheKeyButReplacingDoesNot)
{
    CItem item(nullptr, GUID_NULL, 1, 1);
    item.SetState(CItem::stateLoaded);
    item.AddTextAttr(2, u"a");
    item.AddTextAttr(3, u"b");
    item.SetState(CItem::stateLoaded);

    ASSERT_TRUE(item.ReplaceAttr(CreateAttr(2, TypedAttrAfl(0, atText), 0, "c", 2)));
    EXPECT_FALSE(item.HasRemovedAttr(2, atText));
    EXPECT_EQ(item.GetState(), CItem::stateLoaded);

    ASSERT_TRUE(item.RemoveAttr(3, atText));
    EXPECT_TRUE(item.HasRemovedAttr(3, atText));
    EXPECT_EQ(item.GetState(), CItem::stateChanged);
    EXPECT_FALSE(item.RemoveAttr(3, atText));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ATTR_NOT_FOUND));
}

TEST(ItemTest, SizeCountsValuesAndTheirBytes)
{
    CItem item(nullptr, GUID_NULL, 1, 1);
    item.AddUIntAttr(1, 5);
    item.AddBlobAttr(2, "0123456789", 10);
    EXPECT_EQ(item.GetSize(), 80u + 72u + 14u);
}

TEST(ItemTest, TheMapIndexesOnlyRealGuidsAndRefusesDuplicates)
{
    CItemMap map(nullptr);
    CItem* first = map.Insert(std::make_unique<CItem>(nullptr, GUID_NULL, 12, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(map.FindByGuid(GUID_NULL), nullptr);

    EXPECT_EQ(map.Insert(std::make_unique<CItem>(nullptr, kGuidA, 12, 1)), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::DUPLICATE_ITEM_UID));
    EXPECT_EQ(map.FindByGuid(kGuidA), nullptr);

    ASSERT_NE(map.Insert(std::make_unique<CItem>(nullptr, kGuidA, 13, 1)), nullptr);
    EXPECT_EQ(map.Insert(std::make_unique<CItem>(nullptr, kGuidA, 14, 1)), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::DUPLICATE_ITEM_NAME));
    EXPECT_EQ(map.FindByUid(14), nullptr);  // the uid entry was taken out again
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_TRUE(map.Contains(first));
}

TEST_F(ItemStoreTest, SaveWritesOnlyTheDifferencesToTheStoredRows)
{
    // Stored (1,2), (3,2), (6,2) and a key SQLite sorts before them (its afl
    // is negative as a signed number).
    Exec(u"INSERT INTO items (uid, guid, type, csn) VALUES (7, NULL, 1, 3);"
         u"INSERT INTO attrs (uid, aid, afl, csn, data) VALUES (7, 1, 2, 3, x'31'), (7, 3, 2, 3, x'33'),"
         u"  (7, 5, -2147483646, 3, x'35'), (7, 6, 2, 3, x'36')");
    CItem item(&m_base, GUID_NULL, 7, 1);
    item.SetCsn(3);
    item.AttachAttr(Value(1, 2, asLoaded));
    item.AttachAttr(Value(2, 1, asCreated, "new"));
    item.AttachAttr(Value(3, 2, asLoaded, "3"));
    item.AttachAttr(Value(4, 2, asMemOnly));
    item.AttachAttr(Value(5, 0x80000002, asLoaded));
    ASSERT_TRUE(item.RemoveAttr(3, 2));

    ASSERT_TRUE(item.Save(9));

    // (3,2) was removed here; (6,2), which the item never held, stays.
    EXPECT_EQ(Query("SELECT aid, afl, csn, hex(data) FROM attrs WHERE uid = 7 ORDER BY aid"),
              "1|2|3|31\n2|1|9|6E6577\n5|-2147483646|3|35\n6|2|3|36\n");
    EXPECT_EQ(Query("SELECT csn FROM items WHERE uid = 7"), "9\n");
}

TEST_F(ItemStoreTest, AReplacedGuidIsRecordedOnlyWhenAsked)
{
    struct Case {
        const char* name;
        GUID stored;
        DWORD flags;
        const char* expunged;
    };
    const Case cases[] = {
        {"stored null GUID", GUID_NULL, CItem::FLAG_EXPUNGE_REPLACED_GUID, "0\n"},
        {"without the flag", kGuidA, 0, "0\n"},
        {"with the flag", kGuidA, CItem::FLAG_EXPUNGE_REPLACED_GUID, "1\n"},
    };
    UINT uid = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(u"DELETE FROM expunged_items; DELETE FROM items");
        {
            CItem stored(&m_base, c.stored, uid, 1);
            ASSERT_TRUE(stored.Save(0));
        }
        CItem item(&m_base, kGuidB, uid, 1);
        item.SetFlags(c.flags);
        ASSERT_TRUE(item.Save(4));
        EXPECT_EQ(Query("SELECT count(*) FROM expunged_items"), c.expunged);
        EXPECT_EQ(Query("SELECT hex(guid) FROM items WHERE uid = " + std::to_string(uid)),
                  "B2000000000000000000000000000002\n");
        ++uid;
    }
}

TEST_F(ItemStoreTest, AnItemWithUidZeroIsNeverSaved)
{
    CItem item(&m_base, GUID_NULL, 0, 1);
    item.AddUIntAttr(1, 1);
    EXPECT_FALSE(item.Save(1));
    EXPECT_EQ(Query("SELECT count(*) FROM items"), "0\n");
}

TEST_F(ItemStoreTest, LoadingGivesStateLoadedAndKeepsEmptyValues)
{
    Exec(u"INSERT INTO items (uid, guid, type, csn) VALUES (8, NULL, 4, 2);"
         u"INSERT INTO attrs (uid, aid, afl, csn, data) VALUES (8, 1, 4, 2, x''), (8, 2, 1, 2, x'05000000')");
    CSharedLockGuard hold(m_base.GetLock());
    for (bool withData : {true, false}) {
        std::unique_ptr<CItem> item = LoadItem(&m_base, 8, withData);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetState(), CItem::stateLoaded);
        EXPECT_EQ(item->GetType(), 4u);
        EXPECT_EQ(item->GetCsn(), 2u);
        EXPECT_EQ(Keys(*item), (std::vector<AttrKey>{{1, 4}, {2, 1}}));
        UINT value = 0;
        EXPECT_TRUE(item->GetUIntAttr(2, value));
        EXPECT_EQ(value, 5u);
    }
    EXPECT_EQ(LoadItem(&m_base, 99, true), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_NOT_FOUND));
}
