// The stored sync-state record: its 144 bytes against a golden record, a
// short record, and where each container's record lives in the database.

#include "qbclient/api/values/SyncState.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qbsync::CSyncState;

// Every field and set-flag of the record given a value (the rate value in
// the middle left unset), as the stored files hold it.
constexpr const char* kGoldenRecord =
    "000000000000000000a8da769b0100000068e5cf8b010000e110000000000000"
    "15cd5b07000000006021d9769b0100004d00000000000000c09ad7769b010000"
    "fbffffff0300000001000000000000000000000000000000a0bb0d0000000000"
    "983a00000000000060ea00000000000001000100000000000900000000000000"
    "01010101010101010100000000000000";

CSyncState GoldenState()
{
    CSyncState state;
    state.currentTime = 1767225600000;
    state.fullSyncBefore = 1700000000000;
    state.updateCount = 4321;
    state.__set_uploaded(123456789);
    state.__set_userLastUpdated(1767225500000);
    state.__set_userMaxMessageEventId(77);
    state.__set_businessSummaryUpdated(1767225400000);
    state.__set_communicationEngineUpdateId(-5);
    state.__set_currentDevicesUsed(3);
    state.__set_showChoiceScreen(true);
    quillbox::orbis::ClientSyncRateConfig rates;
    rates.__set_syncStateIntervalMillis(900000);
    rates.updateNoteWhenIdleForMillis = 15000;  // a value whose flag is clear stays as it is
    rates.__set_updateNoteDuringEditIntervalMillis(60000);
    state.__set_clientSyncRateConfig(rates);
    state.__set_businessUsersUpdateCount(9);
    return state;
}

std::string Hex(const BYTE* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

std::vector<BYTE> FromHex(const std::string& text)
{
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(SyncStateRecordTest, TheRecordMatchesTheGoldenBytesAndReadsBackWhole)
{
    const auto record = qbsync::EncodeSyncStateRecord(GoldenState());
    EXPECT_EQ(Hex(record.data(), record.size()), kGoldenRecord);

    // The reserved words hold something meaningless in older records.
    std::vector<BYTE> stored = FromHex(kGoldenRecord);
    stored[0] = 0xAB;
    stored[81] = 0xCD;
    quillbox::orbis::SyncState state;
    qbsync::DecodeSyncStateRecord(stored.data(), stored.size(), state);
    EXPECT_TRUE(state == GoldenState());
    EXPECT_EQ(state.__isset.uploaded, true);
    EXPECT_EQ(state.clientSyncRateConfig.__isset.updateNoteWhenIdleForMillis, false);
    EXPECT_EQ(state.clientSyncRateConfig.updateNoteWhenIdleForMillis, 15000);
}

TEST(SyncStateRecordTest, AShortRecordFillsOnlyTheFieldsItCovers)
{
    const std::vector<BYTE> stored = FromHex(kGoldenRecord);
    quillbox::orbis::SyncState state;
    state.__set_businessUsersUpdateCount(99);  // cleared first
    qbsync::DecodeSyncStateRecord(stored.data(), 100, state);
    EXPECT_EQ(state.currentTime, 1767225600000);
    EXPECT_EQ(state.updateCount, 4321);
    EXPECT_EQ(state.userMaxMessageEventId, 77);
    EXPECT_EQ(state.currentDevicesUsed, 3);
    EXPECT_TRUE(state.showChoiceScreen);
    EXPECT_EQ(state.clientSyncRateConfig.syncStateIntervalMillis, 900000);
    // 104-111 and everything after end beyond the 100 bytes.
    EXPECT_EQ(state.clientSyncRateConfig.updateNoteDuringEditIntervalMillis, 0);
    EXPECT_EQ(state.businessUsersUpdateCount, 0);
    EXPECT_FALSE(state.__isset.uploaded);
    EXPECT_FALSE(state.__isset.clientSyncRateConfig);
    EXPECT_FALSE(state.clientSyncRateConfig.__isset.syncStateIntervalMillis);
}

class SyncStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE)); }
    void TearDown() override { m_base.Close(); }

    UINT Aid(AttrDict number) const { return m_base.Aid(number); }

    UINT Store(AttrDict list, UINT business = 0)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.CreateItem(GUID_NULL, 3);
        EXPECT_TRUE(item->AddTextAttr(0, u"container"));
        if (list != AttrDict::ATTRIBUTES) {
            EXPECT_NE(tran.AddLink(item, Aid(list), 0xA0, Aid(list)), nullptr);
        }
        if (business != 0) {
            EXPECT_TRUE(SetItemUIntAttr(item, Aid(AttrDict::BUSINESS_ID), business));
        }
        const UINT uid = item->GetUid();
        EXPECT_TRUE(tran.Commit());
        return uid;
    }

    std::string StoredRecord(UINT item, AttrDict attribute)
    {
        CBuffer bytes;
        if (!m_base.GetBlob(item, Aid(attribute), bytes))
            return "none";
        return Hex(bytes.GetData(), bytes.GetSize());
    }

    CQBBase m_base;
};

TEST_F(SyncStateTest, EachContainerKeepsItsOwnRecord)
{
    CSyncState state;
    EXPECT_FALSE(qbsync::LoadSyncState(&m_base, state, qbsync::kAccountSyncState));  // no record yet

    const CSyncState golden = GoldenState();
    CSyncState business = golden;
    business.updateCount = 12;
    const UINT linked = Store(AttrDict::LINKED_NOTEBOOKS);
    const UINT workspace = Store(AttrDict::WORKSPACES);
    const UINT groupspace = Store(AttrDict::GROUPSPACES);
    const UINT loose = Store(AttrDict::ATTRIBUTES);
    ASSERT_TRUE(qbsync::SaveSyncState(&m_base, golden, qbsync::kAccountSyncState));
    ASSERT_TRUE(qbsync::SaveSyncState(&m_base, business, qbsync::kBusinessSyncState));
    for (UINT item : {linked, workspace, groupspace, loose})
        ASSERT_TRUE(qbsync::SaveSyncState(&m_base, business, item));

    EXPECT_EQ(StoredRecord(m_base.GetBaseItemUid(), AttrDict::SYNC_STATE), kGoldenRecord);
    EXPECT_EQ(StoredRecord(loose, AttrDict::SYNC_STATE), "none");  // in no container list
    ASSERT_TRUE(qbsync::LoadSyncState(&m_base, state, qbsync::kAccountSyncState));
    EXPECT_TRUE(state == golden);
    ASSERT_TRUE(qbsync::LoadSyncState(&m_base, state, qbsync::kBusinessSyncState));
    EXPECT_EQ(state.updateCount, 12);
    for (UINT item : {linked, workspace, groupspace}) {
        ASSERT_TRUE(qbsync::LoadSyncState(&m_base, state, item));
        EXPECT_EQ(state.updateCount, 12);
    }
    ASSERT_TRUE(qbsync::LoadSyncState(&m_base, state, loose));
    EXPECT_EQ(state.updateCount, 0);

    m_base.Close();
    EXPECT_FALSE(qbsync::LoadSyncState(&m_base, state, qbsync::kAccountSyncState));
    EXPECT_FALSE(qbsync::SaveSyncState(&m_base, golden, qbsync::kAccountSyncState));
}

TEST_F(SyncStateTest, SavingToBusinessContainersNeedsTheirTablesAndABusiness)
{
    const CSyncState state = GoldenState();
    const UINT ours = Store(AttrDict::LINKED_NOTEBOOKS, 41);
    const UINT other = Store(AttrDict::LINKED_NOTEBOOKS, 52);

    // Without the attribute tables the queries fail: nothing changes.
    EXPECT_TRUE(state.SaveToNotebooks(m_base));
    EXPECT_TRUE(state.SaveToWorkspaces(m_base));
    EXPECT_EQ(StoredRecord(ours, AttrDict::SYNC_STATE), "none");

    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        raw.Exec("CREATE TABLE IF NOT EXISTS notebook_attr (uid INTEGER PRIMARY KEY, is_linked INTEGER, "
                 "business_id INTEGER)");
        raw.Exec("INSERT OR REPLACE INTO notebook_attr (uid, is_linked, business_id) VALUES (" +
                 std::to_string(ours) + ", 1, 41), (" + std::to_string(other) + ", 1, 52)");
    }
    // An account without a business writes nothing.
    EXPECT_TRUE(state.SaveToNotebooks(m_base));
    EXPECT_EQ(StoredRecord(ours, AttrDict::SYNC_STATE), "none");

    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 41));
    EXPECT_TRUE(state.SaveToNotebooks(m_base));
    EXPECT_EQ(StoredRecord(ours, AttrDict::SYNC_STATE), kGoldenRecord);
    EXPECT_EQ(StoredRecord(other, AttrDict::SYNC_STATE), "none");

    CSyncState listed = state;
    listed.updateCount = 7;
    EXPECT_TRUE(listed.SaveToNotebooks(m_base, {other}));
    CSyncState loaded;
    ASSERT_TRUE(qbsync::LoadSyncState(&m_base, loaded, other));
    EXPECT_EQ(loaded.updateCount, 7);
}

}  // namespace
