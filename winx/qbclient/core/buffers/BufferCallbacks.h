#pragma once
// The allocation observer of every CBuffer.
//
// Buffers grow all over the program; the few growths that matter (very large
// blocks, failed allocations) should reach the log. Core cannot log through
// the application, so it declares this observer and keeps one process-wide
// weak reference to it: the application installs its implementation at
// start-up, before worker threads start, and buffers simply skip the call
// while none is installed or after it has gone away.

#include "platform/Types.h"

#include <memory>

class IBufferCallbacks {
public:
    virtual ~IBufferCallbacks() = default;

    // Called just before a buffer reallocates, with the capacity it is about
    // to request.
    virtual void OnAllocate(UINT newCapacity) = 0;

    // Called when that reallocation failed; the buffer is unchanged. A
    // capacity that would not fit in 32 bits is refused without an attempt
    // and reported here as 0xFFFFFFFF.
    virtual void OnAllocateFailed(UINT newCapacity) = 0;
};

// Installs the process-wide observer (an empty reference removes it). The
// buffers hold it weakly: its owner decides how long it lives.
void SetBufferCallbacks(std::weak_ptr<IBufferCallbacks> callbacks);

// A strong reference to the installed observer for the time of one call;
// empty when none is installed or it has been destroyed.
std::shared_ptr<IBufferCallbacks> GetBufferCallbacks();
