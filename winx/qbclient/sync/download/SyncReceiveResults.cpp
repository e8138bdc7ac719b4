#include "qbclient/sync/download/SyncReceiveResults.h"

#include <utility>

namespace qbsync {

void CSyncReceiveResults::AddResults(const CUidVector& written, std::uint64_t bytesReceived, std::uint64_t bytesSent)
{
    CCriticalSectionScope hold(m_resultsLock);
    m_receivedUids.InsertAll(written.GetUids());
    m_bytesReceived += bytesReceived;
    m_bytesSent += bytesSent;
}

void CSyncReceiveResults::CollectReceivedUids(CUidVector& uids)
{
    CCriticalSectionScope hold(m_resultsLock);
    uids.InsertAll(m_receivedUids.GetUids());
}

std::uint64_t CSyncReceiveResults::TakeReceivedBytes()
{
    CCriticalSectionScope hold(m_resultsLock);
    return std::exchange(m_bytesReceived, 0);
}

std::uint64_t CSyncReceiveResults::TakeSentBytes()
{
    CCriticalSectionScope hold(m_resultsLock);
    return std::exchange(m_bytesSent, 0);
}

}  // namespace qbsync
