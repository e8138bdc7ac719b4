#pragma once
// MaterialInsertTask: one piece of work for the material database thread,
// which stores files or note resources as materials, and the worker that
// runs such tasks as the material library registers it.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MaterialInfo;

struct MaterialInsertTask {
    // Carried unchanged to the result; 3 for files the user added.
    std::int32_t kind = 0;
    std::vector<CString> files;       // full paths
    std::vector<UINT> resources;      // uids of note resources
    // Filled by the worker with the materials actually stored.
    std::vector<std::shared_ptr<MaterialInfo>> added;

    bool IsEmpty() const { return files.empty() && resources.empty(); }
};

// The thread that stores queued tasks, one after another.
class IMaterialInsertWorker {
public:
    virtual ~IMaterialInsertWorker() = default;
    virtual bool IsRunning() const = 0;
    // Follows the database: a disabled worker takes no task.
    virtual void SetEnabled(bool enabled) = 0;
    virtual void StartThread() = 0;
    // Appends a copy of the task to the queue and wakes the thread.
    virtual void PushTask(const MaterialInsertTask& task) = 0;
    // Stops the thread and waits for it; queued tasks stay queued.
    virtual void ExtThread() = 0;
};
