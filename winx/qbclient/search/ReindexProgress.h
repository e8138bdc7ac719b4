#pragma once
// The receivers of reindexing progress: the full-text worker's
// (IQBReindexProgress: done of total per item) and the type-ahead worker's
// (IQBTASReindexProgress: notes per batch).

#include "platform/Types.h"

class IQBReindexProgress {
public:
    virtual ~IQBReindexProgress() = default;
    virtual void OnReindexStarting() = 0;
    virtual void OnReindexStep(UINT done, UINT total) = 0;
    virtual void OnReindexFinished() = 0;
};

class IQBTASReindexProgress {
public:
    virtual void OnReindexStarting(UINT total) = 0;
    virtual void OnReindexStep(UINT count) = 0;
    virtual void OnReindexFinished() = 0;

protected:
    ~IQBTASReindexProgress() = default;
};
