// The user-idle activities: which notes may lose their attachments' data,
// the purge itself, the idle PIN lock and the thread that runs them while a
// database is open.

#include "qbclient/store/idle/UserIdleActivityController.h"

#include "qbclient/store/tests/LifecycleFixture.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/store/bulk/NoteUsage.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using lifecycletest::CLifecycleTest;

class CScriptedIdleHooks final : public IUserIdleHooks {
public:
    CScriptedIdleHooks() { SetUserIdleHooks(this); }
    ~CScriptedIdleHooks() { SetUserIdleHooks(nullptr); }
    DWORD GetIdleSeconds() override { return idleSeconds.load(); }
    bool IsPinLocked() override { return locks > 0; }
    void LockForIdleTime() override { ++locks; }
    UINT GetAutoDownloadLimit() override { return downloadLimit; }

    std::atomic<DWORD> idleSeconds{0};
    int locks = 0;
    UINT downloadLimit = 0;
};

class UserIdleActivityTest : public CLifecycleTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
        CQBBase& base = Base();
        CTran tran(&base);
        {
            CSharedLockGuard hold(base.GetLock());
            CItem* notebook = base.CreateNotebookItem(tran, u"Notes");
            ASSERT_TRUE(notebook);
            for (UINT* note : {&oldNote, &recentNote, &unusedNote}) {
                CItem* item = base.CreateNote(tran, u"note", nullptr, 0);
                UINT error = 0;
                ASSERT_TRUE(item && base.MoveNoteToNotebook(tran, item, notebook->GetUid(), &error));
                *note = item->GetUid();
            }
            const std::string small(10, 's'), large(20, 'l');
            CItem* note = tran.GetItem(oldNote);
            resources.push_back(base.CreateResource(tran, note, u"a.bin", small.data(), 10)->GetUid());
            resources.push_back(base.CreateResource(tran, note, u"b.bin", large.data(), 20)->GetUid());
            resources.push_back(
                base.CreateResource(tran, tran.GetItem(recentNote), u"c.bin", small.data(), 10)->GetUid());
            // Pictures are never purged: these are archives.
            for (const UINT resource : resources)
                ASSERT_TRUE(
                    tran.GetItem(resource)->SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), u"application/zip"));
        }
        ASSERT_TRUE(tran.Commit(0));
        // As if sync had sent them whole: only such notes may lose data.
        notedbtest::CRawDatabase(base.GetDatabasePath().ToUtf8())
            .Exec("UPDATE note_attr SET sync_required = 0, partial_sync = 0");

        CNoteUsage usage(&base);
        ASSERT_TRUE(usage.Open());
        const double now = GetCurrentUtcDate();
        ASSERT_TRUE(usage.Update({{oldNote, now - 30}, {recentNote, now - 1}}));
    }
    bool HasData(UINT resource) { return Base().HasAttr(resource, Base().Aid(AttrDict::RESOURCE_DATA)); }

    CScriptedIdleHooks idle;
    UINT oldNote = 0, recentNote = 0, unusedNote = 0;
    std::vector<UINT> resources;
};

TEST(SubtractSortedUidsTest, KeepsWhatTheOtherListLacksInOrder)
{
    struct Case {
        std::vector<UINT> a, b, left;
        bool any;
    };
    const Case cases[] = {
        {{1, 3, 5, 7}, {3, 7}, {1, 5}, true},
        {{1, 2}, {}, {1, 2}, true},
        {{2, 4}, {1, 2, 3, 4, 5}, {}, false},
        {{5, 0x80000000u, 0xFFFFFFFFu}, {0x80000000u}, {5, 0xFFFFFFFFu}, true},
    };
    for (Case test : cases) {
        EXPECT_EQ(SubtractSortedUids(test.a, test.b), test.any);
        EXPECT_EQ(test.a, test.left);
    }
}

TEST_F(UserIdleActivityTest, NotesUnusedPastTheThresholdAndNeverUsedOnesAreCandidates)
{
    CRefCountPtr<CUserIdleActivityPurgeNoteContent> purge(new CUserIdleActivityPurgeNoteContent);
    std::vector<UINT> notes;
    ASSERT_TRUE(purge->SelectNotes(notes));
    EXPECT_EQ(notes, (std::vector<UINT>{oldNote, unusedNote}));

    // Nobody used anything long enough ago: no candidates at all.
    CNoteUsage(&Base()).Update({{oldNote, GetCurrentUtcDate()}});
    notes.clear();
    EXPECT_FALSE(purge->SelectNotes(notes));
}

TEST_F(UserIdleActivityTest, APurgeDropsTheDataOfCandidatesOnlyAfterEnoughIdleTime)
{
    CRefCountPtr<CUserIdleActivityPurgeNoteContent> purge(new CUserIdleActivityPurgeNoteContent);
    idle.idleSeconds = 599;
    purge->Execute();
    EXPECT_TRUE(HasData(resources[0]));
    EXPECT_TRUE(hooks.events.empty());

    idle.idleSeconds = 600;
    purge->Execute();
    EXPECT_FALSE(HasData(resources[0]));
    EXPECT_FALSE(HasData(resources[1]));
    EXPECT_TRUE(HasData(resources[2])) << "a recently used note keeps its data";
    EXPECT_TRUE(log.Contains("Purged 1 notes, total size=30"));
    EXPECT_EQ(hooks.events, std::vector<std::string>{"sync_set/auto clear_cache/auto_clear_data/30"});
    double oldest = 0;
    ASSERT_TRUE(CNoteUsage(&Base()).GetOldestNoteDate(oldest));
    EXPECT_GT(oldest, GetCurrentUtcDate() - 2) << "the purged note's usage row went";

    // Nothing left to purge: the pass still reports itself.
    log.Clear();
    CNoteUsage(&Base()).Update({{unusedNote, GetCurrentUtcDate() - 40}});
    purge->Execute();
    EXPECT_TRUE(log.Contains("Purged 0 notes, total size="));
    EXPECT_EQ(hooks.events.back(), "sync_set/auto clear_cache/auto_clear_data/0");

    Global::Instance().PurgeNoteResourceThresholdDays.Set(0);
    log.Clear();
    purge->Execute();
    EXPECT_FALSE(log.Contains("Purged"));
    Global::Instance().PurgeNoteResourceThresholdDays.Set(7);
}

TEST_F(UserIdleActivityTest, AFullSyncNotebookLosesOnlyResourcesAtLeastAsLargeAsTheDownloadLimit)
{
    {
        CQBBase& base = Base();
        CTran tran(&base);
        {
            CSharedLockGuard hold(base.GetLock());
            const UINT notebook = base.GetNoteNotebookInTran(tran, oldNote);
            ASSERT_TRUE(tran.GetItem(notebook)->SetUIntAttr(base.Aid(AttrDict::NOTEBOOK_FULLSYNC), 1));
        }
        ASSERT_TRUE(tran.Commit(0));
    }
    // The sizes the service reported: one small, one of 2 MB.
    notedbtest::CRawDatabase(Base().GetDatabasePath().ToUtf8())
        .Exec("UPDATE resource_attr SET size = 2097152 WHERE uid = " + std::to_string(resources[1]));
    idle.idleSeconds = 600;
    CRefCountPtr<CUserIdleActivityPurgeNoteContent> purge(new CUserIdleActivityPurgeNoteContent);

    // 4096 MB must not wrap around to no limit at all.
    idle.downloadLimit = 4096;
    purge->Execute();
    EXPECT_TRUE(HasData(resources[0]));
    EXPECT_TRUE(HasData(resources[1]));

    idle.downloadLimit = 1;
    purge->Execute();
    EXPECT_TRUE(HasData(resources[0]));
    EXPECT_FALSE(HasData(resources[1]));
    EXPECT_EQ(hooks.events.back(), "sync_set/auto clear_cache/auto_clear_data/2097152");
}

TEST_F(UserIdleActivityTest, TheIdleLockComesOnceAfterTheDelayWhenAskedFor)
{
    Global& options = Global::Instance();
    CRefCountPtr<CUserIdleActivityPINLock> lock(new CUserIdleActivityPINLock);
    idle.idleSeconds = 1000;
    lock->Execute();
    EXPECT_EQ(idle.locks, 0) << "the default keeps the lock off";

    options.DisablePINLock.Set(0);
    options.LockWhenOnIdle.Set(1);
    options.LockDelayPeriod.Set(300);
    idle.idleSeconds = 299;
    lock->Execute();
    EXPECT_EQ(idle.locks, 0);
    idle.idleSeconds = 300;
    lock->Execute();
    lock->Execute();
    EXPECT_EQ(idle.locks, 1) << "a locked program is left alone";
    options.DisablePINLock.Set(1);
    options.LockWhenOnIdle.Set(0);
}

class CCountingActivity final : public CUserIdleActivity {
public:
    explicit CCountingActivity(std::atomic<int>& runs) : m_runs(runs) {}
    void Execute() override { ++m_runs; }

private:
    std::atomic<int>& m_runs;
};

TEST_F(UserIdleActivityTest, TheThreadRunsWhileTheDatabaseIsOpenAndOnlyForAnIdleUser)
{
    CUserIdleActivityController& controllerOfIdle = *CUserIdleActivityController::Instance();
    CUserIdleActivityThread& thread = controllerOfIdle.GetThread();
    std::atomic<int> runs{0};
    thread.AddActivity(new CCountingActivity(runs));
    EXPECT_FALSE(thread.IsRunning()) << "made after the database opened";

    idle.idleSeconds = 4;
    ASSERT_TRUE(controller.OpenDatabase(u"user1", 0));
    EXPECT_TRUE(thread.IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runs.load(), 0) << "4 idle seconds run nothing";

    idle.idleSeconds = 5;
    EXPECT_TRUE(thread.Start()) << "reuses the running thread and wakes it";
    for (int i = 0; i < 500 && runs.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(runs.load(), 1);

    ASSERT_TRUE(controller.CloseBase());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Stop());
}

}  // namespace
