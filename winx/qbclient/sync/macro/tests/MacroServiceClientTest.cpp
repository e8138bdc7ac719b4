// The macro-service worker: one delegate at a time in queue order, the
// client's run (observer, Execute, Complete), a throwing delegate, the note
// database's closing and the shutdown drain.

#include "qbclient/sync/macro/MacroServiceClientController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/lifetime/RefCount.h"

#include "testing/InChildProcess.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coralink::testing::WaitUntil;

// Records what happens to it in a shared journal.
class CJournalDelegate : public qbsync::CMacroServiceClientDelegate {
public:
    CJournalDelegate(std::string name, std::vector<std::string>& journal, std::mutex& lock)
        : m_name(std::move(name)), m_journal(journal), m_lock(lock)
    {
    }

    bool Execute(qbsync::CMacroServiceClient&) override
    {
        Note("execute " + m_name);
        if (blockUntil)
            WaitUntil([this] { return blockUntil->load(); });
        if (throws)
            throw std::runtime_error("exchange failed");
        return true;
    }
    void Complete(bool result) override
    {
        Note("complete " + m_name + (result ? " true" : " false"));
        CMacroServiceClientDelegate::Complete(result);
    }
    bool IsDone() const { return WaitForSingleObject(GetDoneEvent(), 0) == WAIT_OBJECT_0; }

    bool throws = false;
    std::atomic<bool>* blockUntil = nullptr;

private:
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_journal.push_back(line);
    }
    std::string m_name;
    std::vector<std::string>& m_journal;
    std::mutex& m_lock;
};

class CObserver : public qbsync::IMacroServiceClientCallback {
public:
    void OnDelegateStarting(qbsync::CMacroServiceClient&, qbsync::CMacroServiceClientDelegate&) override
    {
        events.push_back("starting");
    }
    void OnDelegateFinished(qbsync::CMacroServiceClient&, qbsync::CMacroServiceClientDelegate&) override
    {
        events.push_back("finished");
    }
    std::vector<std::string> events;
};

class MacroServiceClientTest : public ::testing::Test {
protected:
    CRefCountPtr<CJournalDelegate> Make(const std::string& name)
    {
        return CRefCountPtr<CJournalDelegate>(new CJournalDelegate(name, m_journal, m_lock));
    }
    std::vector<std::string> Journal()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_journal;
    }
    size_t JournalSize() { return Journal().size(); }

    qbsync::CMacroServiceClientThread& Worker()
    {
        return CMacroServiceClientController::Instance()->GetRequestThread();
    }

    void TearDown() override { CMacroServiceClientController::Instance()->OnBaseClosing(); }

    std::mutex m_lock;
    std::vector<std::string> m_journal;
};

TEST_F(MacroServiceClientTest, ThrowingExecuteIsCompletedWithFalseAndObserverHearsBoth)
{
    CObserver observer;
    qbsync::CMacroServiceClient client(&observer);
    auto delegate = Make("a");
    delegate->throws = true;
    EXPECT_FALSE(client.Connect(delegate.Get()));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"execute a", "complete a false"}));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"starting", "finished"}));
    EXPECT_TRUE(delegate->IsDone());
}

TEST_F(MacroServiceClientTest, NullDelegateReachesNobody)
{
    CObserver observer;
    qbsync::CMacroServiceClient client(&observer);
    client.SetLastStatus(500);
    EXPECT_FALSE(client.Connect(nullptr));
    EXPECT_TRUE(observer.events.empty());
    EXPECT_EQ(client.GetLastStatus(), 500);
}

TEST_F(MacroServiceClientTest, FirstDelegateStartsTheWorkerNamedMacroServiceClientThread)
{
    auto delegate = Make("first");
    Worker().AddDelegate(delegate.Get());
    EXPECT_TRUE(Worker().IsRunning());
    EXPECT_EQ(Worker().GetName(), CString(u"macroServiceClientThread"));
    ASSERT_TRUE(WaitUntil([&] { return delegate->IsDone(); }));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"execute first", "complete first true"}));
}

TEST_F(MacroServiceClientTest, DelegatesRunInQueueOrderAndAThrowDoesNotStopTheWorker)
{
    auto first = Make("1");
    auto second = Make("2");
    auto third = Make("3");
    second->throws = true;
    Worker().AddDelegate(first.Get());
    Worker().AddDelegate(second.Get());
    Worker().AddDelegate(third.Get());
    ASSERT_TRUE(WaitUntil([&] { return third->IsDone(); }));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"execute 1", "complete 1 true", "execute 2", "complete 2 false",
                                                   "execute 3", "complete 3 true"}));
}

TEST_F(MacroServiceClientTest, ClosingTheDatabaseCompletesQueuedWithoutRunningAndWaitsForTheRunningOne)
{
    std::atomic<bool> release{false};
    auto running = Make("running");
    running->blockUntil = &release;
    auto queued = Make("queued");
    Worker().AddDelegate(running.Get());
    ASSERT_TRUE(WaitUntil([&] { return JournalSize() == 1; }));
    Worker().AddDelegate(queued.Get());

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        CMacroServiceClientController::Instance()->OnBaseClosing();
        closed = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return queued->IsDone(); }));
    EXPECT_FALSE(closed.load());
    release = true;
    closer.join();
    EXPECT_TRUE(running->IsDone());
    EXPECT_FALSE(Worker().IsRunning());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"execute running", "complete queued false", "complete running true"}));

    // A later delegate starts a new worker.
    auto later = Make("later");
    Worker().AddDelegate(later.Get());
    ASSERT_TRUE(WaitUntil([&] { return later->IsDone(); }));
    EXPECT_EQ(Journal().back(), "complete later true");
}

TEST_F(MacroServiceClientTest, AtShutdownQueuedDelegatesAreCompletedWithFalseWithoutRunning)
{
    coralink::testing::ExpectInChildProcess([&] {
        Global::Instance().GetTerminating().Set();
        auto delegate = Make("late");
        Worker().AddDelegate(delegate.Get());
        EXPECT_TRUE(WaitUntil([&] { return delegate->IsDone(); }));
        EXPECT_EQ(Journal(), (std::vector<std::string>{"complete late false"}));
    });
}

}  // namespace
