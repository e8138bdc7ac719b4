#pragma once
// CCrashReporterState: the crash reporter's process-wide settings (the
// program's and the system's names, the crash folder, the option word, the
// device identifier, the revision) and the developer information, which
// shape the next report.
//
// After every change a serialised copy is published for the crash handlers
// (PublishSettings), so that a crash hands the latest one to the writer
// without allocating or locking.
//
// Ownership: one per process (Instance), made on first use.
// Threads: any thread; each change is published whole.

#include "qbcrashrep/CrashInfoMap.h"
#include "qbcrashrep/CrashSettings.h"

#include <mutex>

class CCrashReporterState {
public:
    static CCrashReporterState& Instance();

    // Reads the program's and the system's names (once).
    void InitHostInfo();

    template <class Change>
    void Update(Change change)
    {
        std::lock_guard lock(m_lock);
        change(m_settings);
        PublishLocked();
    }

    CCrashInfoMap& Info() { return m_info; }
    // Publishes the settings again (after a change of the information).
    void Publish();
    // The settings as they are now, with the names read.
    CCrashSettings Snapshot();

private:
    CCrashReporterState() = default;
    void PublishLocked();

    std::recursive_mutex m_lock;
    CCrashSettings m_settings;
    CCrashInfoMap m_info;
    bool m_hostKnown = false;
};
