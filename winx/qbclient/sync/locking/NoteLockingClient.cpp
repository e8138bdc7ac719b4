#include "qbclient/sync/locking/NoteLockingClient.h"

#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/single/SingleNoteHooks.h"
#include "qbclient/sync/download/NoteUsn.h"
#include "qbclient/sync/single/SyncNote.h"

namespace qbnotelocking {

using qbsync::SyncLogDebug;

namespace {

CNoteLockingController* Controller()
{
    return CNoteLockingController::Instance();
}

int32_t MyUserId()
{
    CNoteLockingController* controller = Controller();
    return controller ? controller->GetMyUserId() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The delegate

CNoteLockingClient* CNoteLockingDelegate::ClientFor(UINT noteUid)
{
    CNoteLockingClient* client = m_link->client;
    if (m_detached || !client || noteUid != m_noteUid || client->GetNoteUid() != noteUid)
        return nullptr;
    return client;
}

bool CNoteLockingDelegate::IsStatusUpdateNeeded(UINT noteUid)
{
    std::lock_guard<std::recursive_mutex> guard(m_link->lock);
    CNoteLockingClient* client = ClientFor(noteUid);
    return client && client->GetCallback() && client->GetCallback()->OnNoteLockStatusUpdateNeeded(noteUid);
}

bool CNoteLockingDelegate::IsAcquireLockNeeded(UINT noteUid)
{
    std::lock_guard<std::recursive_mutex> guard(m_link->lock);
    CNoteLockingClient* client = ClientFor(noteUid);
    return client && client->GetCallback() && client->GetCallback()->OnNoteLockAcquireLockNeeded(noteUid);
}

void CNoteLockingDelegate::OnStatusReceived(UINT noteUid, const NoteLockState& state)
{
    std::unique_lock<std::recursive_mutex> guard(m_link->lock);
    CNoteLockingClient* client = m_detached || noteUid != m_noteUid ? nullptr : m_link->client;
    if (client)
        client->StatusReceived(this, noteUid, state);
}

// ---------------------------------------------------------------------------
// The client

CNoteLockingClient::CNoteLockingClient(CQBBase* database, void* syncContext, INoteLockingClientCallback* callback)
    : m_database(database),
      m_syncContext(syncContext),
      m_callback(callback),
      m_link(std::make_shared<CNoteLockingClientLink>()),
      m_lock(m_link->lock)
{
    m_link->client = this;
    if (qbsyncnote::CSyncNoteController* instant = qbsyncnote::CSyncNoteController::Instance())
        instant->AddSyncNoteCallback(this);
}

CNoteLockingClient::~CNoteLockingClient()
{
    if (qbsyncnote::CSyncNoteController* instant = qbsyncnote::CSyncNoteController::Peek())
        instant->RemoveSyncNoteCallback(this);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_link->client = nullptr;
    if (m_delegate)
        m_delegate->Detach();
    m_delegate.reset();
}

bool CNoteLockingClient::IsOpen() const
{
    return m_database && m_database->IsOpen();
}

UINT CNoteLockingClient::GetNoteUid()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_noteUid;
}

void CNoteLockingClient::ResetNote(UINT noteUid)
{
    SyncLogDebug(u"CNoteLockingClient::ResetNote: uid = %u, m_uid = %u\n", noteUid, m_noteUid);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_noteUid = noteUid;
    m_state = NoteLockState();
    if (m_delegate)
        m_delegate->Detach();
    m_delegate.reset();
}

std::shared_ptr<CNoteLockingDelegate> CNoteLockingClient::GetDelegate()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_delegate)
        m_delegate = std::make_shared<CNoteLockingDelegate>(m_link, m_noteUid);
    return m_delegate;
}

UINT CNoteLockingClient::GetLockedNoteLocked()
{
    if (m_noteUid == 0 || !IsOpen() || m_state.IsEmpty() || m_state.lockHolderUserId != MyUserId())
        return 0;
    return m_noteUid;
}

UINT CNoteLockingClient::GetLockedNote()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return GetLockedNoteLocked();
}

bool CNoteLockingClient::AcquireLock(UINT noteUid)
{
    SyncLogDebug(u"CNoteLockingClient::AcquireLock: uid = %u\n", noteUid);
    if (noteUid != GetNoteUid())
        ResetNote(noteUid);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CNoteLockingController* controller = Controller();
    if (controller && controller->IsNoteLockable(noteUid) && qbsync::SingleNoteHooks().CanEditNote(noteUid)) {
        if (m_state.IsEmpty() || m_state.lockHolderUserId == 0 || m_state.lockHolderUserId == MyUserId()) {
            controller->AcquireNoteLock(noteUid, GetDelegate());
            return true;
        }
    }
    SyncLogDebug(u"CNoteLockingClient::AcquireLock: Can not acquire lock for Note uid = %u\n", noteUid);
    return false;
}

bool CNoteLockingClient::ReleaseLock()
{
    SyncLogDebug(u"CNoteLockingClient::ReleaseLock: m_uid = %u\n", m_noteUid);
    UINT note = 0;
    std::shared_ptr<CNoteLockingDelegate> delegate;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        note = GetLockedNoteLocked();
        if (note == 0)
            return false;
        delegate = GetDelegate();
    }
    CNoteLockingController* controller = Controller();
    return controller && controller->ReleaseNoteLock(note, delegate);
}

bool CNoteLockingClient::RequestStatus(UINT noteUid)
{
    SyncLogDebug(u"CNoteLockingClient::RequestStatus: uid = %u\n", noteUid);
    if (noteUid != GetNoteUid())
        ResetNote(noteUid);
    std::shared_ptr<CNoteLockingDelegate> delegate;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_noteUid == 0)
            return false;
        delegate = GetDelegate();
    }
    CNoteLockingController* controller = Controller();
    if (controller && controller->IsNoteLockable(noteUid))
        return controller->GetNoteLockStatus(noteUid, delegate);
    SyncLogDebug(u"CNoteLockingClient::RequestStatus: Note  uid = %u is not shared\n", noteUid);
    return false;
}

void CNoteLockingClient::StatusReceived(const CNoteLockingDelegate* delegate, UINT noteUid,
                                        const NoteLockState& state)
{
    const int32_t me = MyUserId();
    CString holder;
    holder.Format(u"%u", static_cast<UINT>(state.lockHolderUserId));
    if (state.lockHolderUserId != 0 && state.lockHolderUserId == me)
        holder += u" (me)";
    CString viewers;
    for (int32_t viewer : state.viewingUserIds)
        viewers.AppendFormat(viewers.IsEmpty() ? u"%u" : u", %u", static_cast<UINT>(viewer));
    SyncLogDebug(u"CNoteLockingClient::StatusReceived: uid = %u, locked_by = %s, viewers = %s\n", noteUid,
                 holder.GetString(), viewers.GetString());
    if (state.IsEmpty())
        return;

    bool outdated = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (noteUid != m_noteUid || delegate != m_delegate.get())
            return;
        const bool lostLock = !m_state.IsEmpty() && m_state.lockHolderUserId != 0 &&
                              m_state.lockHolderUserId == me && state.lockHolderUserId == 0;
        m_state = state;
        if (m_callback)
            m_callback->OnNoteLockingStatusUpdated(noteUid, m_state, lostLock);
        if (!IsOpen())
            return;
        const int localUsn = qbsync::GetLocalNoteUsn(*m_database, noteUid);
        outdated = localUsn < static_cast<int>(state.noteUpdateSequenceNumber);
        if (outdated)
            SyncLogDebug(u"CNoteLockingClient::StatusReceived: uid=%u serverUsn=%u localHsn=%u UPDATING LOCAL NOTE!\n",
                         noteUid, state.noteUpdateSequenceNumber, static_cast<UINT>(localUsn));
    }
    if (!outdated || noteUid == 0)
        return;
    SyncLogDebug(u"CNoteLockingClient::DownloadOutdatedNote: uid=%u\n", noteUid);
    // The refresh runs on the instant sync's thread, never here: this may be
    // the user-interface thread, inside a caller's lock. A failure that
    // means the note was lost comes back through
    // OnSyncNoteFinishedProcessingNote.
    UploadSingleNote(noteUid);
}

bool CNoteLockingClient::UploadLockedNote()
{
    SyncLogDebug(u"CNoteLockingClient::UploadLockedNote:\n");
    UINT note = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_noteUid == 0 || !IsOpen())
            return false;
        note = GetLockedNoteLocked();
    }
    return note != 0 && UploadSingleNote(note);
}

bool CNoteLockingClient::UploadNewNote(UINT noteUid)
{
    SyncLogDebug(u"CNoteLockingClient::UploadNewNote: uid=%u\n", noteUid);
    CNoteLockingController* controller = Controller();
    if (noteUid == 0 || !IsOpen() || !controller)
        return false;
    if (!controller->IsNotebookShared(m_database->GetNoteNotebook(noteUid)) || m_database->HasGuid(noteUid))
        return false;
    return UploadSingleNote(noteUid);
}

bool CNoteLockingClient::UploadSingleNote(UINT noteUid)
{
    qbsync::CBlockProfile profile(u"CNoteLockingClient::UploadSingleNote: executed in ", nullptr);
    SyncLogDebug(u"CNoteLockingClient::UploadSingleNote: Uploading single note with uid=%u\n", noteUid);
    qbsyncnote::CSyncNoteController* instant = qbsyncnote::CSyncNoteController::Instance();
    return instant && instant->SyncNote(noteUid);
}

void CNoteLockingClient::QueueSharedNoteDeletion(UINT noteUid)
{
    QueueOnIdle([noteUid] { qbsync::SingleNoteHooks().DeferredDeleteSharedNote(noteUid); },
                u"DeferredDeleteSharedNote");
}

void CNoteLockingClient::OnSyncNoteFinishedProcessingNote(UINT noteUid, int result, int errorDetail)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_noteUid == 0 || m_noteUid != noteUid || result != qbsyncnote::kSyncNoteFailed)
        return;
    if ((errorDetail == qbsync::kSyncNoteTokenRejected || errorDetail == qbsync::kSyncNoteNotOnService) && IsOpen() &&
        m_database->IsInList(noteUid, m_database->Aid(AttrDict::SHARED_NOTES)))
        QueueSharedNoteDeletion(noteUid);
}

}  // namespace qbnotelocking
