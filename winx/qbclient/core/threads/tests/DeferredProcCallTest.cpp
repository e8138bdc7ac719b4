#include "qbclient/core/threads/DeferredProcCall.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct CallLog {
    std::vector<std::string> events;
};

class CRecordedCall : public CDeferredProcCall {
public:
    CRecordedCall(CallLog& log, std::string name, bool throws = false)
        : m_log(log), m_name(std::move(name)), m_throws(throws)
    {
    }
    ~CRecordedCall() override { m_log.events.push_back("free " + m_name); }
    void Execute() override
    {
        m_log.events.push_back("run " + m_name);
        if (m_throws)
            throw std::runtime_error("failed");
    }

private:
    CallLog& m_log;
    std::string m_name;
    bool m_throws;
};

// Queues another call into the list it runs from.
class CChainingCall : public CDeferredProcCall {
public:
    CChainingCall(CallLog& log, CDeferredProcCallList& list) : m_log(log), m_list(list) {}
    void Execute() override
    {
        m_log.events.push_back("run chain");
        m_list.Append(new CRecordedCall(m_log, "chained"));
    }

private:
    CallLog& m_log;
    CDeferredProcCallList& m_list;
};

class CObserver : public IDeferredProcCallListCallback {
public:
    explicit CObserver(CallLog& log) : m_log(log) {}
    void OnQueued(CDeferredProcCallList*, CDeferredProcCall*) override { m_log.events.push_back("queued"); }
    void OnDequeued(CDeferredProcCallList*, CDeferredProcCall*) override { m_log.events.push_back("dequeued"); }

private:
    CallLog& m_log;
};

}  // namespace

TEST(DeferredProcCallTest, FrontAndBackDecideTheOrder)
{
    CallLog log;
    CDeferredProcCallList list;
    list.Append(new CRecordedCall(log, "1"));
    list.Append(new CRecordedCall(log, "2"));
    list.InsertFront(new CRecordedCall(log, "0"));
    EXPECT_EQ(list.GetCount(), 3u);

    list.ExecuteAll();

    const std::vector<std::string> expected{"run 0", "free 0", "run 1", "free 1", "run 2", "free 2"};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(DeferredProcCallTest, CallQueuedDuringTheDrainRunsInIt)
{
    CallLog log;
    CObserver observer(log);
    CDeferredProcCallList list(&observer);
    list.Append(new CChainingCall(log, list));

    list.ExecuteAll();

    const std::vector<std::string> expected{"queued", "dequeued", "run chain", "queued", "dequeued", "run chained",
                                            "free chained"};
    EXPECT_EQ(log.events, expected);
}

TEST(DeferredProcCallTest, ThrowingCallIsReleasedAndTheRestWaits)
{
    CallLog log;
    {
        CDeferredProcCallList list;
        list.Append(new CRecordedCall(log, "bad", true));
        list.Append(new CRecordedCall(log, "next"));

        EXPECT_THROW(list.ExecuteAll(), std::runtime_error);
        EXPECT_EQ(list.GetCount(), 1u);
    }
    // The list's destruction releases what is left without running it.
    const std::vector<std::string> expected{"run bad", "free bad", "free next"};
    EXPECT_EQ(log.events, expected);
}
