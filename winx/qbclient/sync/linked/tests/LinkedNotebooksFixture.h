#pragma once
// Alice (user 1, shard s1) with the notebooks other users share with her:
// bob (user 2, shard s2) shares "Recipes" through a share key and publishes
// "Garden"; the linked notebooks phase runs against the stand-in service
// and alice's real note database.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/linked/SyncLinkedNotebooksTask.h"

#include <string>

namespace linkedtest {

inline constexpr int32_t kBobId = 2;
inline constexpr const char* kBobToken = "bob-token";
// The share the fixed token provider authenticates to.
inline constexpr const char* kShareKey = standin_test::kShareKey;
inline constexpr const char* kSharedToken = standin_test::kSharedToken;

class CLinkedNotebooksTest : public accountsynctest::CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        coralink::testing::StandInUser bob;
        bob.id = kBobId;
        bob.username = "bob";
        bob.shardId = "s2";
        bob.authToken = kBobToken;
        service.AddUser(bob);
        quillbox::orbis::Notebook recipes;
        recipes.__set_name("Recipes");
        recipesGuid = service.PutNotebook(kBobId, recipes);
        service.AddSharedNotebook({kShareKey, "s2", kSharedToken, 77, kBobId, recipesGuid});
    }

    // A note of bob's in one of his notebooks; its GUID.
    std::string BobNote(const std::string& notebookGuid, const std::string& title, const std::string& guid = {})
    {
        quillbox::orbis::Note note;
        note.__set_title(title);
        note.__set_notebookGuid(notebookGuid);
        if (!guid.empty())
            note.__set_guid(guid);
        note.__set_created(1700000000000);
        note.__set_updated(1700000000000);
        return service.PutNote(kBobId, note, "<en-note>" + title + "</en-note>");
    }

    // Alice's linked notebook of a share (or, with `uri`, of a published
    // notebook) as the account download stores it.
    UINT LinkedNotebook(const char16_t* name, const char16_t* owner, const char* guid, const char16_t* shareKey,
                        const char16_t* uri = nullptr, UINT flags = 0)
    {
        const GUID id = ParseGuid(std::string(guid));
        return Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, name, &id); },
                      [&](CTran&, CItem& item) {
                          item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), owner);
                          item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), u"s2");
                          if (shareKey)
                              item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID), shareKey);
                          if (uri)
                              item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_URI), uri);
                          if (flags)
                              item.SetUIntAttr(Aid(AttrDict::FLAGS), flags);
                      });
    }

    CRefCountPtr<qbsync::CSyncLinkedNotebooksTask> RunPhase(DWORD flags = 0)
    {
        CRefCountPtr<qbsync::CSyncLinkedNotebooksTask> task(new qbsync::CSyncLinkedNotebooksTask(&m_base, nullptr));
        task->m_flags = flags;
        qbsync::GetSyncThreadPool()->Submit(task.Get(), 0, 0);
        EXPECT_EQ(WaitForSingleObject(task->GetDoneEvent(), 60000), WAIT_OBJECT_0);
        return task;
    }

    UINT ItemUInt(UINT uid, AttrDict aid)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        return GetItemUIntAttr(tran.GetItem(uid), Aid(aid));
    }
    CString ItemText(UINT uid, AttrDict aid)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        return GetItemTextAttr(tran.GetItem(uid), Aid(aid));
    }
    bool Exists(UINT uid)
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        return tran.GetItem(uid) != nullptr;
    }
    // Index of the first info line of the sync log holding `text`; -1 when none.
    int LineIndex(const std::string& text)
    {
        const auto lines = syncLog.Lines(qbsync::SYNC_LOG_INFO);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::string recipesGuid;
};

}  // namespace linkedtest
