#include "qbclient/store/items/Tran.h"

#include "qbclient/store/tests/TranFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const GUID kGuidA = {0xA1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

constexpr UINT kAid = 3;

class TranTest : public storetest::TranFixture {
protected:
    void SetUp() override
    {
        storetest::TranFixture::SetUp();
        m_hold = std::make_unique<CSharedLockGuard>(m_base.GetLock());
    }
    void TearDown() override { m_hold.reset(); }

    std::vector<UINT> Targets(CItem* item, UINT afl)
    {
        std::vector<UINT> uids;
        item->GetLinks(kAid, afl, uids);
        return uids;
    }

    std::unique_ptr<CSharedLockGuard> m_hold;
};

}  // namespace

TEST_F(TranTest, UidsComeFromBlocksOfAHundred)
{
    CTran tran(&m_base);
    CItem* first = tran.CreateItem(GUID_NULL, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUid(), 1u);
    EXPECT_EQ(first->GetState(), CItem::stateCreated);
    EXPECT_EQ(Query("SELECT uid FROM src_uid"), "100\n");
    for (int n = 2; n <= 100; ++n)
        ASSERT_NE(tran.CreateItem(GUID_NULL, 1), nullptr);
    EXPECT_EQ(Query("SELECT uid FROM src_uid"), "100\n");
    CItem* hundredFirst = tran.CreateItem(GUID_NULL, 1);
    ASSERT_NE(hundredFirst, nullptr);
    EXPECT_EQ(hundredFirst->GetUid(), 101u);
    EXPECT_EQ(Query("SELECT uid FROM src_uid"), "200\n");
}

TEST_F(TranTest, AStoredGuidCanBeCreatedAgainOnlyAfterItsItemIsKilledHere)
{
    {
        CTran tran(&m_base);
        ASSERT_NE(tran.CreateItem(kGuidA, 1), nullptr);
        ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    CTran tran(&m_base);
    EXPECT_EQ(tran.CreateItem(kGuidA, 1), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_ALREADY_EXISTS));

    CItem* stored = tran.GetItemByGuid(kGuidA);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(tran.KillItem(stored));
    CItem* again = tran.CreateItem(kGuidA, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetUid(), stored->GetUid());
}

TEST_F(TranTest, AGuidFoundMissingStaysOutOfViewWhenAnotherTransactionStoresIt)
{
    CTran reader(&m_base);
    EXPECT_EQ(reader.GetItemByGuid(kGuidA), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_NOT_FOUND));
    EXPECT_EQ(reader.GetItemByGuid(kGuidA), nullptr) << "asked again: still missing";
    {
        CTran writer(&m_base);
        ASSERT_NE(writer.CreateItem(kGuidA, 1), nullptr);
        ASSERT_TRUE(writer.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    // The reader keeps its own view, in which the other's new item stands
    // as removed; a transaction begun now finds it, and cannot create it.
    EXPECT_EQ(reader.GetItemByGuid(kGuidA), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_DELETED));
    CTran later(&m_base);
    EXPECT_NE(later.GetItemByGuid(kGuidA), nullptr);
    EXPECT_EQ(later.CreateItem(kGuidA, 1), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_ALREADY_EXISTS));
}

TEST_F(TranTest, AGuidFoundMissingCanBeCreatedAndIsThenFound)
{
    CTran tran(&m_base);
    EXPECT_EQ(tran.GetItemByGuid(kGuidA), nullptr);
    CItem* created = tran.CreateItem(kGuidA, 1);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(tran.GetItemByGuid(kGuidA), created);
    EXPECT_EQ(tran.CreateItem(kGuidA, 1), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_ALREADY_EXISTS));
}

TEST_F(TranTest, LookUpsKeepOneObjectAndSeeKills)
{
    const UINT uid = StoreItem(u"kept");
    CTran tran(&m_base);
    CItem* item = tran.GetItem(uid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tran.GetItem(uid), item);
    EXPECT_EQ(item->GetState(), CItem::stateLoaded);
    EXPECT_EQ(Title(item), "kept");  // a lazy value reads its bytes

    ASSERT_TRUE(tran.KillItemByUid(uid));
    EXPECT_EQ(tran.GetItem(uid), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_DELETED));

    // An item created here and killed again never existed.
    CItem* created = tran.CreateItem(GUID_NULL, 1);
    ASSERT_NE(created, nullptr);
    created->SetUIntAttr(4, 1);
    EXPECT_EQ(created->GetState(), CItem::stateCreated);
    const UINT createdUid = created->GetUid();
    ASSERT_TRUE(tran.KillItem(created));
    EXPECT_EQ(tran.GetItem(createdUid), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_NOT_FOUND));
}

TEST_F(TranTest, LinksAreKeptOnBothSides)
{
    const std::vector<UINT> uids = StoreItems({u"A", u"B", u"C", u"D"});
    CTran tran(&m_base);
    CItem* a = tran.GetItem(uids[0]);
    CItem* b = tran.GetItem(uids[1]);
    ASSERT_TRUE(a && b);

    ASSERT_NE(tran.AddLink(a, kAid, 0x90, uids[1]), nullptr);
    EXPECT_EQ(Targets(a, 0x90), (std::vector<UINT>{uids[1]}));
    EXPECT_EQ(Targets(b, 0x60), (std::vector<UINT>{uids[0]}));
    EXPECT_EQ(b->GetState(), CItem::stateChanged);

    // 0x90 holds one target on this side.
    EXPECT_EQ(tran.AddLink(a, kAid, 0x90, uids[2]), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::INVALID_LINK_REL_TYPE));
    EXPECT_EQ(tran.GetItem(uids[2])->GetAttrs().FindLink(kAid, 0x60), nullptr);
    EXPECT_EQ(Targets(a, 0x90), (std::vector<UINT>{uids[1]}));

    // The same link with other multiplicity bits is a different value.
    CItem* c = tran.GetItem(uids[2]);
    ASSERT_NE(tran.AddLink(c, kAid, 0x10, uids[3]), nullptr);
    EXPECT_EQ(tran.AddLink(c, kAid, 0x50, uids[1]), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ATTR_ALREADY_EXISTS));
    EXPECT_TRUE(tran.ValidateLinks(a));
    EXPECT_TRUE(tran.ValidateLinks(c));
}

TEST_F(TranTest, SeveralTargetsAreAddedOnceAndSetExactly)
{
    const std::vector<UINT> uids = StoreItems({u"owner", u"1", u"2", u"3", u"4"});
    CTran tran(&m_base);
    CItem* owner = tran.GetItem(uids[0]);
    const UINT repeated[] = {uids[1], uids[1], uids[2]};
    ASSERT_NE(tran.AddLinks(owner, kAid, 0x50, repeated, 3), nullptr);
    EXPECT_EQ(Targets(owner, 0x50), (std::vector<UINT>{uids[1], uids[2]}));

    const UINT first[] = {uids[1], uids[2], uids[3]};
    ASSERT_TRUE(tran.SetLinks(owner, kAid, 0x50, first, 3));
    const UINT second[] = {uids[3], uids[4]};
    ASSERT_TRUE(tran.SetLinks(owner, kAid, 0x50, second, 2));
    EXPECT_EQ(Targets(owner, 0x50), (std::vector<UINT>{uids[3], uids[4]}));
    for (UINT gone : {uids[1], uids[2]})
        EXPECT_TRUE(tran.GetItem(gone)->GetAttrs().FindByKey(kAid, 0xA0) == nullptr) << gone;
    for (UINT kept : {uids[3], uids[4]})
        EXPECT_TRUE(tran.GetItem(kept)->HasLink(kAid, 0xA0, uids[0])) << kept;
    EXPECT_TRUE(tran.ValidateLinks(owner));
}

TEST_F(TranTest, RemovingTheLastTargetRemovesTheValue)
{
    const std::vector<UINT> uids = StoreItems({u"A", u"B"});
    CTran tran(&m_base);
    CItem* a = tran.GetItem(uids[0]);
    ASSERT_NE(tran.AddLink(a, kAid, 0x10, uids[1]), nullptr);
    ASSERT_TRUE(tran.RemoveLinkTarget(a, kAid, 0x10, uids[1]));
    EXPECT_EQ(a->GetAttrs().FindByKey(kAid, 0x10), nullptr);
    EXPECT_TRUE(a->HasRemovedAttr(kAid, 0x10));
    EXPECT_EQ(tran.GetItem(uids[1])->GetAttrs().FindByKey(kAid, 0x20), nullptr);
    EXPECT_FALSE(tran.RemoveLinkTarget(a, kAid, 0x10, uids[1]));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::LINK_ATTR_NOT_FOUND));
}

TEST_F(TranTest, BadLinksAndStaleItemsAreRefused)
{
    const std::vector<UINT> uids = StoreItems({u"A", u"B", u"C"});
    CTran tran(&m_base);
    CItem* a = tran.GetItem(uids[0]);

    struct Case {
        const char* name;
        UINT afl;
        UINT target;
        DWORD error;
    };
    const Case cases[] = {
        {"a typed afl", 0x12, uids[1], BaseError::INVALID_PARAM},
        {"no direction", 0x40, uids[1], BaseError::INVALID_PARAM},
        {"a missing target", 0x10, 999, BaseError::LINK_ITEM_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tran.AddLink(a, kAid, c.afl, c.target), nullptr);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(a->GetAttrs().GetCount(), 1u);  // its title only
    }

    // Two targets under an afl without MULTI or REVMULTI are not valid.
    a->AttachAttr(CreateAttr(kAid, 0x10, 0, nullptr, 0));
    static_cast<CLinkAttr*>(a->GetAttrs().FindByKey(kAid, 0x10))->AddUid(uids[1]);
    static_cast<CLinkAttr*>(a->GetAttrs().FindByKey(kAid, 0x10))->AddUid(uids[2]);
    EXPECT_FALSE(tran.ValidateLinks(a));

    a->SetState(CItem::stateStale);
    const size_t count = a->GetAttrs().GetCount();
    EXPECT_FALSE(tran.RemoveAllAttrs(a));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_DATA_CHANGED));
    EXPECT_EQ(a->GetAttrs().GetCount(), count);
    EXPECT_FALSE(tran.KillItem(a));
}

TEST_F(TranTest, KillingAnItemTakesItsLinksOffTheOtherSide)
{
    const std::vector<UINT> uids = StoreItems({u"A", u"B"});
    CTran tran(&m_base);
    CItem* a = tran.GetItem(uids[0]);
    CItem* b = tran.GetItem(uids[1]);
    ASSERT_NE(tran.AddLink(a, kAid, 0x10, uids[1]), nullptr);
    ASSERT_TRUE(tran.KillItem(b));
    EXPECT_EQ(a->GetAttrs().FindByKey(kAid, 0x10), nullptr);
    std::vector<UINT> killed;
    EXPECT_TRUE(tran.GetKilledUids(killed));
    EXPECT_EQ(killed, (std::vector<UINT>{uids[1]}));
}
