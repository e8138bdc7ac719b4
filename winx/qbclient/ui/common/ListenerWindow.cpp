#include "qbclient/ui/common/ListenerWindow.h"

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/window/WindowIpc.h"
#include "qbclient/app/base/display/DisplayMetrics.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/logging/AnalyticsRecorder.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/ui/common/ListenerWindowHooks.h"

#include <vector>

namespace {

// The flags with which a note made from the clipboard becomes the focused
// note.
constexpr DWORD kClipboardNoteFocusFlags = 0x2010;

// What the owner's own shutdown puts in WM_CLOSE's lParam.
constexpr LPARAM kOwnerShutdown = -1;

unsigned HandleValue(HWND window)
{
    return static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(window));
}

unsigned Word32(ULONG_PTR value)
{
    return static_cast<unsigned>(value);
}

// Whether a registered message of the vocabulary has this number (an
// unregistered one is 0 and matches nothing).
bool Is(UINT message, UINT registered)
{
    return registered != 0 && message == registered;
}

bool IsRegisteredMessage(UINT message)
{
    return message >= 0xC000 && message <= 0xFFFF;
}

// The messages other processes may send: the system ones the window
// answers, and the registered messages whose parameters are plain numbers
// (those the main frame answers for other programs, and the listener's
// own). Registered messages that carry pointers into the sender's memory
// (the status text, the test hook) are refused from outside: replayed to
// the main frame they would make it read an address of another process.
std::vector<UINT> MessagesFromOutside()
{
    const UINT* const registered[] = {
        &QBM_SHOWQUILLBOX,       &QBM_HIDEQUILLBOX,        &QBM_CHECKLISTENER,       &QBM_GETTOPLEVELMENU,
        &QBM_UPDATEAPPTITLE,     &QBM_SHARENOTETOTWITTER,  &QBM_SHARENOTETOFACEBOOK, &QBM_SHARENOTETOLINKEDIN,
        &QBM_SHARENOTECOPYURL,   &QBM_STOPSHARINGNOTE,     &QBM_RELOADINSTANCEDATA,  &QBM_RELOADOPTIONS,
        &QBM_KEEPALIVE,          &QBM_RELOADACCOUNTS,
    };
    std::vector<UINT> messages{WM_COPYDATA, WM_CLOSE, WM_PASTE, WM_COMMAND, WM_TIMECHANGE};
    for (const UINT* number : registered) {
        if (*number != 0)
            messages.push_back(*number);
    }
    return messages;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queue entries

void CListenerWindow::QueueEntry::Execute(CListenerWindow&) {}

CListenerWindow::SendMessageQueueEntry::SendMessageQueueEntry(UINT message, WPARAM wParam, LPARAM lParam)
    : m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

void CListenerWindow::SendMessageQueueEntry::Execute(CListenerWindow& window)
{
    if (const HWND target = window.LiveTarget())
        SendMessageW(target, m_message, m_wParam, m_lParam);
}

bool CListenerWindow::CopyDataQueueEntry::SetData(const void* data, DWORD size)
{
    return m_data.Append(data, size);
}

void CListenerWindow::CopyDataQueueEntry::Execute(CListenerWindow& window)
{
    const HWND target = window.LiveTarget();
    if (!target)
        return;
    COPYDATASTRUCT copyData{};
    copyData.dwData = m_kind;
    copyData.cbData = m_data.GetSize();
    copyData.lpData = m_data.GetData();
    SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(window.GetWindowHandle()),
                 reinterpret_cast<LPARAM>(&copyData));
}

bool CListenerWindow::ClipboardQueueEntry::Save(HWND owner)
{
    m_snapshot = ListenerWindowHooks().SaveClipboardSnapshot(owner);
    return m_snapshot != nullptr;
}

void CListenerWindow::ClipboardQueueEntry::Execute(CListenerWindow&)
{
    if (!m_snapshot)
        return;
    IListenerWindowHooks& hooks = ListenerWindowHooks();
    const UINT note = hooks.CreateNoteFromClipboard(*m_snapshot, m_optionFlag);
    if (note == 0)
        return;
    hooks.SetFocusNote(note, kClipboardNoteFocusFlags, false);
    hooks.NotifyNewNote(note);
    if (m_stickyNote)
        hooks.ShowStickyNote(note);
}

// ---------------------------------------------------------------------------
// The window

CListenerWindow::CListenerWindow(IListenerWindowCallback* callback) : m_callback(callback) {}

CListenerWindow::~CListenerWindow()
{
    // Whatever is still queued dies here without running.
    std::deque<std::unique_ptr<QueueEntry>> dropped;
    {
        std::lock_guard lock(m_queueLock);
        dropped.swap(m_queue);
    }
}

CWindowClassInfo CListenerWindow::GetWndClassInfo()
{
    return CWindowClassInfo{kListenerWindowClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                            reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)),
                            LoadCursorW(nullptr, IDC_ARROW)};
}

DWORD CListenerWindow::ThreadProc(void* self)
{
    return static_cast<CListenerWindow*>(self)->Run() ? 0 : 1;
}

bool CListenerWindow::Run()
{
    QB_LOG_DEBUG(u"CListenerWindow::Run: STARTING tid=%04x\n", GetCurrentThreadId());
    CBlockProfiler profiler(u"CListenerWindow::Run: executed in ", u"\n", qb::ProcessLogger().GetLevel() >= 4);

    winx::EnsureMessageQueue();
    const std::vector<UINT> fromOutside = MessagesFromOutside();
    winx::AcceptMessagesFromOtherProcesses(kListenerWindowClass, fromOutside);
    // Its title is its class name.
    if (!Create(nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, kListenerWindowClass))
        return false;

    // The loop registers itself as this thread's loop (what CAppModule's
    // loop list does), so windows of the thread can add filters to it.
    CMessageLoop loop;
    QB_LOG_DEBUG(u"CListenerWindow::Run: Running message loop\n");
    loop.Run();
    QB_LOG_DEBUG(u"CListenerWindow::Run: Message loop ended\n");
    QB_LOG_DEBUG(u"CListenerWindow::Run: FINISHED tid=%04x\n", GetCurrentThreadId());
    return true;
}

HWND CListenerWindow::LiveTarget() const
{
    const HWND target = GetTargetWindow();
    return target && IsWindow(target) ? target : nullptr;
}

void CListenerWindow::Append(std::unique_ptr<QueueEntry> entry)
{
    std::lock_guard lock(m_queueLock);
    m_queue.push_back(std::move(entry));
}

size_t CListenerWindow::GetQueuedCount() const
{
    std::lock_guard lock(m_queueLock);
    return m_queue.size();
}

bool CListenerWindow::RunNextEntry()
{
    if (!LiveTarget())
        return false;
    if (!Global::Instance().BaseIsOpen())
        return false;
    std::unique_ptr<QueueEntry> entry;
    {
        std::lock_guard lock(m_queueLock);
        if (m_queue.empty())
            return false;
        entry = std::move(m_queue.front());
        m_queue.pop_front();
    }
    entry->Execute(*this);
    return true;
}

BOOL CListenerWindow::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                           DWORD mapId)
{
    if (mapId != 0)
        return FALSE;
    switch (message) {
    case WM_CREATE:
        result = OnCreate();
        return TRUE;
    case WM_DESTROY:
        result = OnDestroy();
        return TRUE;
    case WM_ACTIVATE:
        result = OnActivate(wParam, lParam);
        return FALSE;  // and on to the default procedure
    case WM_COPYDATA:
        result = OnCopyData(wParam, lParam);
        return TRUE;
    case WM_PASTE:
        result = OnPaste(wParam, lParam);
        return TRUE;
    case WM_CLOSE:
        result = OnClose(wParam, lParam);
        return TRUE;
    default:
        break;
    }
    if (Is(message, QBM_CHECKLISTENER)) {
        QB_LOG_DEBUG(u"CListenerWindow::OnCheckListener: wParam=%08x lParam=%08x\n", Word32(wParam), Word32(lParam));
        result = 1;
        return TRUE;
    }
    if (Is(message, QBM_RELOADINSTANCEDATA)) {
        QB_LOG_DEBUG(u"CListenerWindow::OnReloadInstanceData: wParam=%08x lParam=%08x\n", Word32(wParam),
                     Word32(lParam));
        result = ListenerWindowHooks().ReloadInstanceData() ? 1 : 0;
        return TRUE;
    }
    if (Is(message, QBM_KEEPALIVE)) {
        QB_LOG_DEBUG(u"CListenerWindow::OnKeepAlive: wParam=%08x lParam=%08x\n", Word32(wParam), Word32(lParam));
        result = static_cast<LRESULT>(GetTickCount());
        return TRUE;
    }
    if (Is(message, QBM_RELOADOPTIONS)) {
        QB_LOG_DEBUG(u"CListenerWindow::OnReloadOptions: wParam=%08x lParam=%08x\n", Word32(wParam), Word32(lParam));
        if (m_callback)
            m_callback->OnReloadOptions(*this);
        result = 0;
        return TRUE;
    }
    if (Is(message, QBM_RELOADACCOUNTS)) {
        QB_LOG_DEBUG(u"CListenerWindow::OnReloadAccounts: wParam=%08x lParam=%08x\n", Word32(wParam),
                     Word32(lParam));
        if (m_callback)
            m_callback->OnReloadAccounts(*this);
        result = 0;
        return TRUE;
    }
    if (message == WM_TIMECHANGE) {
        QB_LOG_DEBUG(u"CListenerWindow::OnTimeChange: hwnd=%08x\n", HandleValue(m_hWnd));
        if (m_callback)
            m_callback->OnTimeChange(*this);
        result = 0;
        return FALSE;  // and on to the default procedure
    }
    if (message == WM_COMMAND || IsRegisteredMessage(message)) {
        Append(std::make_unique<SendMessageQueueEntry>(message, wParam, lParam));
        result = 0;
        return TRUE;
    }
    return FALSE;
}

void CListenerWindow::OnFinalMessage(HWND)
{
    m_window.store(nullptr, std::memory_order_release);
    PostQuitMessage(0);
}

LRESULT CListenerWindow::OnCreate()
{
    m_window.store(m_hWnd, std::memory_order_release);
    QB_LOG_DEBUG(u"CListenerWindow::OnCreate: hwnd=%08x\n", HandleValue(m_hWnd));
    if (m_callback)
        m_callback->OnListenerWindowCreated(*this);
    return 0;
}

LRESULT CListenerWindow::OnDestroy()
{
    QB_LOG_DEBUG(u"CListenerWindow::OnDestroy: hwnd=%08x\n", HandleValue(m_hWnd));
    if (m_callback)
        m_callback->OnListenerWindowDestroyed(*this);
    return 0;
}

LRESULT CListenerWindow::OnActivate(WPARAM wParam, LPARAM lParam)
{
    QB_LOG_DEBUG(u"CListenerWindow::OnActivate: wParam=%08x lParam=%08x hwndFocus=%08x\n", Word32(wParam),
                 Word32(lParam), HandleValue(GetFocus()));
    SendGeneralAnalyticsEvent(u"note", u"new_clipboard_note", u"menu_bar", -1, 0, 100, 65535);
    const WORD state = LOWORD(wParam);
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        if (const HWND target = LiveTarget())
            SetActiveWindow(target);
    }
    return 0;
}

LRESULT CListenerWindow::OnCopyData(WPARAM wParam, LPARAM lParam)
{
    QB_LOG_DEBUG(u"CListenerWindow::OnCopyData: lParam=%08x wParam=%08x\n", Word32(static_cast<ULONG_PTR>(lParam)),
                 Word32(wParam));
    const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!request || request->dwData == 0 || !request->lpData || request->cbData == 0)
        return 0;
    auto entry = std::make_unique<CopyDataQueueEntry>(request->dwData);
    // Bytes that cannot be copied are not replayed empty: the request is
    // refused.
    if (!entry->SetData(request->lpData, request->cbData))
        return 0;
    Append(std::move(entry));
    return 1;
}

LRESULT CListenerWindow::OnPaste(WPARAM wParam, LPARAM lParam)
{
    QB_LOG_DEBUG(u"CListenerWindow::OnPaste: wParam=%08x lParam=%08x\n", Word32(wParam), Word32(lParam));
    auto entry = std::make_unique<ClipboardQueueEntry>(wParam != 0, lParam != 0);
    if (entry->Save(m_hWnd))
        Append(std::move(entry));
    return 0;
}

LRESULT CListenerWindow::OnClose(WPARAM wParam, LPARAM lParam)
{
    QB_LOG_DEBUG(u"CListenerWindow::OnClose: hwnd=%08x wParam=%08x lParam=%08x\n", HandleValue(m_hWnd),
                 Word32(wParam), Word32(static_cast<ULONG_PTR>(lParam)));
    if (lParam != kOwnerShutdown) {
        if (const HWND target = LiveTarget()) {
            PostMessageW(target, WM_CLOSE, wParam, lParam);
            return 0;
        }
    }
    DestroyWindow(m_hWnd);
    return 0;
}
