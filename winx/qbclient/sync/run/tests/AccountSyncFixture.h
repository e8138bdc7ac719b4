#pragma once
// A note database in the test's home and the stand-in service with the
// account, for the sync run and the container download: helpers that fill
// the account's sync model on the service and run whole sync runs.

#include "qbclient/sync/resources/tests/ResourceFixture.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/api/values/SyncState.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/SyncRecvChanges.h"
#include "qbclient/sync/run/SyncClientTask.h"

#include <string>

namespace accountsynctest {

inline constexpr int32_t kUserId = 1;

class CAccountSyncTest : public resourcetest::CResourceTest {
protected:
    void TearDown() override
    {
        qbsync::SyncContext().m_stop = false;
        qbsync::SyncContext().m_stateCallback = nullptr;
        CResourceTest::TearDown();
    }

    quillbox::orbis::Notebook Notebook(const std::string& name, const std::string& stack = {})
    {
        quillbox::orbis::Notebook notebook;
        notebook.__set_name(name);
        if (!stack.empty())
            notebook.__set_stack(stack);
        return notebook;
    }
    quillbox::orbis::Tag Tag(const std::string& name, const std::string& parentGuid = {})
    {
        quillbox::orbis::Tag tag;
        tag.__set_name(name);
        if (!parentGuid.empty())
            tag.__set_parentGuid(parentGuid);
        return tag;
    }
    quillbox::orbis::SavedSearch Search(const std::string& name, const std::string& query)
    {
        quillbox::orbis::SavedSearch search;
        search.__set_name(name);
        search.__set_query(query);
        search.__set_format(1);
        return search;
    }

    // The account's user again with a business on `shardId` (Acme, id 5),
    // whose token the account's own token also opens; with `businessToken`
    // the business has its own token too, and the database knows the
    // business.
    void AddBusinessShard(const std::string& shardId, bool businessToken = true)
    {
        coralink::testing::StandInUser alice;
        alice.id = kUserId;
        alice.username = "alice";
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        alice.businessShardId = shardId;
        if (businessToken) {
            alice.businessId = 5;
            alice.businessName = "Acme";
            alice.businessAuthToken = standin_test::kBusinessToken;
            ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 5));
        }
        service.AddUser(alice);
    }

    // One whole run, waited for.
    CRefCountPtr<qbsync::CSyncClientTask> RunSync(DWORD flags = 0)
    {
        CRefCountPtr<qbsync::CSyncClientTask> task(new qbsync::CSyncClientTask(&m_base, nullptr, flags, nullptr));
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task;
    }

    std::string CachePath() const { return notedbtest::DatabaseFile() + ".changes"; }

    qbsync::CSyncState StoredState()
    {
        qbsync::CSyncState state;
        qbsync::LoadSyncState(&m_base, state, qbsync::kAccountSyncState);
        return state;
    }

    UINT UidOf(const std::string& guid)
    {
        UINT uid = 0;
        m_base.GetItemUid(ParseGuid(guid), uid);
        return uid;
    }

    // Rows of the store's tables through the sqlite3 tool.
    std::string Sql(const std::string& sql) { return storetest::RunSqliteTool(notedbtest::DatabaseFile(), sql); }
};

}  // namespace accountsynctest
