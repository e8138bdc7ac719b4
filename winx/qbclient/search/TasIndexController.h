#pragma once
// The upkeep of the type-ahead index ("tas"): CTasIndexController keeps the
// notes to index in the persistent queue TASREINDEXQUEUE and works it off on
// CTasReindexThread in batches of 10 notes. It rebuilds the whole index
// when the stored revision (TASFTSREV) is not the current one (2), and then
// opens a progress dialog for more than 25 notes. Nothing happens unless bit
// 0x1 of the option "TASOptions" is set.
//
// A batch leaves the queue in the same SQL transaction that drops its old
// rows and writes its new ones: a batch that is killed or fails half-way
// stays queued, whole.
//
// Ownership: a singleton created on first use; it owns the worker and
// borrows the database given to OnDatabaseOpened until it closes.
//
// Threads: OnDatabaseOpened, ReindexAll and GetProgressPercent run on the
// user-interface thread; the progress calls come from the worker. The done
// and total counts are plain 32-bit values read without a lock: the
// percentage is only shown.

#include "qbclient/search/ReindexProgress.h"

#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/QBThread.h"

#include "platform/Types.h"

#include <atomic>
#include <vector>

class CQBBase;

inline constexpr UINT kTasIndexRevision = 2;
inline constexpr UINT kTasBatchSize = 10;
inline constexpr UINT kTasProgressDialogMinimum = 25;

// The worker ("tasReindexThread").
class CTasReindexThread : public CQBSimpleThreadImpl<CTasReindexThread> {
public:
    CTasReindexThread();
    ~CTasReindexThread() override;

    bool Start(CQBBase* base);
    DWORD Run();
    // One pass over the queue; false when the database is not open or the
    // queue is empty.
    bool Reindex();
    // Up to 10 notes in one transaction; false when it could not commit.
    bool ReindexBatch(const std::vector<UINT>& batch);

private:
    bool MustPause() const;

    std::atomic<CQBBase*> m_pBase{nullptr};
    std::atomic<bool> m_bMoreQueued{false};
};

class CTasIndexController final : public CSingletonT<CTasIndexController>,
                            public IBaseNotificationListener,
                            public IQBTASReindexProgress {
public:
    CTasIndexController();
    ~CTasIndexController();

    // After a database was opened: the revision check and the resumed queue.
    void OnDatabaseOpened(CQBBase& base);
    // Queues every note and starts the worker.
    bool ReindexAll();
    // 0 to 100; 100 when nothing is being indexed.
    UINT GetProgressPercent() const;

    // IQBTASReindexProgress (from the worker).
    void OnReindexStarting(UINT total) override;
    void OnReindexStep(UINT count) override;
    void OnReindexFinished() override;

    // IBaseNotificationListener
    void OnBaseClosing() override;

    void WaitForWorker();
    CTasReindexThread& GetThread() { return m_thread; }

private:
    static bool IsEnabled();
    bool IsBaseUsable() const;
    bool QueueAll();

    CTasReindexThread m_thread;
    CQBBase* m_pBase = nullptr;
    bool m_bRegistered = false;
    std::atomic<bool> m_bShowProgress{false};
    std::atomic<UINT> m_nDone{0};
    std::atomic<UINT> m_nTotal{0};
};
