#pragma once
// The phases of a sync run. Each is a sync task of its own, started by the
// run on the sync thread pool and waited for; it carries the run's flag
// word, a callback pointer (always null for a phase) and its results. The
// phases whose work other parts of the sync engine bring (business, linked
// notebooks, item styles, shortcuts, messaging, attached notes) complete
// without work until then.

#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/store/values/UidVector.h"
#include "platform/Types.h"

namespace qbsync {

// Bits of the run's flag word that the run itself reads.
inline constexpr DWORD SyncRunLimited = 0x2;
inline constexpr DWORD SyncRunShortcuts = 0x10;
inline constexpr DWORD SyncRunMessaging = 0x20;

class CSyncPhaseTask : public CSyncTask {
public:
    ~CSyncPhaseTask() override;
    DWORD Run() override;

    DWORD m_flags = 0;
    void* m_pCallback = nullptr;
    // Left by the account, business and linked-notebooks phases: the
    // note store client's failure classification, 0 for none.
    int m_errorCode = 0;
    CUidVector m_receivedUids;
    CUidVector m_sentUids;
    CUidVector m_quotaReachedNotebookUids;

protected:
    CSyncPhaseTask(CQBBase* base, void* context, const char16_t* name, const char16_t* className);
    // The phase's work; true when it completed.
    virtual bool RunPhase() = 0;

private:
    const char16_t* const m_className;
};

// A phase whose work is not there yet: it completes at once.
class CSyncEmptyPhaseTask : public CSyncPhaseTask {
protected:
    using CSyncPhaseTask::CSyncPhaseTask;
    bool RunPhase() override { return true; }
};

#define QBSYNC_EMPTY_PHASE(Class, TaskName)                                                                  \
    class Class : public CSyncEmptyPhaseTask {                                                               \
    public:                                                                                                  \
        Class(CQBBase* base, void* context) : CSyncEmptyPhaseTask(base, context, TaskName, u"" #Class) {}    \
    }

QBSYNC_EMPTY_PHASE(CSyncBusinessTask, u"syncBusinessTask");
QBSYNC_EMPTY_PHASE(CSyncItemStylesTask, u"syncItemStylesTask");
QBSYNC_EMPTY_PHASE(CSyncShortcutsTask, u"syncShortcutsTask");
QBSYNC_EMPTY_PHASE(CSyncMessagingTask, u"syncMessagingTask");
QBSYNC_EMPTY_PHASE(CSyncAttachedNotesTask, u"syncAttachedNotesTask");

#undef QBSYNC_EMPTY_PHASE

}  // namespace qbsync
