#include "qbclient/core/lifetime/Singleton.h"

#include "testing/InChildProcess.h"
#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the controllers below did, in order.
std::mutex g_eventsMutex;
std::vector<std::string> g_events;

void Record(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(event);
}

template <char Name>
class CController {
public:
    CController() { Record(std::string("new ") + Name); }
    virtual ~CController() { Record(std::string("delete ") + Name); }
};
using CControllerA = CController<'A'>;
using CControllerB = CController<'B'>;
using CControllerC = CController<'C'>;

// Obtains the controller it depends on while it is being built.
class CDependentController {
public:
    CDependentController() { CSingletonT<CController<'D'>>::Instance(); }
    ~CDependentController() { Record("delete dependent"); }
};

// Obtains a controller nobody asked for yet while it is being destroyed.
class CLateUserController {
public:
    ~CLateUserController()
    {
        Record("delete late user");
        CSingletonT<CController<'L'>>::Instance();
    }
};

std::atomic<int> g_throwingAttempts{0};
class CThrowingController {
public:
    CThrowingController()
    {
        if (++g_throwingAttempts == 1)
            throw std::runtime_error("not yet");
    }
};

std::atomic<int> g_racedConstructions{0};
class CRacedController {
public:
    CRacedController()
    {
        ++g_racedConstructions;
        std::this_thread::yield();
    }
};

}  // namespace

TEST(SingletonTest, DrainDeletesNewestFirst)
{
    coralink::testing::ExpectInChildProcess([] {
        CControllerA* a = CSingletonT<CControllerA>::Instance();
        EXPECT_EQ(CSingletonT<CControllerA>::Instance(), a);
        CSingletonT<CControllerB>::Instance();
        CSingletonT<CControllerC>::Instance();

        RunAtExitList();

        const std::vector<std::string> expected{"new A", "new B", "new C", "delete C", "delete B", "delete A"};
        EXPECT_EQ(g_events, expected);
        EXPECT_EQ(CSingletonT<CControllerA>::Peek(), nullptr);
        EXPECT_EQ(CSingletonT<CControllerC>::Peek(), nullptr);
    });
}

TEST(SingletonTest, DependenciesOutliveTheirUsers)
{
    coralink::testing::ExpectInChildProcess([] {
        CSingletonT<CDependentController>::Instance();
        CSingletonT<CLateUserController>::Instance();

        RunAtExitList();

        // The late user's destructor brings L to life during the drain; L is
        // still deleted in the same drain.
        const std::vector<std::string> expected{"new D", "delete late user", "new L", "delete L", "delete dependent",
                                                "delete D"};
        EXPECT_EQ(g_events, expected);
        EXPECT_EQ(CSingletonT<CController<'L'>>::Peek(), nullptr);
    });
}

TEST(SingletonTest, EarlyDeleteLeavesNothingForTheDrain)
{
    coralink::testing::ExpectInChildProcess([] {
        CSingletonT<CControllerA>::Instance();
        CSingletonT<CControllerA>::CSingletonAtExit early;
        early.Execute();
        EXPECT_EQ(CSingletonT<CControllerA>::Peek(), nullptr);

        RunAtExitList();

        const std::vector<std::string> expected{"new A", "delete A"};
        EXPECT_EQ(g_events, expected);
    });
}

TEST(SingletonTest, ThrowingConstructorRegistersNothingAndIsRetried)
{
    const size_t registered = GetAtExitList()->GetCount();
    EXPECT_THROW(CSingletonT<CThrowingController>::Instance(), std::runtime_error);
    EXPECT_EQ(CSingletonT<CThrowingController>::Peek(), nullptr);
    EXPECT_EQ(GetAtExitList()->GetCount(), registered);

    EXPECT_NE(CSingletonT<CThrowingController>::Instance(), nullptr);
    EXPECT_EQ(GetAtExitList()->GetCount(), registered + 1);
}

TEST(SingletonTest, ConcurrentFirstUseCreatesOneInstance)
{
    constexpr int kThreads = 16;
    const size_t registered = GetAtExitList()->GetCount();
    std::atomic<bool> go{false};
    std::vector<CRacedController*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = CSingletonT<CRacedController>::Instance();
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(g_racedConstructions.load(), 1);
    for (CRacedController* instance : seen)
        EXPECT_EQ(instance, seen.front());
    EXPECT_EQ(GetAtExitList()->GetCount(), registered + 1);
}

TEST(SingletonTest, CreationAfterShutdownIsRefusedAndLogged)
{
    coralink::testing::ExpectInChildProcess([] {
        coralink::testing::CRecordingLogger logger;
        CSingletonT<CControllerA>::Instance();
        RunAtExitList();
        EXPECT_TRUE(HasAtExitListRun());

        EXPECT_EQ(CSingletonT<CControllerB>::Instance(), nullptr);
        EXPECT_EQ(CSingletonT<CControllerA>::Instance(), nullptr);
        EXPECT_TRUE(logger.Contains("requested after shutdown"));
        const std::vector<std::string> expected{"new A", "delete A"};
        EXPECT_EQ(g_events, expected);

        RunAtExitList();  // a second run finds nothing to do
    });
}
