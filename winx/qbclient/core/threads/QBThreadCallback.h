#pragma once
// The process-wide observer of worker threads: told when each worker starts
// and ends, on the worker's own thread. The application installs its
// implementation at start-up; core holds it weakly, so workers skip the calls
// while none is installed or after it has gone away.

#include "platform/Types.h"

#include <memory>

class IQBThreadCallback {
public:
    virtual ~IQBThreadCallback() = default;

    virtual void OnQBThreadStarting(DWORD threadId, const char16_t* name) = 0;
    virtual void OnQBThreadEnding(DWORD threadId, const char16_t* name) = 0;
};

// Installs the observer (an empty reference removes it).
void SetQBThreadCallback(std::weak_ptr<IQBThreadCallback> callback);

// A strong reference for the time of one thread's run; empty when none is
// installed or it has been destroyed.
std::shared_ptr<IQBThreadCallback> GetQBThreadCallback();
