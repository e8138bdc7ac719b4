#pragma once
// The state of a sync task or a writer task. Only the task's own run writes
// Completed, Stopped or Failed; every waiter takes any state other than
// Completed after the done event as "not completed".

namespace qbsync {

enum class SyncTaskState : int {
    Created = 0,
    Queued = 1,
    Running = 2,
    Completed = 3,
    Stopped = 4,
    Failed = 5,
};

}  // namespace qbsync
