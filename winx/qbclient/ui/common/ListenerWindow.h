#pragma once
// CListenerWindow: the main program's hidden window through which other
// processes (a second instance, the tray program, the clip helper, the
// scripting tool) reach it. It runs on a thread of its own, so it answers
// at once even while the user-interface thread is busy or in a modal loop.
//
// Light requests are answered on the listener thread (alive, keep-alive,
// reload notifications). Everything that touches the user interface or the
// note database (WM_COPYDATA, clipboard notes, forwarded commands and
// registered messages) is copied into a work queue and replayed on the
// user-interface thread, one entry per idle pass of the main frame, only
// while the note database is open and the target window lives.
//
// Ownership: the controller (ListenerWindowController.h) owns the object;
// the object owns its window, its thread and every queued entry. Entries
// still queued when it is destroyed are deleted without running.
//
// Threads: the window, its procedure and the callback's calls live on the
// listener thread; SetTargetWindow and RunNextEntry are called on the
// user-interface thread; the queue is the one hand-over, under its own lock.

#include "platform/Sync.h"
#include "platform/window/WindowImpl.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"  // kListenerWindowClass
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/QBThread.h"

#include <atomic>
#include <deque>
#include <memory>

class CClipboardSnapshot;
class CListenerWindow;

// The owner's side of the window; every call comes on the listener thread.
class IListenerWindowCallback {
public:
    virtual void OnListenerWindowCreated(CListenerWindow& window) = 0;
    virtual void OnListenerWindowDestroyed(CListenerWindow& window) = 0;
    virtual void OnReloadAccounts(CListenerWindow& window) = 0;
    virtual void OnReloadOptions(CListenerWindow& window) = 0;
    virtual void OnTimeChange(CListenerWindow& window) = 0;

protected:
    ~IListenerWindowCallback() = default;
};

class CListenerWindow : public CWindowImpl<CListenerWindow, CWinTraits<WS_POPUP, WS_EX_TOOLWINDOW>>,
                        public CQBThread {
public:
    // One piece of queued work, run on the user-interface thread.
    class QueueEntry {
    public:
        virtual ~QueueEntry() = default;
        // The base does nothing.
        virtual void Execute(CListenerWindow& window);
    };

    // A message sent to the target window unchanged.
    class SendMessageQueueEntry : public QueueEntry {
    public:
        SendMessageQueueEntry(UINT message, WPARAM wParam, LPARAM lParam);
        void Execute(CListenerWindow& window) override;

    private:
        UINT m_message;
        WPARAM m_wParam;
        LPARAM m_lParam;
    };

    // A WM_COPYDATA request with its own copy of the bytes.
    class CopyDataQueueEntry : public QueueEntry {
    public:
        explicit CopyDataQueueEntry(ULONG_PTR kind) : m_kind(kind) {}
        // Copies the bytes; false when the buffer cannot hold them.
        bool SetData(const void* data, DWORD size);
        void Execute(CListenerWindow& window) override;

    private:
        ULONG_PTR m_kind;
        CBuffer m_data;
    };

    // A clipboard snapshot to be made into a note.
    class ClipboardQueueEntry : public QueueEntry {
    public:
        ClipboardQueueEntry(bool optionFlag, bool stickyNote) : m_optionFlag(optionFlag), m_stickyNote(stickyNote) {}
        // Takes the snapshot (the listener window owns the clipboard
        // meanwhile); false when the clipboard could not be opened or read.
        bool Save(HWND owner);
        void Execute(CListenerWindow& window) override;

    private:
        std::shared_ptr<const CClipboardSnapshot> m_snapshot;
        bool m_optionFlag;
        bool m_stickyNote;
    };

    // `callback` is borrowed and must outlive the thread.
    explicit CListenerWindow(IListenerWindowCallback* callback);
    // Deletes the entries still queued without running them. The window
    // and the thread must be gone.
    ~CListenerWindow() override;

    static CWindowClassInfo GetWndClassInfo();

    // The thread body: creates the window and runs its loop until WM_QUIT.
    // False when the class or the window could not be created.
    bool Run();
    // The thread function for CQBThread::Start (argument: the window
    // object): 0 when Run succeeded, 1 when it failed.
    static DWORD ThreadProc(void* self);

    // The window's handle; null until it was created and after it is gone.
    // Any thread.
    HWND GetWindowHandle() const { return m_window.load(std::memory_order_acquire); }

    // The user-interface window queued work goes to; null clears it.
    void SetTargetWindow(HWND target) { m_target.store(target, std::memory_order_release); }
    HWND GetTargetWindow() const { return m_target.load(std::memory_order_acquire); }

    // User-interface thread: runs the oldest entry when the target window
    // lives and the note database is open; true when one ran.
    bool RunNextEntry();

    // How many entries wait (tests and logs).
    size_t GetQueuedCount() const;

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override;
    void OnFinalMessage(HWND window) override;

private:
    // The target window when it is still a window, else null.
    HWND LiveTarget() const;
    void Append(std::unique_ptr<QueueEntry> entry);

    LRESULT OnCreate();
    LRESULT OnDestroy();
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaste(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);

    IListenerWindowCallback* m_callback;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<HWND> m_target{nullptr};
    mutable CCriticalSection m_queueLock;
    std::deque<std::unique_ptr<QueueEntry>> m_queue;
};
