#pragma once
// What the user interface hears of synchronisation: the listener interface,
// the summary of a finished run, the status values and the texts of the run
// error codes. The sync controller delivers every notification on the
// user-interface thread through idle-time calls.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace quillbox::orbis {
class SyncState;
}

// Status values of a run (SetStatus).
enum SyncStatus : int {
    SyncStatusNone = 0,
    SyncStatusStarting = 1,
    SyncStatusAuthenticating = 2,
    SyncStatusReceiving = 3,
    SyncStatusProcessing = 4,
    SyncStatusSending = 5,
    SyncStatusCompleted = 8,
    SyncStatusCancelled = 9,
    SyncStatusFailed = 10,
};

// Flags of a run (StartSync).
inline constexpr DWORD SyncRunAutomatic = 0x1;
inline constexpr DWORD SyncRunPublicShare = 0x40;
inline constexpr DWORD SyncRunNoGroupsUpdate = 0x100;

struct SyncRunSummary {
    int status = 0;
    int error = 0;
    std::vector<UINT> receivedIds;
    std::vector<UINT> sentIds;
    std::vector<UINT> failedLinkedNotebookIds;
    double elapsedDays = 0;
    ULONGLONG bytesReceived = 0;
    ULONGLONG bytesSent = 0;
};

// Implemented by user-interface objects; every call on the UI thread.
class ISyncNotificationListener {
public:
    virtual void OnSyncStarting(DWORD /*flags*/) {}
    // The summary is valid during the call only.
    virtual void OnSyncFinished(DWORD /*flags*/, const SyncRunSummary* /*summary*/) {}
    virtual void OnSyncStatusChange(int /*status*/) {}
    virtual void OnSyncProgress(unsigned /*done*/, unsigned /*total*/) {}
    virtual void OnSyncStateReceived(const quillbox::orbis::SyncState* /*state*/) {}

protected:
    ~ISyncNotificationListener() = default;
};

// The error code a linked notebook's failure reports; the run gives one
// message per failed notebook instead of a code text.
inline constexpr int kSyncErrorLinkedNotebooks = 21;

// The string key of a run error code ("SyncError_unknown" for codes
// without one, 21 included).
CString SyncErrorKey(int code);
// The user's text of a run error code; "Error: <code>" for unknown codes.
CString SyncErrorMessage(int code);
