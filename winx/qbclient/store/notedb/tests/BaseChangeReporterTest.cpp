#include "qbclient/store/notedb/BaseChangeReporter.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/tests/IdleLoop.h"
#include "qbclient/store/tests/TranFixture.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"

#include "platform/window/WindowIpc.h"
#include "testing/Waits.h"

#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using coralink::testing::kBound;

// The sending process is this test program again, running the same test
// as the "sender" (testing/ChildProcess.h) in the home folder of the
// receiving process, whose runtime folder both share.
constexpr const char* kSenderRole = "sender";

const GUID kDatabaseGuid = {0xDB, 0, 0, {0, 0, 0, 0, 0, 0, 0, 7}};
constexpr UINT kNotesCreated = 16;
constexpr UINT kFirstNote = 40;
constexpr UINT kSecondNote = 41;

// The note database's answers: the same database in both processes.
class CScriptedModel : public IBaseChangeModel {
public:
    bool GetResourceNote(CItem&, UINT&) override { return false; }
    bool GetIdentityGuid(GUID& guid) override
    {
        guid = kDatabaseGuid;
        return true;
    }
    bool IsInList(UINT uid, WellKnownList list) override
    {
        return list == WellKnownList::ActiveNotes && (uid == kFirstNote || uid == kSecondNote);
    }
};

class CNotesListener : public IBaseNotificationListener {
public:
    CNotesListener() { CBaseController::Instance()->AddListener(this, u"notes", BASE_INTEREST_CHANGES); }
    ~CNotesListener() { CBaseController::Instance()->RemoveListener(this); }

    void OnNotesCreated(const CUidVector& uids, DWORD flags) override
    {
        created.assign(uids.begin(), uids.end());
        commitFlags = flags;
    }

    std::vector<UINT> created;
    DWORD commitFlags = 0;
};

// The main program's side: a listener window that hands change reports to
// the controller, as the main frame does.
struct CReceivedReports {
    int count = 0;
    DWORD size = 0;
};
CReceivedReports g_reports;

LRESULT ListenerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData == QBCD_REPORTBASECHANGES && data->cbData > 27) {
            ++g_reports.count;
            g_reports.size = data->cbData;
            CBaseController::Instance()->ReportBaseChanges(static_cast<const BYTE*>(data->lpData), data->cbData);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateListenerWindow()
{
    EXPECT_TRUE(winx::AcceptMessagesFromOtherProcesses(kListenerWindowClass, {WM_COPYDATA}));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ListenerProcedure;
    wc.lpszClassName = kListenerWindowClass;
    EXPECT_NE(RegisterClassExW(&wc), 0);
    return CreateWindowExW(WS_EX_TOOLWINDOW, kListenerWindowClass, kListenerWindowClass, WS_POPUP, CW_USEDEFAULT, 0,
                           0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Answers what is sent to this thread until the sender ends; its exit
// status, -1 when it had to be killed.
int ServeUntilSenderEnds(pid_t pid)
{
    return coralink::testing::WaitForChild(
        pid,
        [] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            winx::WaitForThreadMessage(10);
        },
        kBound);
}

class BaseChangeReporterTest : public storetest::TranFixture {
protected:
    void SetUp() override
    {
        storetest::TranFixture::SetUp();
        m_controller = CBaseController::Instance();
        m_controller->SetDatabase(&m_base);
        m_controller->SetChangeModel(&m_model);
        m_controller->SetChangeReporter(&m_reporter);
    }
    void TearDown() override
    {
        m_controller->SetChangeReporter(nullptr);
        m_controller->SetChangeModel(nullptr);
        m_controller->SetDatabase(nullptr);
    }

    CBaseController* m_controller = nullptr;
    CScriptedModel m_model;
    CBaseChangeReporter m_reporter;
};

}  // namespace

// Also the sending process of itself.
TEST_F(BaseChangeReporterTest, AReportOfAnotherProcessReachesTheListenersOfThisOne)
{
    if (coralink::testing::ChildRole() == kSenderRole) {
        ::setenv("CORALINK_HOME", coralink::testing::ChildFolder().c_str(), 1);
        RegisterCopyDataIds();  // the numbers of the session both processes share
        EXPECT_TRUE(m_controller->SendBaseChanges(kNotesCreated, {kFirstNote, kSecondNote}));
        return;
    }
    CNotesListener listener;
    const HWND window = CreateListenerWindow();
    ASSERT_NE(window, nullptr);
    const pid_t sender = coralink::testing::StartChild(kSenderRole, std::getenv("CORALINK_HOME"));
    ASSERT_NE(sender, 0);
    EXPECT_EQ(ServeUntilSenderEnds(sender), 0);
    EXPECT_EQ(g_reports.count, 1);
    EXPECT_EQ(g_reports.size, 24u + 2 * 4);

    storetest::RunQueuedIdleCalls();
    EXPECT_EQ(listener.created, (std::vector<UINT>{kFirstNote, kSecondNote}));
    EXPECT_EQ(listener.commitFlags, CBaseController::kReportedChangesFlags);
    DestroyWindow(window);
}

TEST_F(BaseChangeReporterTest, WithoutAMainProgramNothingIsSent)
{
    EXPECT_EQ(FindWindowW(kListenerWindowClass, nullptr), nullptr);
    EXPECT_FALSE(m_controller->SendBaseChanges(kNotesCreated, {kFirstNote}));
    EXPECT_EQ(g_reports.count, 0);
}
