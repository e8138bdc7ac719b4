#pragma once
// What one download pass and the download tasks it started stored: the
// written uids and the bytes moved, merged under one lock because the
// tasks report from pool threads while the pass goes on.

#include "qbclient/store/values/UidVector.h"

#include "platform/Sync.h"

#include <cstdint>
#include <utility>

namespace qbsync {

class CPassResults {
public:
    void Add(const CUidVector& written, std::uint64_t bytesReceived, std::uint64_t bytesSent)
    {
        CCriticalSectionScope hold(m_lock);
        m_uids.InsertAll(written.GetUids());
        m_bytesReceived += bytesReceived;
        m_bytesSent += bytesSent;
    }
    // Inserts the written uids into `target`; whether there were any.
    bool MergeInto(CUidVector& target)
    {
        CCriticalSectionScope hold(m_lock);
        if (&target != &m_uids)
            target.InsertAll(m_uids.GetUids());
        return m_uids.GetCount() != 0;
    }
    std::uint64_t TakeBytesReceived()
    {
        CCriticalSectionScope hold(m_lock);
        return std::exchange(m_bytesReceived, 0);
    }
    std::uint64_t TakeBytesSent()
    {
        CCriticalSectionScope hold(m_lock);
        return std::exchange(m_bytesSent, 0);
    }

private:
    CCriticalSection m_lock;
    CUidVector m_uids;
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_bytesSent = 0;
};

}  // namespace qbsync
