#include "qbclient/sync/locking/NoteLockingDelegates.h"

#include "qbclient/api/orbis/Errors_types.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/single/SingleNoteHooks.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <cstdint>

namespace qbnotelocking {

using qbsync::SyncLogError;
using qbsync::SyncLogInfo;

namespace {

constexpr UINT kTitleLogLimit = 40;
constexpr UINT kNoUpdateNotes = 4;
constexpr int32_t kPermissionDenied = 3;

unsigned Address(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

CString TimestampText(int64_t timestamp)
{
    double date = 0;
    TimestampToDate(timestamp, date);
    CString text;
    FormatDateText(UtcDateToLocal(date), text);
    return text;
}

}  // namespace

bool CallWithClientHandlers(qbsync::CNoteStoreClient& client, const std::function<void()>& call,
                            const char16_t* unknownLine)
{
    try {
        call();
        return true;
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        client.HandleOrbisUserException(failure);
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        client.HandleOrbisSystemException(failure);
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        client.HandleOrbisNotFoundException(failure);
    } catch (const apache::thrift::protocol::TProtocolException& failure) {
        client.HandleTProtocolException(failure);
    } catch (const apache::thrift::transport::TTransportException& failure) {
        client.HandleTTransportException(failure);
    } catch (const apache::thrift::TException& failure) {
        client.HandleTException(failure);
    } catch (...) {
        SyncLogError(u"%s", unknownLine);
    }
    return false;
}

// ---------------------------------------------------------------------------
// The base

bool CNoteLockingDelegateBase::IsSharedNote()
{
    return m_base.IsInList(m_noteUid, m_base.Aid(AttrDict::SHARED_NOTES));
}

bool CNoteLockingDelegateBase::SelectNoteStore(qbsync::CNoteStoreClient& client)
{
    const UINT notebook = m_base.GetNoteNotebook(m_noteUid);
    if (notebook != 0 && m_base.IsInList(notebook, m_base.Aid(AttrDict::LINKED_NOTEBOOKS))) {
        const std::string shard = m_base.GetText(notebook, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHARDID)).ToUtf8();
        const UINT restrictions = m_base.GetUInt(notebook, m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS));
        if ((restrictions & kNoUpdateNotes) != 0 && m_base.HasModifyNoteShare(m_noteUid) &&
            !shard.empty()) {
            client.CreateNoteStoreClient(shard, false);
            return true;
        }
        qbsync::CQBBaseNoteDatabase database(m_base);
        return client.ConnectToSharedNotebookShard(&database, notebook);
    }
    if (notebook == 0 && IsSharedNote()) {
        const std::string shard = m_base.GetText(m_noteUid, m_base.Aid(AttrDict::SHAREDNOTE_SHARDID)).ToUtf8();
        if (shard.empty())
            return false;
        client.CreateNoteStoreClient(shard, false);
    }
    return true;
}

bool CNoteLockingDelegateBase::Execute(qbsync::CNoteStoreClient& client)
{
    GUID guid = GUID_NULL;
    if (!m_base.GetItemGuid(m_noteUid, guid) || guid == GUID_NULL)
        return false;
    bool selected = true;
    CallWithClientHandlers(
        client,
        [&] {
            selected = SelectNoteStore(client);
            if (selected)
                Call(client, GuidToStdString(guid));
        },
        u"[NoteLocking] Unknown exception while processing note locking request");
    return selected;
}

bool CNoteLockingDelegateBase::ToNoteLockState(NoteLockState& state) const
{
    state = NoteLockState();
    if (m_result.noteUpdateSequenceNumber != 0)
        state.FromNoteLockStatus(m_result);
    return !state.IsEmpty();
}

void CNoteLockingDelegateBase::QueueSharedNoteDeletion()
{
    const UINT uid = m_noteUid;
    QueueOnIdle([uid] { qbsync::SingleNoteHooks().DeferredDeleteSharedNote(uid); }, u"DeferredDeleteSharedNote");
}

bool CNoteLockingDelegateBase::HandleLostSharedNote(qbsync::CNoteStoreClient& client,
                                                    const quillbox::orbis::OrbisUserException& failure)
{
    if (failure.errorCode != kPermissionDenied || failure.parameter != "authenticationToken" || !IsSharedNote())
        return false;
    client.HandleOrbisUserException(failure);
    QueueSharedNoteDeletion();
    return true;
}

bool CNoteLockingDelegateBase::HandleLostSharedNote(qbsync::CNoteStoreClient& client,
                                                    const quillbox::orbis::OrbisNotFoundException& failure)
{
    if (failure.identifier != "Note.guid" || !IsSharedNote())
        return false;
    client.HandleOrbisNotFoundException(failure);
    QueueSharedNoteDeletion();
    return true;
}

CString CNoteLockingDelegateBase::LogTitle()
{
    return TruncateWithEllipsis(m_base.GetItemNameString(m_noteUid, true), kTitleLogLimit);
}

CString CNoteLockingDelegateBase::DescribeUser(int32_t userId)
{
    if (const UINT user = m_base.FindUserByUserId(static_cast<UINT>(userId))) {
        const CString name = m_base.GetItemNameString(user, false);
        if (!name.IsEmpty())
            return name;
    }
    if (static_cast<UINT>(userId) == m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::SYNC_USERID)))
        return u"(me)";
    CString text;
    text.Format(u"%d", userId);
    return text;
}

void CNoteLockingDelegateBase::LogLockStatus()
{
    SyncLogInfo(u"* noteUpdateSequenceNumber: %u", static_cast<UINT>(m_result.noteUpdateSequenceNumber));
    CString viewers;
    for (int32_t viewer : m_result.viewingUserIds) {
        if (!viewers.IsEmpty())
            viewers += u" ";
        viewers += DescribeUser(viewer);
    }
    SyncLogInfo(u"* viewingUserIds: %S", viewers.IsEmpty() ? "<none>" : viewers.ToUtf8().c_str());
    if (m_result.lockHolderUserId == 0)
        return;
    SyncLogInfo(u"* lockHolderUserId: %S", DescribeUser(m_result.lockHolderUserId).ToUtf8().c_str());
    SyncLogInfo(u"* lockRenewBy: %s", TimestampText(m_result.lockRenewBy).GetString());
    if (m_result.__isset.currentTime)
        SyncLogInfo(u"* currentTime: %s", TimestampText(m_result.currentTime).GetString());
    else
        SyncLogInfo(u"* currentTime: N/A");
}

// ---------------------------------------------------------------------------
// The three calls

CAcquireNoteLockDelegate::CAcquireNoteLockDelegate(CQBBase& base, UINT noteUid)
    : CNoteLockingDelegateBase(base, noteUid)
{
    qb::ProcessLogger().LogDebug(u"CAcquireNoteLockDelegate::ctor: %08x uid=%u\n", Address(this), noteUid);
}

CAcquireNoteLockDelegate::~CAcquireNoteLockDelegate()
{
    qb::ProcessLogger().LogDebug(u"CAcquireNoteLockDelegate::dtor: %08x uid=%u\n", Address(this), m_noteUid);
}

void CAcquireNoteLockDelegate::Call(qbsync::CNoteStoreClient& client, const std::string& guid)
{
    SyncLogInfo(u"[NoteLocking] Acquiring note lock for \"%s\"", LogTitle().GetString());
    SyncLogInfo(u"* guid=%S", ("{" + guid + "}").c_str());
    try {
        client.acquireNoteLock(m_result, guid);
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        if (!HandleLostSharedNote(client, failure)) {
            const bool refused = failure.errorCode == kPermissionDenied &&
                                 (failure.parameter == "lock" || failure.parameter == "authenticationToken");
            if (!refused)
                throw;
            // Somebody else holds the lock: ask who.
            client.HandleOrbisUserException(failure);
            SyncLogInfo(u"[NoteLocking] Request refused for \"%s\", refreshing note lock status",
                        LogTitle().GetString());
            try {
                client.getNoteLockStatus(m_result, guid);
            } catch (const quillbox::orbis::OrbisUserException& second) {
                if (!HandleLostSharedNote(client, second))
                    throw;
            }
        }
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        if (!HandleLostSharedNote(client, failure))
            throw;
    }
    LogLockStatus();
}

CGetNoteLockStatusDelegate::CGetNoteLockStatusDelegate(CQBBase& base, UINT noteUid)
    : CNoteLockingDelegateBase(base, noteUid)
{
    qb::ProcessLogger().LogDebug(u"CGetNoteLockStatusDelegate::ctor: %08x uid=%u\n", Address(this), noteUid);
}

CGetNoteLockStatusDelegate::~CGetNoteLockStatusDelegate()
{
    qb::ProcessLogger().LogDebug(u"CGetNoteLockStatusDelegate::dtor: %08x uid=%u\n", Address(this), m_noteUid);
}

void CGetNoteLockStatusDelegate::Call(qbsync::CNoteStoreClient& client, const std::string& guid)
{
    SyncLogInfo(u"[NoteLocking] Retrieving note lock status for \"%s\"", LogTitle().GetString());
    SyncLogInfo(u"* guid=%S", ("{" + guid + "}").c_str());
    try {
        client.getNoteLockStatus(m_result, guid);
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        if (!HandleLostSharedNote(client, failure))
            throw;
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        if (!HandleLostSharedNote(client, failure))
            throw;
    }
    LogLockStatus();
}

CReleaseNoteLockDelegate::CReleaseNoteLockDelegate(CQBBase& base, UINT noteUid)
    : CNoteLockingDelegateBase(base, noteUid)
{
    qb::ProcessLogger().LogDebug(u"CReleaseNoteLockDelegate::ctor: %08x uid=%u\n", Address(this), noteUid);
}

CReleaseNoteLockDelegate::~CReleaseNoteLockDelegate()
{
    qb::ProcessLogger().LogDebug(u"CReleaseNoteLockDelegate::dtor: %08x uid=%u\n", Address(this), m_noteUid);
}

void CReleaseNoteLockDelegate::Call(qbsync::CNoteStoreClient& client, const std::string& guid)
{
    SyncLogInfo(u"[NoteLocking] Releasing note lock for \"%s\"", LogTitle().GetString());
    SyncLogInfo(u"* guid=%S", ("{" + guid + "}").c_str());
    client.releaseNoteLock(m_result, guid);
    LogLockStatus();
}

}  // namespace qbnotelocking
