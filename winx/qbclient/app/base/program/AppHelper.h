#pragma once
// CAppHelper: the application's observer of every byte buffer and every
// worker thread. It writes the few buffer growths that matter (blocks of
// 100 MiB and more, failed allocations) and each worker's start and end to
// the process log.
//
// Ownership: InitProgramStatics builds one and installs it; buffers and
// workers hold it only weakly, so a call after TermProgramStatics dropped it
// does nothing.
//
// Threads: called on whatever thread grows a buffer or runs a worker; it
// keeps no state of its own.

#include "qbclient/core/buffers/BufferCallbacks.h"
#include "qbclient/core/threads/QBThreadCallback.h"

class CAppHelper final : public IBufferCallbacks, public IQBThreadCallback {
public:
    // Growths above this many bytes are logged.
    static constexpr UINT kLargeAllocationBytes = 104857599;

    void OnAllocate(UINT newCapacity) override;
    void OnAllocateFailed(UINT newCapacity) override;
    void OnQBThreadStarting(DWORD threadId, const char16_t* name) override;
    void OnQBThreadEnding(DWORD threadId, const char16_t* name) override;
};
