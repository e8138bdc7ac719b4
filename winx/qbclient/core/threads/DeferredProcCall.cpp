#include "qbclient/core/threads/DeferredProcCall.h"

#include "qbclient/core/threads/CriticalSectionLock.h"

#include <memory>
#include <utility>

namespace {

// Gives a taken call back on every way out of its run, exceptions included.
struct CallReleaser {
    void operator()(CDeferredProcCall* call) const { call->Release(); }
};
using HeldCall = std::unique_ptr<CDeferredProcCall, CallReleaser>;

}  // namespace

CDeferredProcCallList::CDeferredProcCallList(IDeferredProcCallListCallback* observer, CDeferredProcCallList* next)
    : m_observer(observer), m_next(next)
{
}

CDeferredProcCallList::~CDeferredProcCallList()
{
    ReleaseAll();
}

void CDeferredProcCallList::InsertFront(CDeferredProcCall* call)
{
    if (!call)
        return;
    if (m_observer)
        m_observer->OnQueued(this, call);
    CCriticalSectionLock lock(m_lock);
    m_entries.push_front(call);
}

void CDeferredProcCallList::Append(CDeferredProcCall* call)
{
    if (!call)
        return;
    if (m_observer)
        m_observer->OnQueued(this, call);
    CCriticalSectionLock lock(m_lock);
    m_entries.push_back(call);
}

CDeferredProcCall* CDeferredProcCallList::TakeFront()
{
    CCriticalSectionLock lock(m_lock);
    if (m_entries.empty())
        return nullptr;
    CDeferredProcCall* call = m_entries.front();
    m_entries.pop_front();
    return call;
}

void CDeferredProcCallList::ExecuteAll()
{
    while (CDeferredProcCall* taken = TakeFront()) {
        HeldCall call(taken);
        if (m_observer)
            m_observer->OnDequeued(this, call.get());
        call->Execute();
    }
}

void CDeferredProcCallList::ReleaseAll()
{
    std::deque<CDeferredProcCall*> entries;
    {
        CCriticalSectionLock lock(m_lock);
        entries.swap(m_entries);
    }
    // Released outside the lock: a call's destructor may queue again.
    for (CDeferredProcCall* call : entries)
        call->Release();
}

size_t CDeferredProcCallList::GetCount() const
{
    CCriticalSectionLock lock(m_lock);
    return m_entries.size();
}
