// The co-editing resource upload against the stand-in: the service's GUID
// stored and FLAGS cleared after addResourceToNote on the account's shard,
// duplicate requests collapsed, nothing sent for known or deleted
// resources, nothing stored for an answer of another hash, the idle rule
// on the replaceable clock, and requests while the database is closed.

#include "qbclient/sync/coediting/RteController.h"

#include "qbclient/sync/ondemand/tests/OnDemandFixture.h"

#include "testing/Waits.h"

#include <gtest/gtest.h>

namespace {

using coralink::testing::WaitUntil;

class RteControllerTest : public ondemandtest::COnDemandTest {
protected:
    void SetUp() override
    {
        COnDemandTest::SetUp();
        controller = CRteController::Instance();
        note = StoredNote(0, {});
    }
    void TearDown() override
    {
        service.SetRequestDelay(0);
        service.SetAddedResourceHashAltered(false);
        controller->OnBaseClosing();
        COnDemandTest::TearDown();
    }

    // A resource the editor just added: no GUID yet, FLAGS 1, committed
    // with the editors' flags.
    UINT AddedResource(const std::string& body)
    {
        UINT uid = 0;
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = m_base.CreateResourceForNote(tran, note, u"", body.data(), static_cast<UINT>(body.size()));
        EXPECT_NE(item, nullptr);
        if (!item)
            return 0;
        item->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png");
        item->SetUIntAttr(Aid(AttrDict::FLAGS), 1);
        uid = item->GetUid();
        EXPECT_TRUE(tran.Commit(7));
        return uid;
    }
    GUID GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return guid;
    }
    UINT FlagsOf(UINT uid)
    {
        UINT flags = 0;
        m_base.GetUIntAttr(uid, Aid(AttrDict::FLAGS), flags);
        return flags;
    }
    bool Idle() { return controller->GetThread().GetQueuedCount() == 0; }

    CRteController* controller = nullptr;
    UINT note = 0;
};

TEST_F(RteControllerTest, AnUploadStoresTheServicesGuidAndClearsFlags)
{
    const UINT resource = AddedResource("a picture's bytes");
    controller->RequestResourceToUploadInfo(note, resource);
    ASSERT_TRUE(WaitUntil([&] { return GuidOf(resource) != GUID_NULL; }));
    ASSERT_TRUE(WaitUntil([&] { return FlagsOf(resource) == 0; }));

    const auto calls = service.CallsOf("addResourceToNote");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].shardId, "s1");
    const auto added = service.AddedResources();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(GuidOf(resource), ParseGuid(added[0].guid));
    EXPECT_EQ(added[0].noteGuid, NoteGuid(0));
    EXPECT_FALSE(added[0].__isset.active) << "the active flag is not sent";
}

TEST_F(RteControllerTest, AResourceOfABusinessNoteGoesToTheBusinessShard)
{
    coralink::testing::StandInUser alice;
    alice.id = 1;
    alice.username = "alice";
    alice.shardId = "s1";
    alice.authToken = standin_test::kAccountToken;
    alice.businessId = 7;
    alice.businessName = "Acme";
    alice.businessShardId = "b1";
    alice.businessAuthToken = standin_test::kBusinessToken;
    service.AddUser(alice);
    Commit([&](CTran& tran) { tran.GetItem(m_base.GetBaseItemUid())->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), 7); });
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Team"); },
                                 [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), 7); });
    note = Create([&](CTran& t) { return m_base.CreateNote(t, u"team note", nullptr, 2); },
                  [&](CTran& t, CItem& item) { t.AddLink(&item, Aid(AttrDict::NOTEBOOK), 0x90, notebook, true); });
    ASSERT_TRUE(m_base.IsBusinessNote(note));

    const UINT resource = AddedResource("team picture");
    controller->RequestResourceToUploadInfo(note, resource);
    ASSERT_TRUE(WaitUntil([&] { return GuidOf(resource) != GUID_NULL; }));
    const auto calls = service.CallsOf("addResourceToNote");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].shardId, "b1");
    EXPECT_EQ(calls[0].token, standin_test::kBusinessToken);
}

TEST_F(RteControllerTest, AResourceOfALinkedNotebookGoesToThatNotebooksShard)
{
    service.AddSharedNotebook({standin_test::kShareKey, "s2", standin_test::kSharedToken, 42});
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Recipes"); },
                                 [&](CTran&, CItem& item) {
                                     item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), u"s2");
                                     item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), u"bob");
                                 });
    note = Create([&](CTran& t) { return m_base.CreateNote(t, u"recipe", nullptr, 2); },
                  [&](CTran& t, CItem& item) { t.AddLink(&item, Aid(AttrDict::NOTEBOOK), 0x90, notebook, true); });
    ASSERT_FALSE(m_base.IsBusinessNote(note));

    const UINT resource = AddedResource("a recipe's picture");
    controller->RequestResourceToUploadInfo(note, resource);
    ASSERT_TRUE(WaitUntil([&] { return GuidOf(resource) != GUID_NULL; }));
    const auto calls = service.CallsOf("addResourceToNote");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].shardId, "s2");
    EXPECT_EQ(calls[0].token, standin_test::kSharedToken);
}

TEST_F(RteControllerTest, RequestsForAResourceStillQueuedAreCollapsed)
{
    const UINT first = AddedResource("first");
    const UINT second = AddedResource("second");
    service.SetRequestDelay(300);
    controller->RequestResourceToUploadInfo(note, first);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));  // the worker has taken it
    controller->RequestResourceToUploadInfo(note, second);
    controller->RequestResourceToUploadInfo(note + 1000, second);  // another note, same resource
    EXPECT_EQ(controller->GetThread().GetQueuedCount(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return GuidOf(second) != GUID_NULL; }));
    EXPECT_EQ(service.CallsOf("addResourceToNote").size(), 2u);
}

TEST_F(RteControllerTest, KnownOrDeletedResourcesAndAnswersOfAnotherHashStoreNothing)
{
    StoredNote(1, {{"image/png", "known"}});
    const UINT deleted = AddedResource("deleted");
    ChangeAsSyncState(deleted, [&](CItem& item) { item.SetUIntAttr(Aid(AttrDict::RESOURCE_IS_DELETED), 1); });
    controller->RequestResourceToUploadInfo(note, UidOf(ResourceGuid(1, 0)));
    controller->RequestResourceToUploadInfo(note, deleted);

    const UINT mismatched = AddedResource("mismatched");
    service.SetAddedResourceHashAltered(true);
    controller->RequestResourceToUploadInfo(note, mismatched);
    ASSERT_TRUE(WaitUntil([&] { return service.CallsOf("addResourceToNote").size() == 1u && Idle(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(service.CallsOf("addResourceToNote").size(), 1u) << "only the mismatched one is sent";
    EXPECT_EQ(GuidOf(mismatched), GUID_NULL);
    EXPECT_EQ(FlagsOf(mismatched), 1u);
}

TEST_F(RteControllerTest, TheWorkerEndsFiveSecondsAfterItFirstFoundNoWork)
{
    ondemandtest::CTestTicks clock;
    winx::CClockOverride useClock(clock);
    const UINT first = AddedResource("first");
    controller->RequestResourceToUploadInfo(note, first);
    ASSERT_TRUE(WaitUntil([&] { return syncLog.AnyLineContains("CRteControllerThread::Run: keeping idle worker thread"); }));
    clock.Advance(5001);
    ASSERT_TRUE(WaitUntil([&] { return !controller->GetThread().IsRunning(); }));
    EXPECT_TRUE(GuidOf(first) != GUID_NULL);

    // The moment stays: a new worker leaves at its first empty check.
    const UINT second = AddedResource("second");
    controller->RequestResourceToUploadInfo(note, second);
    ASSERT_TRUE(WaitUntil([&] { return GuidOf(second) != GUID_NULL && !controller->GetThread().IsRunning(); }));
    const auto lines = syncLog.Lines(qbsync::SYNC_LOG_DEBUG);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("exiting idle worker thread") != std::string::npos; }),
              2);
}

TEST_F(RteControllerTest, ARequestWhileTheDatabaseIsClosedIsOnlyLogged)
{
    const UINT resource = AddedResource("bytes");
    CBaseController::Instance()->SetDatabase(nullptr);
    controller->RequestResourceToUploadInfo(note, resource);
    EXPECT_FALSE(controller->GetThread().IsRunning());
    EXPECT_EQ(controller->GetThread().GetQueuedCount(), 0u);
    CBaseController::Instance()->SetDatabase(&m_base);
}

}  // namespace
