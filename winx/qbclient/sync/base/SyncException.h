#pragma once
// The exception by which a sync step asks its phase to stop, retry or give
// up. It carries one code; each phase decides what to do by it.

#include <exception>

namespace qbsync {

enum SyncExceptionCode : int {
    SYNC_EXCEPTION_RETRY = 1,           // retry the phase
    SYNC_EXCEPTION_STOPPED = 2,         // a stop was requested
    SYNC_EXCEPTION_CACHE_UNUSABLE = 3,  // the phase's chunk cache is unusable
    SYNC_EXCEPTION_WRITE_FAILED = 4,    // a local write failed
    SYNC_EXCEPTION_CANNOT_GO_ON = 5,    // the step cannot go on
};

class CSyncException : public std::exception {
public:
    explicit CSyncException(int code) : m_code(code) {}
    int GetCode() const { return m_code; }
    const char* what() const noexcept override { return "qbsync::CSyncException"; }

private:
    int m_code;
};

}  // namespace qbsync
