#include "qbclient/ui/common/ListenerWindowController.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/window/WindowIpc.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/program/Global.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What reached the test's stand-in for the main frame.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    ULONG_PTR kind = 0;
    std::string bytes;
};

std::vector<Received>* g_received = nullptr;

LRESULT TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_received && (message == WM_COPYDATA || message == WM_COMMAND || message == WM_CLOSE || message >= 0xC000)) {
        Received entry{message, wParam, lParam, 0, {}};
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            entry.kind = data->dwData;
            entry.bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
        }
        g_received->push_back(entry);
        return message == WM_COPYDATA ? 1 : 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class CReloadCounter : public IListenerWindowNotificationListener {
public:
    void OnReloadOptions() override { ++options; }
    void OnReloadAccounts() override { ++accounts; }
    void OnTimeChange() override { ++timeChanges; }
    std::atomic<int> options{0};
    std::atomic<int> accounts{0};
    std::atomic<int> timeChanges{0};
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds bound = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ListenerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_received = &m_received;
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        info.lpfnWndProc = TargetProc;
        info.lpszClassName = u"ListenerTestTarget";
        RegisterClassExW(&info);
        m_target = CreateWindowExW(0, u"ListenerTestTarget", u"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_target, nullptr);
        Global::Instance().SetBaseIsOpen(false);
        m_controller = std::make_unique<CListenerWindowController>();
        ASSERT_TRUE(WaitFor([&] { return m_controller->GetListenerWindow() != nullptr; }));
        m_listener = m_controller->GetListenerWindow();
    }

    void TearDown() override
    {
        m_controller.reset();
        DestroyWindow(m_target);
        UnregisterClassW(u"ListenerTestTarget", nullptr);
        Global::Instance().SetBaseIsOpen(false);
        g_received = nullptr;
    }

    // Runs qbtool listener-send in a second process; its printed answer.
    std::string SendFromOtherProcess(const std::string& kind, const std::string& bytes)
    {
        const CString temp = winx::GetKnownFolder(winx::KnownFolder::Temp);
        const std::string path =
            winx::ToNativePath(std::u16string_view(temp)) + "/listener-send-" + std::to_string(++m_files) + ".bin";
        std::ofstream(path, std::ios::binary) << bytes;
        const std::string command = std::string(CORALINK_QBTOOL) + " listener-send " + kind + " " + path;
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 64> chunk{};
            while (std::fgets(chunk.data(), chunk.size(), pipe))
                output += chunk.data();
            ::pclose(pipe);
        }
        std::remove(path.c_str());
        return output;
    }

    std::vector<Received> m_received;
    HWND m_target = nullptr;
    HWND m_listener = nullptr;
    int m_files = 0;
    std::unique_ptr<CListenerWindowController> m_controller;
};

TEST_F(ListenerWindowTest, IsAHiddenToolWindowFoundByItsClassAndTitle)
{
    EXPECT_EQ(FindWindowW(u"CLListenerWindow", u"CLListenerWindow"), m_listener);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(m_listener, GWL_STYLE));
    EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE), WS_POPUP);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(m_listener, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
}

TEST_F(ListenerWindowTest, OtherProcessesMaySendOnlyMessagesOfPlainNumbers)
{
    struct Case {
        UINT message;
        bool accepted;
    };
    const Case cases[] = {
        {WM_COPYDATA, true},       {WM_CLOSE, true},           {WM_PASTE, true},
        {WM_COMMAND, true},        {QBM_SHOWQUILLBOX, true},   {QBM_KEEPALIVE, true},
        {QBM_SETSTATUSBARTEXT, false},  // lParam points at the sender's text
        {QBM_EXECUTETEST, false},       // both parameters point at the sender's texts
        {WM_SETTEXT, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winx::AcceptsMessageFromOtherProcesses(kListenerWindowClass, c.message), c.accepted) << c.message;
}

TEST_F(ListenerWindowTest, AnotherProcessGetsOneAtOnceAndMalformedRequestsZero)
{
    struct Case {
        const char* kind;
        std::string bytes;
        const char* answer;
    };
    const Case cases[] = {
        {"7", "first", "1\n"},
        {"0", "kind zero", "0\n"},
        {"7", "", "0\n"},  // no data, size 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendFromOtherProcess(c.kind, c.bytes), c.answer) << c.kind << " " << c.bytes;
    // Only the well-formed request waits, and nothing ran: the database is
    // closed.
    EXPECT_FALSE(m_controller->RunNextEntry());
    EXPECT_TRUE(m_received.empty());
}

TEST_F(ListenerWindowTest, RequestsWaitForTheDatabaseThenRunOnePerPassInOrder)
{
    ASSERT_EQ(SendFromOtherProcess("7", "first"), "1\n");
    ASSERT_EQ(SendFromOtherProcess("9", "second"), "1\n");
    m_controller->SetTargetWindow(m_target);
    EXPECT_FALSE(m_controller->RunNextEntry());
    EXPECT_TRUE(m_received.empty());

    Global::Instance().SetBaseIsOpen(true);
    ASSERT_TRUE(m_controller->RunNextEntry());
    ASSERT_EQ(m_received.size(), 1u);
    ASSERT_TRUE(m_controller->RunNextEntry());
    EXPECT_FALSE(m_controller->RunNextEntry());

    ASSERT_EQ(m_received.size(), 2u);
    const std::pair<ULONG_PTR, const char*> expected[] = {{7, "first"}, {9, "second"}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_received[i].message, WM_COPYDATA);
        EXPECT_EQ(m_received[i].wParam, reinterpret_cast<WPARAM>(m_listener));
        EXPECT_EQ(m_received[i].kind, expected[i].first);
        EXPECT_EQ(m_received[i].bytes, expected[i].second);
    }
}

TEST_F(ListenerWindowTest, LightRequestsAreAnsweredAtOnceAndCommandsQueuedUnchanged)
{
    const DWORD before = GetTickCount();
    const auto keepAlive = static_cast<DWORD>(SendMessageW(m_listener, QBM_KEEPALIVE, 0, 0));
    EXPECT_GE(keepAlive, before);
    EXPECT_LE(keepAlive, GetTickCount());
    EXPECT_EQ(SendMessageW(m_listener, QBM_CHECKLISTENER, 0, 0), 1);

    EXPECT_EQ(SendMessageW(m_listener, WM_COMMAND, 32031, 5), 0);
    EXPECT_EQ(SendMessageW(m_listener, QBM_SHOWQUILLBOX, 3, 4), 0);
    m_controller->SetTargetWindow(m_target);
    Global::Instance().SetBaseIsOpen(true);
    while (m_controller->RunNextEntry()) {
    }
    ASSERT_EQ(m_received.size(), 2u);
    EXPECT_EQ(m_received[0].message, WM_COMMAND);
    EXPECT_EQ(m_received[0].wParam, 32031u);
    EXPECT_EQ(m_received[0].lParam, 5);
    EXPECT_EQ(m_received[1].message, QBM_SHOWQUILLBOX);
    EXPECT_EQ(m_received[1].wParam, 3u);
    EXPECT_EQ(m_received[1].lParam, 4);
}

TEST_F(ListenerWindowTest, ReloadNotificationsReachTheListenersOnTheListenerThread)
{
    CReloadCounter counter;
    m_controller->AddListener(&counter);
    m_controller->AddListener(&counter);  // once only
    SendMessageW(m_listener, QBM_RELOADOPTIONS, 0, 0);
    SendMessageW(m_listener, QBM_RELOADACCOUNTS, 0, 0);
    SendMessageW(m_listener, WM_TIMECHANGE, 0, 0);
    m_controller->RemoveListener(&counter);
    SendMessageW(m_listener, QBM_RELOADOPTIONS, 0, 0);
    EXPECT_EQ(counter.options, 1);
    EXPECT_EQ(counter.accounts, 1);
    EXPECT_EQ(counter.timeChanges, 1);
}

TEST_F(ListenerWindowTest, ActivationActivatesTheTargetOnItsOwnThread)
{
    m_controller->SetTargetWindow(m_target);
    ShowWindow(m_target, SW_SHOWNA);
    SetActiveWindow(nullptr);
    // Low word WA_INACTIVE: nothing is activated.
    SendMessageW(m_listener, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    EXPECT_FALSE(WaitFor([&] { return GetActiveWindow() == m_target; }, 100ms));
    // The listener's thread asks; this thread, which owns the target, does it.
    SendMessageW(m_listener, WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return GetActiveWindow() == m_target; }));
}

TEST_F(ListenerWindowTest, APasteWithoutAClipboardIsDropped)
{
    EXPECT_EQ(SendMessageW(m_listener, WM_PASTE, 1, 1), 0);
    m_controller->SetTargetWindow(m_target);
    Global::Instance().SetBaseIsOpen(true);
    EXPECT_FALSE(m_controller->RunNextEntry());
}

TEST_F(ListenerWindowTest, CloseFromOutsideGoesToTheTargetOrEndsTheListener)
{
    m_controller->SetTargetWindow(m_target);
    EXPECT_EQ(SendMessageW(m_listener, WM_CLOSE, 2, 3), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_received.empty(); }));
    EXPECT_EQ(m_received[0].message, WM_CLOSE);
    EXPECT_EQ(m_received[0].wParam, 2u);
    EXPECT_EQ(m_received[0].lParam, 3);
    EXPECT_TRUE(IsWindow(m_listener));

    m_controller->SetTargetWindow(nullptr);
    SendMessageW(m_listener, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(m_listener) && !m_controller->GetListenerWindow(); }));
}

TEST_F(ListenerWindowTest, EntriesStillQueuedAtShutdownDieUnrun)
{
    ASSERT_EQ(SendFromOtherProcess("7", "late"), "1\n");
    SendMessageW(m_listener, WM_COMMAND, 1, 0);
    m_controller->SetTargetWindow(m_target);
    m_controller.reset();
    EXPECT_FALSE(IsWindow(m_listener));
    EXPECT_TRUE(m_received.empty());
}

}  // namespace
