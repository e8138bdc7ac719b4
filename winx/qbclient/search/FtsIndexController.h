#pragma once
// The upkeep of the note database's full-text index.
//
// CFtsIndexController decides when items must be indexed again, keeps them
// in the persistent queue REINDEXQUEUE inside the database, and works the
// queue off on CReindexThread, which touches an item only while the user
// has been idle for 10 s and no sync runs. It rebuilds the whole index when
// the tokenizer revision differs from the one the index was built with
// (FTSTOKENIZERREV), once per database for a Korean-speaking user, and once
// to add the chat messages. While the queue is worked off, a banner
// (CFtsUpdateNotificationDelegate) tells the percentage done.
//
// Ownership: the controller is a singleton created on first use; it owns
// both threads and shares the banner with the main window. It borrows the
// database given to OnDatabaseOpened until the database closes
// (OnBaseClosing stops the threads).
//
// Threads: OnDatabaseOpened, ReindexAll, QueueReindex and ReindexItems run on
// the user-interface thread; the worker reports through the banner's
// progress part, which it holds weakly.

#include "qbclient/search/ReindexProgress.h"

#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/QBThread.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CQBBase;
class CFtsIndexController;

// Bits of the base item's LOCAL_FLAGS owned by the full-text upkeep.
inline constexpr UINT kLocalFlagKoreanChecked = 0x4;
inline constexpr UINT kLocalFlagMessagesQueued = 0x80;

// The banner of the main window while the index is rebuilt.
class CFtsUpdateNotificationDelegate : public IQBReindexProgress {
public:
    explicit CFtsUpdateNotificationDelegate(CFtsIndexController* controller) : m_pController(controller) {}

    // IQBReindexProgress (from the worker).
    void OnReindexStarting() override;
    void OnReindexStep(UINT done, UINT total) override;
    void OnReindexFinished() override;

    // As the main window's banner: its text, whether it may be taken away,
    // what the window did with it, and its identity.
    CString GetText() const;
    bool CanRemove() const;
    void OnShown() { m_bShown = true; }
    void OnHidden() { m_bShown = false; }
    void OnClosedByUser()
    {
        m_bShown = false;
        m_bClosed = true;
    }
    static const GUID& GetId();

    // A new reindexing starts: 0 % and not finished; a closed banner that is
    // not on screen may show again.
    void Reset();
    bool IsShown() const { return m_bShown; }
    bool IsClosed() const { return m_bClosed; }
    int GetPercent() const;

private:
    mutable std::mutex m_cs;
    CFtsIndexController* m_pController;
    bool m_bFinished = false;
    bool m_bShown = false;
    bool m_bClosed = false;
    int m_nPercent = 0;
};

// The queue worker ("reindexThread").
class CReindexThread : public CQBSimpleThreadImpl<CReindexThread> {
public:
    CReindexThread();
    ~CReindexThread() override;

    // Starts the worker on the database, or wakes it when it runs (the
    // progress receiver is then dropped).
    bool Start(CQBBase* base, std::weak_ptr<IQBReindexProgress> progress);
    // Stops and waits; true when a thread was running.
    bool Stop();

    DWORD Run();
    // One pass over the queue; false when the database is not open or the
    // queue is empty.
    bool Reindex();
    // One item: a note or a chat message; false for anything else.
    bool ReindexItem(UINT uid);

private:
    // Waits until the user is idle and no sync runs; false when the pass must
    // end.
    bool WaitUntilAllowed();
    std::shared_ptr<IQBReindexProgress> Progress();

    std::atomic<CQBBase*> m_pBase{nullptr};
    // Items were queued while the worker ran: it looks at the queue again
    // before it ends.
    std::atomic<bool> m_bMoreQueued{false};
    std::mutex m_progressLock;
    std::weak_ptr<IQBReindexProgress> m_pProgress;
};

// A worker started on note changes that has no work of its own
// ("cleanupThread").
class CCleanupThread : public CQBSimpleThreadImpl<CCleanupThread> {
public:
    CCleanupThread();
    ~CCleanupThread() override;
    bool Start();
    DWORD Run();
};

class CFtsIndexController final : public CSingletonT<CFtsIndexController>, public IBaseNotificationListener {
public:
    CFtsIndexController();
    ~CFtsIndexController();

    // After a database was opened: the revision check, the resumed queue,
    // the Korean check and the chat messages.
    void OnDatabaseOpened(CQBBase& base);
    // Queues every note and chat message and starts the worker.
    bool ReindexAll();
    // Queues the items, shows the banner and starts the worker.
    bool QueueReindex(const std::vector<UINT>& uids);
    // Indexes the items at once on the calling thread; false for none.
    bool ReindexItems(const std::vector<UINT>& uids);
    // A Korean-speaking user, judged once per database by the interface
    // language, the keyboard layouts and the notes.
    bool IsKoreanUser();

    // IBaseNotificationListener
    void OnBaseClosing() override;
    void OnNotesUpdated(const CUidVector& uids, DWORD commitFlags) override;
    void OnNotesDeleted(const CUidVector& uids, DWORD commitFlags) override;

    // Waits until the worker has ended (the queue is empty, or it stopped).
    void WaitForWorker();
    CReindexThread& GetReindexThread() { return m_reindexThread; }
    const std::shared_ptr<CFtsUpdateNotificationDelegate>& GetBanner() const { return m_pBanner; }

private:
    bool IsBaseUsable() const;
    void StartWorkerWithBanner();
    bool NotesContainAnyWord(const std::vector<CString>& words, double share);

    CReindexThread m_reindexThread;
    CCleanupThread m_cleanupThread;
    std::shared_ptr<CFtsUpdateNotificationDelegate> m_pBanner;
    CQBBase* m_pBase = nullptr;
    bool m_bRegistered = false;
};
