#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/values/Attr.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using notedbtest::DatabaseFile;
using notedbtest::DatabasePath;

// An attribute value as the store keeps it: its id, flags and exact bytes.
struct RawValue {
    UINT aid;
    UINT afl;
    std::string bytes;
};

constexpr UINT kUInt = TypedAttrAfl(0, atUInt);
constexpr UINT kText = TypedAttrAfl(0, atText);
constexpr UINT kBlob = TypedAttrAfl(0, atBlob);

std::string Bytes(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::string UIntBytes(UINT value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

class QBBaseFixedAttrsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(DatabasePath(), QBBASE_OPEN_CREATE))
            << winx::Utf16ToUtf8(CBaseLastError::GetErrorText().GetString());
    }
    void TearDown() override { m_base.Close(); }

    UINT Aid(AttrDict entry) const { return m_base.Aid(entry); }

    // A new item holding exactly these values, committed.
    UINT StoreItem(std::initializer_list<RawValue> values)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.CreateItem(GUID_NULL, 1);
        EXPECT_NE(item, nullptr);
        if (item == nullptr)
            return 0;
        for (const RawValue& value : values)
            EXPECT_NE(item->AttachAttr(CreateAttr(value.aid, value.afl, 0, value.bytes.data(),
                                                  static_cast<UINT>(value.bytes.size()))),
                      nullptr);
        item->MarkChanged();
        const UINT uid = item->GetUid();
        // Raw values, short ones among them: neither limits nor the note
        // upkeep apply to what is tested here.
        EXPECT_TRUE(tran.Commit(QBBASE_COMMIT_NO_LIMIT_CHECK | TRAN_COMMIT_NO_HOOKS));
        return uid;
    }

    // Runs `change` on the item loaded in a transaction of its own, then
    // commits.
    template <class Change>
    void ChangeItem(UINT uid, Change&& change)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.GetItem(uid);
        ASSERT_NE(item, nullptr);
        change(tran, item);
        EXPECT_TRUE(tran.Commit());
    }

    CQBBase m_base;
};

TEST_F(QBBaseFixedAttrsTest, ShortValuesReadAsZeroNotAsTheDefault)
{
    const UINT color = Aid(AttrDict::ITEM_COLOR);
    const UINT flags = Aid(AttrDict::FLAGS);
    const UINT item = StoreItem({
        {0, kText, std::string(1, '\0')},                         // an empty name
        {color, kUInt, std::string("\x07\x00", 2)},               // two bytes of a UINT
        {flags, kUInt, UIntBytes(5) + UIntBytes(9)},              // eight bytes of a flag word
        {Aid(AttrDict::TITLE_QUALITY), kUInt, std::string("\x02\x00", 2)},
        {Aid(AttrDict::NOTEBOOK_RESTRICTIONS), kUInt, std::string("\x40\x00", 2)},
    });

    EXPECT_EQ(m_base.GetFlags(item, flags), 0u);
    EXPECT_EQ(m_base.GetStoredTitleQuality(item), 0u);
    CString name;
    EXPECT_TRUE(m_base.GetItemName(item, name, true));
    EXPECT_EQ(name, CString(std::to_string(item).c_str()));

    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    const CItem* loaded = tran.GetItem(item);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(m_base.GetItemUIntAttrOrDefault(loaded, color, 7), 0u);
    EXPECT_EQ(m_base.GetItemUIntAttrOrDefault(loaded, Aid(AttrDict::MATERIALSTATUS), 7), 7u);
    EXPECT_EQ(m_base.GetUIntInTranOrDefault(tran, item, color, 7), 0u);
    EXPECT_EQ(m_base.GetItemUIntValue(loaded, flags), 5u);
    EXPECT_EQ(m_base.GetTitleQuality(loaded), 0u);
    EXPECT_EQ(m_base.GetItemNotebookRestrictions(loaded), 0u);
    EXPECT_FALSE(m_base.GetLoadedItemName(loaded, name, true));
    EXPECT_TRUE(name.IsEmpty());
}

TEST_F(QBBaseFixedAttrsTest, EachGetterReadsItsOwnAttribute)
{
    const UINT item = StoreItem({
        {Aid(AttrDict::MATERIALSTATUS), kUInt, UIntBytes(3)},
        {Aid(AttrDict::GROUPSPACE_BUSINESSID), kUInt, UIntBytes(11)},
        {Aid(AttrDict::GROUPSPACE_USERID), kUInt, UIntBytes(12)},
        {Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), kUInt, UIntBytes(13)},
        {Aid(AttrDict::NOTEBOOK_RESTRICTIONS), kUInt, UIntBytes(0x40)},
        {Aid(AttrDict::TITLE_QUALITY), kUInt, UIntBytes(4)},
        {Aid(AttrDict::CONTACT_ID), kText, std::string("c-1", 4)},
        {Aid(AttrDict::SYNC_STATE), kBlob, std::string("\x01\x00\x02", 3)},
    });
    const UINT bare = StoreItem({{Aid(AttrDict::CONTACT_ID), kText, std::string(1, '\0')}});

    EXPECT_EQ(m_base.GetMaterialStatus(item), 3u);
    EXPECT_EQ(m_base.GetGroupspaceBusinessId(item), 11u);
    EXPECT_EQ(m_base.GetLinkedNotebookBusinessId(item), 13u);
    EXPECT_EQ(m_base.GetStoredTitleQuality(item), 4u);
    CString contact;
    EXPECT_TRUE(m_base.HasContactId(item, contact));
    EXPECT_EQ(contact, CString(u"c-1"));
    CBuffer state;
    EXPECT_TRUE(m_base.GetSyncStateData(item, state));
    EXPECT_EQ(Bytes(state), std::string("\x01\x00\x02", 3));

    EXPECT_EQ(m_base.GetMaterialStatus(bare), 0u);
    EXPECT_EQ(m_base.GetGroupspaceBusinessId(bare), 0u);
    EXPECT_EQ(m_base.GetLinkedNotebookBusinessId(bare), 0u);
    EXPECT_EQ(m_base.GetStoredTitleQuality(bare), 0u);
    EXPECT_FALSE(m_base.HasContactId(bare, contact));  // there, but empty
    EXPECT_FALSE(m_base.GetSyncStateData(bare, state));

    // Title qualities other than 1 to 4 are unknown.
    for (const auto& [stored, read] : {std::pair{5u, 0u}, {0xFFFFFFFFu, 0u}, {1u, 1u}, {2u, 2u}}) {
        ASSERT_TRUE(m_base.SetUInt(item, Aid(AttrDict::TITLE_QUALITY), stored));
        EXPECT_EQ(m_base.GetStoredTitleQuality(item), read) << stored;
    }

    // The in-transaction forms see the transaction's own changes.
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    EXPECT_EQ(m_base.GetGroupspaceUserIdInTran(tran, item), 12u);
    ASSERT_TRUE(m_base.SetUIntInTran(tran, item, Aid(AttrDict::GROUPSPACE_USERID), 21));
    ASSERT_TRUE(m_base.SetUIntInTran(tran, item, Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), 23));
    EXPECT_EQ(m_base.GetGroupspaceUserIdInTran(tran, item), 21u);
    EXPECT_EQ(m_base.GetLinkedNotebookBusinessIdInTran(tran, item), 23u);
    EXPECT_EQ(m_base.GetGroupspaceUserIdInTran(tran, 0x7FFFFFF0), 0u);
    EXPECT_EQ(m_base.GetLinkedNotebookBusinessIdInTran(tran, 0x7FFFFFF0), 0u);
    const CItem* loaded = tran.GetItem(item);
    EXPECT_EQ(m_base.GetItemNotebookRestrictions(loaded), 0x40u);
    EXPECT_EQ(m_base.GetTitleQuality(loaded), 2u);  // as last set above
    EXPECT_EQ(m_base.GetTitleQuality(nullptr), 0u);
}

TEST_F(QBBaseFixedAttrsTest, SettersWriteTheirAttributes)
{
    const UINT flags = Aid(AttrDict::FLAGS);
    EXPECT_EQ(m_base.GetMaterialLastUpdateTime(), 0.0);
    EXPECT_TRUE(m_base.SetMaterialLastUpdateTime(738000.5));
    EXPECT_EQ(m_base.GetMaterialLastUpdateTime(), 738000.5);

    ChangeItem(m_base.GetBaseItemUid(), [&](CTran& tran, CItem*) { m_base.SetBaseFlags(tran, 0x12); });
    EXPECT_EQ(m_base.GetFlags(m_base.GetBaseItemUid(), flags), 0x12u);

    // Only the kind bits 0x2, 0x4 and 0x8 change.
    const UINT notebook = StoreItem({{flags, kUInt, UIntBytes(0x3D)}});
    ChangeItem(notebook, [&](CTran&, CItem* item) { EXPECT_TRUE(m_base.SetNotebookTypeFlags(item, 0x2)); });
    EXPECT_EQ(m_base.GetFlags(notebook, flags), 0x33u);

    const BYTE digest[16] = {0xD4, 0x1D, 0x8C, 0xD9, 0x8F, 0x00, 0xB2, 0x04,
                             0xE9, 0x80, 0x09, 0x98, 0xEC, 0xF8, 0x42, 0x7E};
    ChangeItem(notebook, [&](CTran&, CItem* item) {
        EXPECT_FALSE(m_base.SetContentMd5AtLastSync(item, nullptr));
        EXPECT_TRUE(m_base.SetContentMd5AtLastSync(item, digest));
    });
    CBuffer stored;
    EXPECT_TRUE(m_base.GetBlob(notebook, Aid(AttrDict::CONTENT_MD5_AT_LAST_SYNC), stored));
    EXPECT_EQ(Bytes(stored), std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

TEST_F(QBBaseFixedAttrsTest, ABlobIsStoredWithItsDateAndNoNewCsn)
{
    const UINT aid = Aid(AttrDict::SYNC_STATE);
    const UINT item = StoreItem({});
    CBuffer data;
    ASSERT_TRUE(data.Append("cached", 6));
    const double before = GetCurrentUtcDate();
    EXPECT_TRUE(m_base.SetBlobWithDate(item, aid, data));
    const double after = GetCurrentUtcDate();

    CBuffer stored;
    EXPECT_TRUE(m_base.GetBlob(item, aid, stored));
    EXPECT_EQ(Bytes(stored), "cached");
    const double date = m_base.GetDate(item, aid);
    EXPECT_GE(date, before);
    EXPECT_LE(date, after);
    notedbtest::CRawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT afl & 0xFFFF, csn FROM attrs WHERE uid = " + std::to_string(item) +
                       " AND aid = " + std::to_string(aid) + " ORDER BY afl"),
              "3|0\n4|0");

    EXPECT_FALSE(m_base.SetBlobWithDate(0x7FFFFFF0, aid, data));
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    EXPECT_FALSE(m_base.SetBlobWithDateInTran(tran, 0x7FFFFFF0, aid, data));
}

TEST_F(QBBaseFixedAttrsTest, ALinkNamesExactlyTheGivenItemsWithTheirReciprocals)
{
    constexpr UINT kLinkAid = 4000;
    const UINT owner = StoreItem({});
    const std::vector<UINT> targets = {StoreItem({}), StoreItem({}), StoreItem({})};
    const auto forward = [&] {
        std::vector<UINT> uids;
        m_base.GetLinks(owner, kLinkAid, 0x50, uids);
        return uids;
    };
    const auto pointsBack = [&](UINT target) {
        std::vector<UINT> uids;
        m_base.GetLinks(target, kLinkAid, 0xA0, uids);
        return uids == std::vector<UINT>{owner};
    };

    EXPECT_TRUE(m_base.SetLinks(owner, kLinkAid, 0x50, {targets[0], targets[1]}));
    EXPECT_EQ(forward(), (std::vector<UINT>{targets[0], targets[1]}));
    EXPECT_TRUE(pointsBack(targets[0]));

    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        EXPECT_TRUE(m_base.SetLinksInTran(tran, owner, kLinkAid, 0x50, {targets[1], targets[2]}));
        EXPECT_FALSE(m_base.SetLinksOfItemInTran(tran, nullptr, kLinkAid, 0x50, {targets[0]}));
        EXPECT_FALSE(m_base.SetLinksInTran(tran, 0x7FFFFFF0, kLinkAid, 0x50, {targets[0]}));
        EXPECT_TRUE(tran.Commit());
    }
    EXPECT_EQ(forward(), (std::vector<UINT>{targets[1], targets[2]}));
    EXPECT_FALSE(pointsBack(targets[0]));
    EXPECT_TRUE(pointsBack(targets[2]));

    ChangeItem(owner, [&](CTran& tran, CItem* item) {
        EXPECT_TRUE(m_base.SetLinksOfItemInTran(tran, item, kLinkAid, 0x50, {targets[0]}));
    });
    EXPECT_EQ(forward(), (std::vector<UINT>{targets[0]}));
    EXPECT_FALSE(pointsBack(targets[2]));
}

TEST(AttrCopyTest, CopyingReplacesTheBuffersContent)
{
    const auto value = CreateAttr(7, kBlob, 0, "abc", 3);
    CBuffer buffer;
    ASSERT_TRUE(buffer.Append("0123456789", 10));
    EXPECT_EQ(value->CopyDataTo(buffer), 3u);
    EXPECT_EQ(Bytes(buffer), "abc");

    const auto empty = CreateAttr(7, kBlob, 0, nullptr, 0);
    EXPECT_EQ(empty->CopyDataTo(buffer), 0u);
    EXPECT_TRUE(buffer.IsEmpty());
}

}  // namespace
