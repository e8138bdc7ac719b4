#pragma once
// The note lock worker: runs the controller's lock requests one at a time,
// in arrival order, on "noteLockingThread", which starts on demand and ends
// after 15 s without work. Each request makes one service call and hands
// the result back to the controller.

#include "qbclient/sync/single/FifoRequestThread.h"

#include "platform/Types.h"

#include <memory>

namespace qbnotelocking {

class CNoteLockingRequest {
public:
    explicit CNoteLockingRequest(UINT noteUid) : m_noteUid(noteUid) {}
    virtual ~CNoteLockingRequest() = default;
    virtual void Process() = 0;
    // The request's kind bit when it is for that note, else 0.
    UINT GetKindFor(UINT noteUid) const { return noteUid == m_noteUid ? Kind() : 0; }
    virtual UINT Kind() const = 0;
    UINT GetNoteUid() const { return m_noteUid; }

protected:
    const UINT m_noteUid;
};

inline constexpr UINT kStatusRequest = 1;
inline constexpr UINT kAcquireRequest = 2;
inline constexpr UINT kReleaseRequest = 4;

class CNoteLockStatusRequest : public CNoteLockingRequest {
public:
    using CNoteLockingRequest::CNoteLockingRequest;
    void Process() override;
    UINT Kind() const override { return kStatusRequest; }
};

class CAcquireNoteLockRequest : public CNoteLockingRequest {
public:
    using CNoteLockingRequest::CNoteLockingRequest;
    void Process() override;
    UINT Kind() const override { return kAcquireRequest; }
};

class CReleaseNoteLockRequest : public CNoteLockingRequest {
public:
    using CNoteLockingRequest::CNoteLockingRequest;
    void Process() override;
    UINT Kind() const override { return kReleaseRequest; }
};

class CNoteLockingThread : public qbsync::CFifoRequestThread<CNoteLockingRequest> {
public:
    CNoteLockingThread();

    // Dropped unless the database is open and the program not ending; a
    // database being closed takes only releases.
    void AddRequest(std::shared_ptr<CNoteLockingRequest> request);
    // OR of the kind bits of the running and queued requests for the note.
    UINT GetPendingKinds(UINT noteUid) const;

protected:
    const LogTexts& GetLogTexts() const override
    {
        static constexpr LogTexts kTexts{u"CNoteLockingThread::Start: \n",
                                         u"CNoteLockingThread::Start: can't create thread, error: %s\n",
                                         u"CNoteLockingThread::Run: STARTING tid=%04x\n",
                                         u"CNoteLockingThread::Run: exiting thread\n",
                                         u"CNoteLockingThread::Run: FINISHED tid=%04x\n"};
        return kTexts;
    }
    void RunRequest(CNoteLockingRequest& request) override;
    bool CanContinue() const override;
};

}  // namespace qbnotelocking
