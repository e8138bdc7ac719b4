#pragma once
// A member of a business (id 7, shard "b1") with the stand-in's business
// sync model: helpers that fill the business on the service, make business
// items here and run the business phase or a whole run.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/run/SyncBusinessTask.h"

namespace businesssynctest {

inline constexpr int32_t kBusinessId = 7;

class CBusinessSyncTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        coralink::testing::StandInUser alice;
        alice.id = accountsynctest::kUserId;
        alice.username = "alice";
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        alice.businessId = kBusinessId;
        alice.businessShardId = "b1";
        alice.businessAuthToken = standin_test::kBusinessToken;
        service.AddUser(alice);
        service.AddBusinessModel(kBusinessId);
        const UINT base = m_base.GetBaseItemUid();
        ASSERT_TRUE(m_base.SetUInt(base, Aid(AttrDict::BUSINESS_ID), kBusinessId));
        ASSERT_TRUE(m_base.SetText(base, Aid(AttrDict::BUSINESS_SHARDID), u"b1"));
        ASSERT_TRUE(m_base.SetUInt(base, Aid(AttrDict::SYNC_USERID), accountsynctest::kUserId));
        qbsync::SyncContext().m_businessAuthenticated = true;
    }
    void TearDown() override
    {
        qbsync::SyncContext().m_businessAuthenticated = false;
        CAccountSyncTest::TearDown();
    }

    static int32_t Business() { return coralink::testing::CStandInService::BusinessAccount(kBusinessId); }

    // The business phase alone, waited for.
    CRefCountPtr<qbsync::CSyncBusinessTask> RunBusinessPhase()
    {
        CRefCountPtr<qbsync::CSyncBusinessTask> task(new qbsync::CSyncBusinessTask(&m_base, nullptr));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task;
    }

    // A business notebook made here: no GUID of its own yet.
    UINT LocalBusinessNotebook(const char16_t* name)
    {
        return Create([&](CTran& tran) { return m_base.CreateBusinessNotebookItem(tran, name); });
    }
    // A business workspace made here, with its backing notebook.
    UINT LocalBusinessWorkspace(const char16_t* name, UINT backingNotebook)
    {
        return Create([&](CTran& tran) { return m_base.CreateWorkspaceItem(tran, name); },
                      [&](CTran& tran, CItem& workspace) {
                          ASSERT_TRUE(SetItemUIntAttr(&workspace, Aid(AttrDict::WORKSPACE_BUSINESSID), kBusinessId));
                          ASSERT_TRUE(tran.SetLinks(&workspace, Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), 0x10,
                                                    &backingNotebook, 1));
                      });
    }

    std::string NameOfService(const std::string& guid)
    {
        for (const auto& notebook : service.NotebooksOf(Business())) {
            if (notebook.guid == guid)
                return notebook.name;
        }
        return {};
    }
    std::string SharedGuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetGuid(uid, Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), guid);
        return guid == GUID_NULL ? std::string() : GuidToStdString(guid);
    }
    std::string GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return guid == GUID_NULL ? std::string() : GuidToStdString(guid);
    }
};

}  // namespace businesssynctest
