// The change state of the note database: which items wait for sync.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using notedbtest::DatabaseFile;
using notedbtest::DatabasePath;

constexpr UINT kNote = 1;
constexpr UINT kTag = 2;
constexpr UINT kResource = 4;

class ChangeStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override { m_base.Close(); }

    UINT Aid(AttrDict number) const { return m_base.Aid(number); }

    void Commit(const std::function<void(CTran&)>& change, DWORD flags = 0)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        change(tran);
        ASSERT_TRUE(tran.Commit(flags)) << winx::Utf16ToUtf8(CBaseLastError::GetErrorText().GetString());
    }

    // A new item in a list, committed as a local change (or, with flag 0x1,
    // as if sync had written it).
    UINT Create(UINT type, AttrDict list, DWORD flags = 0, const std::function<void(CTran&, CItem&)>& more = {})
    {
        UINT uid = 0;
        // Known to the service: it has a GUID.
        GUID guid;
        EXPECT_EQ(CoCreateGuid(&guid), S_OK);
        Commit(
            [&](CTran& tran) {
                CItem* item = tran.CreateItem(guid, type);
                ASSERT_NE(item, nullptr);
                uid = item->GetUid();
                ASSERT_TRUE(item->AddTextAttr(0, u"item"));
                ASSERT_TRUE(tran.AddLink(item, Aid(list), 0xA0, Aid(list)));
                if (more)
                    more(tran, *item);
            },
            flags);
        return uid;
    }

    CQBBase m_base;
};

TEST_F(ChangeStateTest, OnlyChangesThatSyncSendsCount)
{
    EXPECT_FALSE(m_base.HasLocalChangesToSync());
    const UINT note = Create(kNote, AttrDict::ACTIVE_NOTES, 0x1);
    EXPECT_FALSE(m_base.HasUnsyncedChanges(note));
    EXPECT_FALSE(m_base.IsNoteModified(note));

    // A local-only attribute is never a change to send.
    Commit([&](CTran& tran) { m_base.SetItemFlagsValue(tran.GetItem(note), Aid(AttrDict::LOCAL_FLAGS), 0x100); });
    EXPECT_FALSE(m_base.HasUnsyncedChanges(note));
    EXPECT_FALSE(m_base.HasLocalChangesToSync());

    Commit([&](CTran& tran) { tran.GetItem(note)->SetTextAttr(Aid(AttrDict::CONTENT), u"<qb-note/>", 1); });
    EXPECT_TRUE(m_base.HasUnsyncedChanges(note));
    EXPECT_TRUE(m_base.IsNoteModified(note));
    EXPECT_TRUE(m_base.HasLocalChangesToSync());
}

TEST_F(ChangeStateTest, ResourcesOfSharedNotesAreSentAnotherWay)
{
    UINT resource = 0;
    Create(kNote, AttrDict::SHARED_NOTES, 0x1, [&](CTran& tran, CItem& note) {
        CItem* item = tran.CreateItem(GUID_NULL, kResource);
        ASSERT_NE(item, nullptr);
        resource = item->GetUid();
        ASSERT_TRUE(tran.AddLink(&note, Aid(AttrDict::RESOURCE), 0x50, resource));
    });
    Commit([&](CTran& tran) { SetItemDateAttr(tran.GetItem(resource), Aid(AttrDict::DATE_UPDATED), 738000.0); });
    EXPECT_TRUE(m_base.HasUnsyncedChanges(resource));
    EXPECT_FALSE(m_base.HasLocalChangesToSync());

    const UINT loose = Create(kResource, AttrDict::RESOURCES, 0x1);
    Commit([&](CTran& tran) { SetItemDateAttr(tran.GetItem(loose), Aid(AttrDict::DATE_UPDATED), 738000.0); });
    EXPECT_TRUE(m_base.HasLocalChangesToSync());
}

TEST_F(ChangeStateTest, ADeletedTagWaitsUntilSyncReportedIt)
{
    const UINT tag = Create(kTag, AttrDict::CATEGORIES, 0x1);
    EXPECT_FALSE(m_base.HasLocalChangesToSync());
    Commit([&](CTran& tran) { ASSERT_TRUE(tran.KillItemByUid(tag)); });
    EXPECT_TRUE(m_base.HasLocalChangesToSync());
    EXPECT_TRUE(m_base.ClearExpungedItems());
    EXPECT_FALSE(m_base.HasLocalChangesToSync());
}

TEST_F(ChangeStateTest, ResettingUsnsLeavesNoChangeBehind)
{
    const UINT first = Create(kNote, AttrDict::ACTIVE_NOTES, 0x1);
    const UINT second = Create(kNote, AttrDict::ACTIVE_NOTES, 0x1);
    Commit([&](CTran& tran) {
        SetItemUIntAttr(tran.GetItem(first), Aid(AttrDict::USN), 41);
        SetItemUIntAttr(tran.GetItem(second), Aid(AttrDict::USN), 42);
    });
    EXPECT_TRUE(m_base.ResetUsns());
    notedbtest::CRawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT hex(data), csn FROM attrs WHERE aid = " + std::to_string(Aid(AttrDict::USN))),
              "00000000|0\n00000000|0");
}

TEST_F(ChangeStateTest, HasOrHadAttrSeesChangesAndRemovalsOfTheTransaction)
{
    const UINT note = Create(kNote, AttrDict::ACTIVE_NOTES, 0x1, [&](CTran&, CItem& item) {
        SetItemUIntAttr(&item, Aid(AttrDict::ITEM_STYLE), 1);
        SetItemUIntAttr(&item, Aid(AttrDict::ITEM_COLOR), 1);
    });
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* item = tran.GetItem(note);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(m_base.HasOrHadAttr(item, Aid(AttrDict::ITEM_STYLE)));
    item->RemoveAttr(Aid(AttrDict::ITEM_STYLE), atUInt);
    SetItemUIntAttr(item, Aid(AttrDict::ITEM_COLOR), 2);
    EXPECT_TRUE(m_base.HasOrHadAttr(item, Aid(AttrDict::ITEM_STYLE)));
    EXPECT_TRUE(m_base.HasOrHadAttr(item, Aid(AttrDict::ITEM_COLOR)));
    EXPECT_FALSE(m_base.HasOrHadAttr(item, Aid(AttrDict::AUTHOR)));

    UINT length = 0;
    CAttr* content = item->SetTextAttr(Aid(AttrDict::CONTENT), u"h\u00e9", 1);
    EXPECT_TRUE(CQBBase::GetContentLength(content, length));
    EXPECT_EQ(length, 3u);
}

}  // namespace
