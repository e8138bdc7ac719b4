#pragma once
// The activity log: a per-account history of what happened to the user's
// notes and notebooks, kept beside the note database in
// "<database path>.activitylog" so that the activity feed can list the
// newest entries.
//
// The file is a haystack of "QBL2" records: key 0 holds the feed's side
// records by sub-key; keys 1, 2, 3... hold one entry each in the order
// written, under the entry's day number as sub-key. Each opening keeps the
// entries of the 14 newest days that have entries, plus the newest entry of
// the 15th, and deletes the rest.
//
// Entries may come from any thread (the sync engine); they are written on
// the user-interface thread at idle time.

#include "qbclient/store/notedb/ActivityLogEntry.h"
#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/haystack/Haystack.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Sync.h"
#include "platform/Types.h"

#include <mutex>
#include <vector>

class CActivityLog {
public:
    // Days with entries that an opening keeps whole.
    static constexpr UINT kKeptDays = 14;

    CActivityLog();
    ~CActivityLog();
    CActivityLog(const CActivityLog&) = delete;
    CActivityLog& operator=(const CActivityLog&) = delete;

    // Opens (or creates) the file of the open note database and prunes old
    // days; false when no database is open or the file cannot be opened.
    bool OpenLog(DWORD flags = 0);
    void CloseLog();
    bool IsOpen() const;

    // Whether an entry belongs in the log at all.
    static bool Accepts(const ActivityLogEntry& entry);
    // Queues the writing of an accepted entry; true when queued.
    bool AddEntry(const ActivityLogEntry& entry);
    // Writes the entry under the next key (the log is opened when needed).
    bool WriteEntry(const ActivityLogEntry& entry);
    // Appends up to `max` entries (0: all), newest first; true when the list
    // is not empty afterwards.
    bool ReadEntries(std::vector<ActivityLogEntry>& list, UINT max);
    // The feed's side records (key 0).
    bool ReadSideRecord(CBuffer& buffer, UINT subKey);
    bool WriteSideRecord(const CBuffer& buffer, UINT subKey);

private:
    bool EnsureOpen();
    void Prune();

    mutable std::recursive_mutex m_stateLock;  // guards opening and closing
    CHaystack m_haystack;
    bool m_open = false;
};

// Writes one entry to the log when the user-interface thread is idle.
class ActivityLogger : public COnIdleDPC {
public:
    // The log must outlive the queued call.
    ActivityLogger(CActivityLog* log, const ActivityLogEntry& entry)
        : COnIdleDPC(u"ActivityLogger"), m_log(log), m_entry(entry)
    {
    }
    void Execute() override { m_log->WriteEntry(m_entry); }

private:
    CActivityLog* m_log;
    ActivityLogEntry m_entry;
};

class IActivityLogNotification {
protected:
    ~IActivityLogNotification() = default;
};

class IActivityLogNotificationListener : public IActivityLogNotification {
public:
    // Called on the thread that logged the entry.
    virtual void OnActivityLogEntryAdded(const ActivityLogEntry& entry) = 0;

protected:
    ~IActivityLogNotificationListener() = default;
};

// The process-wide owner of the activity log: filters and queues entries,
// tells its listeners of each accepted one, and closes the file when the
// database closes.
class CActivityLogController : public CSingletonT<CActivityLogController>, public IBaseNotificationListener {
public:
    CActivityLogController();
    virtual ~CActivityLogController();
    CActivityLogController(const CActivityLogController&) = delete;
    CActivityLogController& operator=(const CActivityLogController&) = delete;

    // Any thread; true when the entry was accepted.
    bool LogEntry(const ActivityLogEntry& entry);

    bool AddListener(IActivityLogNotificationListener* listener);
    bool RemoveListener(IActivityLogNotificationListener* listener);

    CActivityLog& GetLog() { return m_log; }

    void OnBaseClosing() override;

private:
    CActivityLog m_log;
    CCriticalSection m_listenersLock;
    std::vector<IActivityLogNotificationListener*> m_listeners;
};
