#pragma once
// The worker side of the note viewers: batches of note uids asked about on
// "noteViewersThread" with the note-store method getViewersForNotes, the
// notes grouped by the note store that holds them and at most 150 in one
// call. Answers go back to the user-interface thread through the deferred
// call "NoteLockStatusReporter".

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/locking/NoteLockState.h"
#include "qbclient/sync/single/FifoRequestThread.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CQBBase;

namespace qbnotelocking {

class CNoteViewersRequest {
public:
    explicit CNoteViewersRequest(CUidVector notes) : m_notes(std::move(notes)) {}
    void Process();
    const CUidVector& GetNotes() const { return m_notes; }

private:
    CUidVector m_notes;
};

class CNoteViewersRequestDelegate : public qbsync::CNoteStoreClientDelegate {
public:
    // The service's limit of statuses in one call.
    static constexpr size_t kMaxNotesPerCall = 150;

    CNoteViewersRequestDelegate(CQBBase& base, const CUidVector& notes) : m_base(base), m_notes(notes) {}
    bool Execute(qbsync::CNoteStoreClient& client) override;
    bool RequestViewers(const std::vector<UINT>& notes);
    void DeliverResult(const std::map<std::string, quillbox::orbis::NoteLockStatus>& result, double expiry);

private:
    CQBBase& m_base;
    CUidVector m_notes;
    qbsync::CNoteStoreClient* m_client = nullptr;
    std::map<std::string, UINT> m_uidOfGuid;
};

class CNoteViewersThread : public qbsync::CFifoRequestThread<CNoteViewersRequest> {
public:
    CNoteViewersThread();

    void AddRequest(std::shared_ptr<CNoteViewersRequest> request) { Enqueue(std::move(request)); }
    // The note is in the running request or a queued one.
    bool IsNoteBeingAsked(UINT noteUid) const;

protected:
    const LogTexts& GetLogTexts() const override
    {
        static constexpr LogTexts kTexts{u"CNoteViewersThread::Start: \n",
                                         u"CNoteViewersThread::Start: can't create thread, error: %s\n",
                                         u"CNoteViewersThread::Run: STARTING tid=%04x\n",
                                         u"CNoteViewersThread::Run: exiting thread\n",
                                         u"CNoteViewersThread::Run: FINISHED tid=%04x\n"};
        return kTexts;
    }
    void RunRequest(CNoteViewersRequest& request) override { request.Process(); }
};

}  // namespace qbnotelocking
