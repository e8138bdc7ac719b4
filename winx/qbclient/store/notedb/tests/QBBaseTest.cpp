#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "testing/InChildProcess.h"

#include "platform/Unicode.h"

#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using notedbtest::DatabaseFile;
using notedbtest::DatabasePath;

// Writes down every notification, and does what a test asks of it.
class CRecorder : public CQBBase::ICallback {
public:
    explicit CRecorder(std::vector<std::string>& log, const char* name = "") : m_log(log), m_name(name) {}

    void OnBaseUpgrade(CTran*, bool* deny) override
    {
        Note("upgrade");
        *deny = m_denyUpgrade;
    }
    void OnBaseOpening(CQBBase*, bool* deny) override
    {
        Note("opening");
        *deny = m_denyOpen;
    }
    void OnBaseOpened(CQBBase*) override { Note("opened"); }
    void OnBaseClosing(CQBBase*) override
    {
        Note("closing");
        if (m_onClosing)
            m_onClosing();
    }
    void OnBaseTranCommitted(CTran*, DWORD) override
    {
        if (m_onCommitted)
            m_onCommitted();
    }
    void OnBaseEvent(const char16_t* name, const char16_t* detail) override
    {
        Note("event " + winx::Utf16ToUtf8(name) + (detail && *detail ? " " + winx::Utf16ToUtf8(detail) : ""));
        if (m_onEvent)
            m_onEvent();
    }

    bool m_denyUpgrade = false;
    bool m_denyOpen = false;
    std::function<void()> m_onClosing;
    std::function<void()> m_onEvent;
    std::function<void()> m_onCommitted;

private:
    void Note(const std::string& what) { m_log.push_back(m_name.empty() ? what : m_name + ":" + what); }

    std::vector<std::string>& m_log;
    std::string m_name;
};

class QBBaseTest : public ::testing::Test {
protected:
    void TearDown() override { m_base.Close(); }

    // Opens a new database, lets `change` work on it, and closes it again.
    void PrepareDatabase(const std::function<void(CQBBase&)>& change = {})
    {
        CQBBase base;
        ASSERT_TRUE(base.Open(DatabasePath(), QBBASE_OPEN_CREATE)) << winx::Utf16ToUtf8(CBaseLastError::GetErrorText().GetString());
        if (change)
            change(base);
        ASSERT_TRUE(base.Close());
    }

    UINT Version() { return m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::VERSION)); }

    CQBBase m_base;
    std::vector<std::string> m_log;
};

TEST_F(QBBaseTest, ANewDatabaseHoldsOneDictionaryItemPerEntryInStoredOrder)
{
    CRecorder recorder(m_log);
    m_base.AddCallback(&recorder);
    ASSERT_TRUE(m_base.Open(DatabasePath(), QBBASE_OPEN_CREATE));
    EXPECT_EQ(m_base.GetCommitCounter(), 1u);

    const UINT attributes = m_base.Aid(AttrDict::ATTRIBUTES);
    UINT previous = 0;
    for (const AttrDictionaryEntry& entry : GetAttrDictionary()) {
        const UINT uid = m_base.Aid(entry.number);
        ASSERT_GT(uid, previous) << winx::Utf16ToUtf8(entry.name);
        previous = uid;
        EXPECT_EQ(m_base.GetItemNameString(uid, false), CString(entry.name));
        EXPECT_TRUE(m_base.IsInList(uid, attributes)) << winx::Utf16ToUtf8(entry.name);
        GUID guid;
        ASSERT_TRUE(m_base.GetItemGuid(uid, guid));
        EXPECT_EQ(guid, entry.guid);
    }
    EXPECT_EQ(m_base.GetDictionaryUids()[221], 0u);
    EXPECT_EQ(m_base.GetForwardLinkCount(attributes, attributes), 500u);
    notedbtest::CRawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT COUNT(*) FROM items WHERE type = 0"), "500");

    EXPECT_EQ(Version(), 2u);
    EXPECT_EQ(m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::SYNC_PERIOD)), 5u);
    GUID databaseGuid;
    EXPECT_TRUE(m_base.GetGuid(m_base.GetBaseItemUid(), 0, databaseGuid));
    EXPECT_NE(databaseGuid, GUID_NULL);
    // Nothing the open writes counts as a change to send.
    EXPECT_EQ(raw.Rows("SELECT COUNT(*) FROM attrs WHERE csn > 0"), "0");
    // Every attribute table is built, in table order.
    std::vector<std::string> expected;
    for (const char* table :
         {"tag", "note", "notesharednote", "resource", "notebook", "sharednotebook", "message", "threadchange",
          "thread", "user", "identity", "contact", "extUser", "attachment", "workspace", "workspacemembership",
          "workspaceinvitation", "groupspace", "groupspacemembership", "groupspaceinvitation",
          "notebookgroupspacenotebook", "notegroupspacenote", "material"})
        expected.push_back(std::string("event attrIndexCreate ") + table + "_attr");
    for (const char* rest : {"event applyFixups", "event notifyBaseOpen", "opening", "opened"})
        expected.push_back(rest);
    EXPECT_EQ(m_log, expected);
    m_base.RemoveCallback(&recorder);
}

TEST_F(QBBaseTest, ASecondOpenCommitsNothing)
{
    PrepareDatabase();
    ASSERT_TRUE(m_base.Open(DatabasePath(), 0));
    EXPECT_EQ(m_base.GetCommitCounter(), 0u);
    EXPECT_EQ(m_base.GetState() & 0x10000, 0u);
    EXPECT_EQ(Version(), 2u);
}

TEST_F(QBBaseTest, ARenamedDictionaryItemGetsItsNameBackAndKeepsTheRest)
{
    PrepareDatabase([](CQBBase& base) {
        ASSERT_TRUE(base.SetText(base.Aid(AttrDict::CONTENT), 0, u"Renamed"));
        ASSERT_TRUE(base.SetUInt(base.Aid(AttrDict::CONTENT), base.Aid(AttrDict::FLAGS), 7));
    });
    ASSERT_TRUE(m_base.Open(DatabasePath(), 0));
    EXPECT_EQ(m_base.GetCommitCounter(), 1u);
    EXPECT_EQ(m_base.GetItemNameString(m_base.Aid(AttrDict::CONTENT), false), CString(u"CONTENT"));
    EXPECT_EQ(m_base.GetUInt(m_base.Aid(AttrDict::CONTENT), m_base.Aid(AttrDict::FLAGS)), 7u);
}

TEST_F(QBBaseTest, VersionsDecideWhetherTheDatabaseOpens)
{
    struct Case {
        const char* name;
        UINT stored;        // 0: the attribute is removed
        bool denyUpgrade;
        bool opens;
        DWORD error;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"newer", 3, false, false, BaseError::BASE_INVALID_SCHEME, {}},
        {"older", 1, false, true, BaseError::NONE,
         {"upgrade", "event applyFixups", "event notifyBaseOpen", "opening", "opened"}},
        {"missing", 0, false, true, BaseError::NONE,
         {"upgrade", "event applyFixups", "event notifyBaseOpen", "opening", "opened"}},
        {"upgrade refused", 1, true, false, BaseError::BASE_UPGRADE_DENIED, {"upgrade"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        unlink(DatabaseFile().c_str());
        PrepareDatabase([&](CQBBase& base) {
            CSharedLockGuard hold(&base.GetLock());
            CTran tran(&base);
            CItem* item = base.LoadBaseItem(tran);
            ASSERT_NE(item, nullptr);
            if (test.stored == 0)
                ASSERT_TRUE(item->RemoveAttr(base.Aid(AttrDict::VERSION), atUInt));
            else
                ASSERT_TRUE(SetItemUIntAttr(item, base.Aid(AttrDict::VERSION), test.stored));
            ASSERT_TRUE(tran.Commit());
        });
        std::vector<std::string> log;
        CRecorder recorder(log);
        recorder.m_denyUpgrade = test.denyUpgrade;
        CQBBase base;
        base.AddCallback(&recorder);
        EXPECT_EQ(base.Open(DatabasePath(), 0), test.opens);
        EXPECT_EQ(base.IsOpen(), test.opens);
        EXPECT_EQ(log, test.log);
        if (test.opens)
            EXPECT_EQ(base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::VERSION)), 2u);
        else
            EXPECT_EQ(CBaseLastError::GetError(), test.error);
        base.Close();
    }
}

TEST_F(QBBaseTest, AListenerThatRefusesTheOpenClosesTheDatabaseWithoutClosingNotifications)
{
    PrepareDatabase();
    CRecorder recorder(m_log);
    recorder.m_denyOpen = true;
    m_base.AddCallback(&recorder);
    EXPECT_FALSE(m_base.Open(DatabasePath(), 0));
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::BASE_ACCESS_DENIED));
    EXPECT_FALSE(m_base.IsOpen());
    EXPECT_EQ(m_log, (std::vector<std::string>{"event applyFixups", "event notifyBaseOpen", "opening"}));
}

TEST_F(QBBaseTest, TheCallbackRegistryRefusesRepeats)
{
    CRecorder recorder(m_log);
    EXPECT_FALSE(m_base.RemoveCallback(&recorder));
    EXPECT_TRUE(m_base.AddCallback(&recorder));
    EXPECT_FALSE(m_base.AddCallback(&recorder));
    EXPECT_TRUE(m_base.RemoveCallback(&recorder));
    EXPECT_FALSE(m_base.RemoveCallback(&recorder));
    // A database that is not open closes without telling anyone.
    EXPECT_TRUE(m_base.AddCallback(&recorder));
    EXPECT_TRUE(m_base.Close());
    EXPECT_TRUE(m_log.empty());
}

TEST_F(QBBaseTest, ChangesMadeDuringADeliveryApplyAfterIt)
{
    CRecorder first(m_log, "first");
    CRecorder second(m_log, "second");
    CRecorder third(m_log, "third");
    CRecorder late(m_log, "late");
    m_base.AddCallback(&first);
    m_base.AddCallback(&second);
    m_base.AddCallback(&third);
    bool once = true;
    first.m_onEvent = [&] {
        if (!once)
            return;
        once = false;
        // Removed while the delivery runs: not called any more, not even
        // later in this delivery.
        EXPECT_TRUE(m_base.RemoveCallback(&third));
        // Removed and added again: it stays.
        EXPECT_TRUE(m_base.RemoveCallback(&second));
        EXPECT_TRUE(m_base.AddCallback(&second));
        // Added while the delivery runs: called from the next one on.
        EXPECT_TRUE(m_base.AddCallback(&late));
        EXPECT_FALSE(m_base.AddCallback(&late));
    };
    m_base.OnBaseEvent(u"one", u"");
    m_base.OnBaseEvent(u"two", u"");
    EXPECT_EQ(m_log, (std::vector<std::string>{"first:event one", "second:event one", "first:event two",
                                               "second:event two", "late:event two"}));
    EXPECT_FALSE(m_base.RemoveCallback(&third));
}

TEST_F(QBBaseTest, ACallbackThatUnregistersItselfWhileClosingIsRemovedAfterTheWalk)
{
    ASSERT_TRUE(m_base.Open(DatabasePath(), QBBASE_OPEN_CREATE));
    CRecorder leaving(m_log, "leaving");
    CRecorder staying(m_log, "staying");
    m_base.AddCallback(&leaving);
    m_base.AddCallback(&staying);
    leaving.m_onClosing = [&] { EXPECT_TRUE(m_base.RemoveCallback(&leaving)); };
    ASSERT_TRUE(m_base.Close());
    EXPECT_EQ(m_log, (std::vector<std::string>{"leaving:closing", "staying:closing"}));
    EXPECT_FALSE(m_base.RemoveCallback(&leaving));
    EXPECT_TRUE(m_base.RemoveCallback(&staying));
}

TEST_F(QBBaseTest, RemovingACallbackWaitsForItsCallOnAnotherThread)
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    bool inside = false;
    std::vector<std::string> log;
    CRecorder busy(log);
    busy.m_onEvent = [&] {
        std::unique_lock guard(lock);
        entered = inside = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return release; });
        inside = false;
    };
    m_base.AddCallback(&busy);
    std::thread delivering([&] { m_base.OnBaseEvent(u"slow", u""); });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    std::atomic<bool> removed{false};
    bool insideWhenRemoved = false;
    std::thread removing([&] {
        EXPECT_TRUE(m_base.RemoveCallback(&busy));
        std::lock_guard guard(lock);
        insideWhenRemoved = inside;
        removed = true;
    });
    // Give the removal the chance to return too early before the call ends.
    for (int i = 0; i < 20 && !removed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    delivering.join();
    removing.join();
    EXPECT_FALSE(insideWhenRemoved);
    m_base.OnBaseEvent(u"after", u"");
    EXPECT_EQ(log, (std::vector<std::string>{"event slow"}));
}

// Waits until `ready` or ten seconds have passed; false on the time-out.
bool WaitFor(std::mutex& lock, std::condition_variable& changed, const bool& ready)
{
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return ready; });
}

void Signal(std::mutex& lock, std::condition_variable& changed, bool& flag)
{
    std::lock_guard guard(lock);
    flag = true;
    changed.notify_all();
}

TEST_F(QBBaseTest, ACommitRemovingACallbackDoesNotWaitForACallThatNeedsTheStore)
{
    coralink::testing::ExpectInChildProcess([&] {
        // Were the two threads to wait for each other, nothing would end
        // the child: it ends itself.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(3);
        }).detach();
        ASSERT_TRUE(m_base.Open(DatabasePath(), QBBASE_OPEN_CREATE));
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        std::vector<std::string> readerLog;
        std::vector<std::string> removerLog;
        CRecorder reader(readerLog);
        CRecorder remover(removerLog);
        // On another thread the reader's call reads the store, so it waits
        // for the commit's write hold.
        reader.m_onEvent = [&] {
            Signal(lock, changed, entered);
            m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::VERSION));
        };
        std::thread delivering;
        remover.m_onCommitted = [&] {
            if (delivering.joinable())
                return;
            delivering = std::thread([&] { m_base.OnBaseEvent(u"read", u""); });
            ASSERT_TRUE(WaitFor(lock, changed, entered));
            EXPECT_TRUE(m_base.RemoveCallback(&reader));
        };
        m_base.AddCallback(&reader);
        m_base.AddCallback(&remover);
        EXPECT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::FLAGS), 5));
        ASSERT_TRUE(delivering.joinable());
        delivering.join();
        m_base.OnBaseEvent(u"after", u"");
        EXPECT_EQ(readerLog, (std::vector<std::string>{"event read"}));
    });
}

TEST_F(QBBaseTest, ARemovalGivesUpWaitingForACallThatWaitsForTheRemover)
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool removed = false;
    bool callSawTheRemoval = false;
    std::vector<std::string> log;
    CRecorder waiting(log);
    // The call waits for the removing thread, as one that asks that
    // thread's window for something does.
    waiting.m_onEvent = [&] {
        Signal(lock, changed, entered);
        std::unique_lock guard(lock);
        callSawTheRemoval = changed.wait_for(guard, std::chrono::seconds(30), [&] { return removed; });
    };
    m_base.AddCallback(&waiting);
    std::thread delivering([&] { m_base.OnBaseEvent(u"wait", u""); });
    ASSERT_TRUE(WaitFor(lock, changed, entered));
    coralink::testing::CRecordingLogger logger;
    EXPECT_TRUE(m_base.RemoveCallback(&waiting));
    Signal(lock, changed, removed);
    delivering.join();
    EXPECT_TRUE(callSawTheRemoval);
    EXPECT_TRUE(logger.Contains("CQBBase::RemoveCallback: a call on another thread still runs after 3000 ms"));
}

TEST_F(QBBaseTest, TypedAccessorsReadWhatTheyWrote)
{
    ASSERT_TRUE(m_base.Open(DatabasePath(), QBBASE_OPEN_CREATE));
    const UINT item = m_base.Aid(AttrDict::CONTENT);
    const UINT flags = m_base.Aid(AttrDict::FLAGS);
    const UINT localFlags = m_base.Aid(AttrDict::LOCAL_FLAGS);

    EXPECT_FALSE(m_base.SetUInt(0x7FFFFFF0, flags, 1));
    EXPECT_TRUE(m_base.SetTextOrEmpty(item, m_base.Aid(AttrDict::AUTHOR), nullptr));
    notedbtest::CRawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT hex(data) FROM attrs WHERE aid = " + std::to_string(m_base.Aid(AttrDict::AUTHOR))),
              "00");

    // A flag word is written only when it changes.
    const DWORD commits = m_base.GetCommitCounter();
    EXPECT_FALSE(m_base.SetFlagsValue(item, localFlags, 0));
    EXPECT_TRUE(m_base.SetFlagsValue(item, localFlags, 0x30));
    EXPECT_FALSE(m_base.SetFlagsValue(item, localFlags, 0x30));
    EXPECT_FALSE(m_base.ModifyFlags(item, localFlags, 0x1, 0x10));
    EXPECT_EQ(m_base.GetCommitCounter(), commits + 1);
    EXPECT_EQ(m_base.GetFlags(item, localFlags), 0x30u);
    EXPECT_EQ(raw.Rows("SELECT printf('%x', afl) FROM attrs WHERE aid = " + std::to_string(localFlags) +
                       " AND uid = " + std::to_string(item)),
              "1001");

    EXPECT_TRUE(m_base.SetBool(item, flags, true));
    EXPECT_TRUE(m_base.GetBool(item, flags));
    EXPECT_EQ(m_base.GetUIntAttrOrDefault(item, m_base.Aid(AttrDict::ITEM_COLOR), 7), 7u);
    EXPECT_TRUE(m_base.SetDate(item, m_base.Aid(AttrDict::DATE_CREATED), 738000.25));
    EXPECT_EQ(m_base.GetDate(item, m_base.Aid(AttrDict::DATE_CREATED)), 738000.25);

    // The name falls back to the uid only in the stored form.
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* nameless = tran.CreateItem(GUID_NULL, 1);
    ASSERT_NE(nameless, nullptr);
    const UINT uid = nameless->GetUid();
    ASSERT_TRUE(SetItemUIntAttr(nameless, flags, 1));
    ASSERT_TRUE(tran.Commit());
    CString name;
    EXPECT_TRUE(m_base.GetItemName(uid, name, true));
    EXPECT_EQ(name, CString(std::to_string(uid).c_str()));
    CTran reading(&m_base);
    EXPECT_FALSE(m_base.GetItemNameInTran(reading, uid, name, false));
}

}  // namespace
