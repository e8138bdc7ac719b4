#include "qbclient/sync/messaging/ChatSharing.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/single/SyncNote.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

namespace qbsync {

namespace {

constexpr UINT kNameLimit = 40;
constexpr int32_t kPermissionDenied = 3;
constexpr UINT kNoteNoShareBit = 0x20;

CString ShortName(CQBBase& base, UINT uid)
{
    return TruncateWithEllipsis(base.GetItemNameString(uid, true), kNameLimit);
}

UINT LocalItemOf(CQBBase& base, const std::string& guidText)
{
    const GUID guid = ParseGuid(guidText);
    UINT uid = 0;
    if (guid != GUID_NULL)
        base.GetItemUid(guid, uid);
    return uid;
}

template <class Delegate>
bool RunShare(ShareContext& context, Delegate* delegate)
{
    CRefCountPtr<Delegate> hold(delegate);
    CNoteStoreClient client;
    CQBBaseNoteDatabase database(*context.base);
    const bool shared = client.Connect(&database, delegate, std::string());
    context.status = client.GetLastErrorKind();
    return shared;
}

}  // namespace

// ---- notebooks -----------------------------------------------------------------------

bool ShareNotebookWithRecipients(ShareContext& context, const quillbox::orbis::NotebookShareTemplate& shareTemplate)
{
    if (!context.base)
        return false;
    UINT notebook = LocalItemOf(*context.base, shareTemplate.notebookGuid);
    if (!notebook)
        notebook = FindLinkedNotebookByShare(*context.base, ParseGuid(shareTemplate.notebookGuid));
    if (!notebook)
        return false;
    return RunShare(context, new CSharedNotebookHelperDelegate(context.base, notebook, shareTemplate));
}

CSharedNotebookHelperDelegate::CSharedNotebookHelperDelegate(CQBBase* base, UINT notebook,
                                                             quillbox::orbis::NotebookShareTemplate shareTemplate)
    : m_pBase(base), m_notebook(notebook), m_template(std::move(shareTemplate))
{
    SyncLogDebug(u"CSharedNotebookHelperDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSharedNotebookHelperDelegate::~CSharedNotebookHelperDelegate()
{
    SyncLogDebug(u"CSharedNotebookHelperDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSharedNotebookHelperDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    CQBBaseNoteDatabase database(*m_pBase);
    if (m_pBase->IsBusinessNotebook(m_notebook)) {
        if (!client.ConnectToBusinessShard(&database))
            return false;
    } else if (m_pBase->IsInList(m_notebook, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS))) {
        if (!client.ConnectToSharedNotebookShard(&database, m_notebook))
            return false;
    }
    return ShareNotebook();
}

bool CSharedNotebookHelperDelegate::ShareNotebook()
{
    if (m_template.__isset.recipientContacts)
        SyncLogInfo(u"Sharing notebook \"%s\" with %u recipients", ShortName(*m_pBase, m_notebook).GetString(),
                    static_cast<UINT>(m_template.recipientContacts.size()));
    else if (m_template.__isset.recipientThreadId)
        SyncLogInfo(u"Sharing notebook with all recipients in a thread with id=%I64u",
                    static_cast<unsigned long long>(m_template.recipientThreadId));
    try {
        m_pClient->createOrUpdateNotebookShares(m_result, m_template);
        SyncLogInfo(u"* updateSequenceNum=%u", static_cast<UINT>(m_result.updateSequenceNum));
        return true;
    } catch (const apache::thrift::TException&) {
        m_pClient->ReportServiceFailure();
    }
    return false;
}

// ---- notes ---------------------------------------------------------------------------

bool ShareNoteWithRecipients(ShareContext& context, const quillbox::orbis::SharedNoteTemplate& shareTemplate)
{
    if (!context.base)
        return false;
    const UINT note = LocalItemOf(*context.base, shareTemplate.noteGuid);
    if (!note)
        return false;
    return RunShare(context,
                    new CSharedNoteHelperDelegate(context.base, context.noteSyncCallback, note, shareTemplate));
}

CSharedNoteHelperDelegate::CSharedNoteHelperDelegate(CQBBase* base, void* noteSyncCallback, UINT note,
                                                     quillbox::orbis::SharedNoteTemplate shareTemplate)
    : m_pBase(base), m_pNoteSyncCallback(noteSyncCallback), m_note(note), m_template(std::move(shareTemplate))
{
    SyncLogDebug(u"CSharedNoteHelperDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSharedNoteHelperDelegate::~CSharedNoteHelperDelegate()
{
    SyncLogDebug(u"CSharedNoteHelperDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSharedNoteHelperDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    return ConnectToNoteShard() && ShareNote();
}

bool CSharedNoteHelperDelegate::IsSharedByItself()
{
    const UINT note = m_pBase->GetUInt(m_note, m_pBase->Aid(AttrDict::NOTE_RESTRICTIONS));
    const UINT notebook = m_pBase->GetNoteNotebook(m_note);
    const UINT book = notebook ? m_pBase->GetUInt(notebook, m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) : 0;
    return (!(note & 0x2) && (book & 0x4)) || (!(note & 0x20) && (book & 0x10));
}

bool CSharedNoteHelperDelegate::UseShard(const CString& shardId)
{
    if (shardId.IsEmpty())
        return false;
    m_pClient->CreateNoteStoreClient(shardId.ToUtf8(), false);
    return true;
}

bool CSharedNoteHelperDelegate::ConnectToNoteShard()
{
    CQBBase& base = *m_pBase;
    CQBBaseNoteDatabase database(base);
    const CString noteShard = base.GetText(m_note, base.Aid(AttrDict::SHAREDNOTE_SHARDID));
    if (base.IsBusinessNote(m_note)) {
        if (!IsSharedByItself())
            return m_pClient->ConnectToBusinessShard(&database);
        return UseShard(!noteShard.IsEmpty() ? noteShard
                                             : base.GetText(base.GetBaseItemUid(), base.Aid(AttrDict::BUSINESS_SHARDID)));
    }
    if (base.IsInList(m_note, base.Aid(AttrDict::LINKED_NOTES))) {
        const UINT notebook = base.GetNoteNotebook(m_note);
        if (!notebook)
            return false;
        if (!IsSharedByItself())
            return m_pClient->ConnectToSharedNotebookShard(&database, notebook);
        return UseShard(!noteShard.IsEmpty() ? noteShard
                                             : base.GetText(notebook, base.Aid(AttrDict::LINKEDNOTEBOOK_SHARDID)));
    }
    if (base.IsInList(m_note, base.Aid(AttrDict::SHARED_NOTES)))
        return UseShard(noteShard);
    return true;
}

bool CSharedNoteHelperDelegate::ShareNote()
{
    CQBBase& base = *m_pBase;
    const CString name = ShortName(base, m_note);
    if (m_template.__isset.recipientContacts)
        SyncLogInfo(u"Sharing note \"%s\" with %u recipients", name.GetString(),
                    static_cast<UINT>(m_template.recipientContacts.size()));
    else if (m_template.__isset.recipientThreadId)
        SyncLogInfo(u"Sharing note with all recipients in a thread with id=%I64u",
                    static_cast<unsigned long long>(m_template.recipientThreadId));
    try {
        m_pClient->createOrUpdateSharedNotes(m_result, m_template);
        for (const quillbox::orbis::SharedNote& shared : m_result) {
            // The recipients are to find the note as it is here.
            CSyncNote(&base, m_pNoteSyncCallback).Sync(m_note);
            const auto& contact = shared.recipientIdentity.contact;
            SyncLogInfo(u"* \"%S\", identityId=%I64u", (contact.name.empty() ? contact.id : contact.name).c_str(),
                        static_cast<unsigned long long>(shared.recipientIdentity.id));
        }
        return true;
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        m_pClient->HandleOrbisUserException(failure);
        if (failure.errorCode == kPermissionDenied && failure.parameter == "authenticationToken" &&
            !base.IsInList(m_note, base.Aid(AttrDict::ACTIVE_NOTES))) {
            SyncLogInfo(u"No permission to share note \"%s\". Updating local permissions.", name.GetString());
            (void)base.ModifyFlags(m_note, base.Aid(AttrDict::NOTE_RESTRICTIONS), 0, kNoteNoShareBit);
        }
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        m_pClient->HandleOrbisNotFoundException(failure);
        if (failure.identifier == "Note.guid") {
            SyncLogInfo(u"Note \"%s\" was deleted. Deleting local copy.", name.GetString());
            CSharedLockGuard hold(base.GetLock());
            CTran tran(&base);
            if (tran.KillItemByUid(m_note)) {
                hold.Unlock();
                (void)tran.Commit();
            }
        }
    } catch (const apache::thrift::TException&) {
        m_pClient->ReportServiceFailure();
    }
    return false;
}

}  // namespace qbsync
