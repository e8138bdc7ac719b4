#pragma once
// The interfaces through which the sync engine reaches the sync controller.
// The controller implements them and stores them in the sync context; the
// engine calls them on its own threads, so an implementation reaches the
// user interface only through deferred calls.

#include <cstdint>

struct ActivityLogEntry;

namespace quillbox::orbis {
class ClientSyncRateConfig;
class Note;
class SyncState;
}  // namespace quillbox::orbis

namespace qbsync {

class ISyncUsageMetricsCallback {
public:
    // The usage-metrics session count to send; `count` is left alone when
    // there is none to send.
    virtual void GetUsageMetricsSession(std::int32_t& count) = 0;

protected:
    ~ISyncUsageMetricsCallback() = default;
};

class ISyncActivityLogCallback {
public:
    // One event of the activity log; the entry is valid during the call only.
    virtual void AddActivityLogEntry(const ActivityLogEntry& entry) = 0;

protected:
    ~ISyncActivityLogCallback() = default;
};

class ISyncStateCallback {
public:
    // The state is valid during the call only.
    virtual void OnSyncStateReceived(const quillbox::orbis::SyncState* state) = 0;
    // The account's state was stored after a download pass.
    virtual void OnSyncStateStored(const quillbox::orbis::SyncState*) {}

protected:
    ~ISyncStateCallback() = default;
};

class ISyncConflictCallback {
public:
    virtual void OnSyncConflict(const quillbox::orbis::Note& note) = 0;

protected:
    ~ISyncConflictCallback() = default;
};

class ISyncRateConfigCallback {
public:
    // True when the configuration was handled.
    virtual bool OnSyncRateConfigChanged(const quillbox::orbis::ClientSyncRateConfig& config) = 0;

protected:
    ~ISyncRateConfigCallback() = default;
};

}  // namespace qbsync
