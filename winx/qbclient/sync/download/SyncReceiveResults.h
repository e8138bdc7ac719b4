#pragma once
// What one download pass received, as its phase takes it afterwards: the
// uids written and the bytes sent and received. The pass's download tasks
// report into it from their own threads, so every access holds its lock.

#include "qbclient/store/values/UidVector.h"

#include "platform/Sync.h"

#include <cstdint>

namespace qbsync {

class CSyncReceiveResults {
public:
    // Merges the written uids and byte counts of a finished task.
    void AddResults(const CUidVector& written, std::uint64_t bytesReceived, std::uint64_t bytesSent);
    // Merges the written uids into `uids`.
    void CollectReceivedUids(CUidVector& uids);
    // The byte counts since the last take, set back to 0.
    std::uint64_t TakeReceivedBytes();
    std::uint64_t TakeSentBytes();

private:
    CCriticalSection m_resultsLock;
    CUidVector m_receivedUids;
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_bytesSent = 0;
};

}  // namespace qbsync
