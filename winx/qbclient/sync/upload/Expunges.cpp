// CSyncSendChanges: telling the service what was deleted here for good.
// Notes go in batches, the other kinds one call each; a local record goes
// once the service has done the expunge or no longer has the item. The
// business pass leaves workspaces and takes notebooks off the member's
// list instead of expunging them.

#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"

#include <algorithm>
#include <set>

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::OrbisNotFoundException;
using quillbox::orbis::OrbisUserException;

namespace {

// The most note GUIDs one expungeNotes call carries.
constexpr size_t kExpungeBatchSize = 100;
// The sync exception code of a run that may not expunge the account's
// only notebook.
constexpr int kOnlyNotebookCode = 5;

void LogNotFound(const OrbisNotFoundException& missing)
{
    SyncLogError(u"* CSyncSendChanges::OrbisNotFoundException: id=\"%S\" key=\"%S\"", missing.identifier.c_str(),
                 missing.key.c_str());
}

const char16_t* const kUserExceptionLine = u"* CSyncSendChanges::OrbisUserException: errorCode=%S parameter=\"%S\"";

}  // namespace

CString ExpungedNotebookSuffix()
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    CString suffix;
    suffix.Format(u" (Expunged on %04d/%02u/%02u %02u:%02u:%02u)", static_cast<int>(now.wYear),
                  static_cast<UINT>(now.wMonth), static_cast<UINT>(now.wDay), static_cast<UINT>(now.wHour),
                  static_cast<UINT>(now.wMinute), static_cast<UINT>(now.wSecond));
    return suffix;
}

CString ExpungedNotebookName(const CString& name, const CString& suffix, int maxLength)
{
    const int keep = maxLength - suffix.GetLength();
    if (name.GetLength() + suffix.GetLength() <= maxLength || keep <= 0)
        return name + suffix;
    return name.Left(keep) + suffix;
}

void CSyncSendChanges::ExpungeServerItems(CGuidSet& guids, UINT kind, bool fatalIfOnlyNotebook)
{
    while (!guids.empty()) {
        const GUID guid = *guids.begin();
        const std::string text = GuidToStdString(guid);
        bool keepRecord = false;
        try {
            switch (kind) {
            case kNoteKind:
                SyncLogInfo(u"Expunging server note \"%S\"", text.c_str());
                m_pNoteStoreClient->expungeNote(text);
                break;
            case kTagKind:
                SyncLogInfo(u"[SyncSendChanges] Expunging server tag \"%S\"", text.c_str());
                m_pNoteStoreClient->expungeTag(text);
                break;
            case kSearchKind:
                SyncLogInfo(u"[SyncSendChanges] Expunging server search \"%S\"", text.c_str());
                m_pNoteStoreClient->expungeSearch(text);
                break;
            case kNotebookKind:
                keepRecord = ExpungeServerNotebook(guid, text, fatalIfOnlyNotebook);
                if (m_bExpungePostponed)
                    return;
                break;
            default:
                break;
            }
        } catch (const OrbisNotFoundException& missing) {
            LogNotFound(missing);
        } catch (const OrbisUserException& refusal) {
            if (refusal.errorCode == kErrorLimitReached) {
                SyncLogWarning(kUserExceptionLine, OrbisErrorCodeName(refusal.errorCode).c_str(),
                               refusal.parameter.c_str());
                SyncLogWarning(u"* server notebook expunge postponed");
                return;
            }
            if (refusal.errorCode != kErrorPermissionDenied)
                throw;
            SyncLogError(kUserExceptionLine, OrbisErrorCodeName(refusal.errorCode).c_str(), refusal.parameter.c_str());
        }
        if (!keepRecord)
            m_pBase->DeleteExpungedItem(guid);
        guids.erase(guids.begin());
        AdvanceSyncProgress(1);
    }
}

// True when the local record stays for the business pass. Sets
// m_bExpungePostponed when the notebook is the account's only one.
bool CSyncSendChanges::ExpungeServerNotebook(const GUID& guid, const std::string& text, bool fatalIfOnlyNotebook)
{
    m_bExpungePostponed = false;
    std::vector<Notebook> notebooks;
    m_pNoteStoreClient->listNotebooks(notebooks);
    if (std::any_of(notebooks.begin(), notebooks.end(), [&](const Notebook& notebook) { return notebook.guid == text; })) {
        if (notebooks.size() > 1) {
            SyncLogInfo(u"[SyncSendChanges] Expunging server notebook \"%S\"", text.c_str());
            m_pNoteStoreClient->expungeNotebook(text);
            return false;
        }
        if (fatalIfOnlyNotebook) {
            SyncLogInfo(u"[SyncSendChanges] Server notebook \"%S\" expunge postponed because it's the only notebook "
                        u"in the account.",
                        text.c_str());
            throw CSyncException(kOnlyNotebookCode);
        }
        SyncLogInfo(u"[SyncSendChanges] Server notebook \"%S\" expunge postponed", text.c_str());
        m_bExpungePostponed = true;
        return true;
    }
    std::vector<quillbox::orbis::LinkedNotebook> linked;
    m_pNoteStoreClient->listLinkedNotebooks(linked);
    if (std::none_of(linked.begin(), linked.end(),
                     [&](const quillbox::orbis::LinkedNotebook& notebook) { return notebook.guid == text; }))
        return false;
    SyncLogInfo(u"Expunging server linked notebook \"%S\"", text.c_str());
    m_pNoteStoreClient->expungeLinkedNotebook(text);
    GUID notebookGuid = GUID_NULL;
    LONGLONG sharedNotebookId = 0;
    // A business notebook's record still tells the business pass what to
    // take off the member's list.
    return ReadExpungedItemData(guid, notebookGuid, sharedNotebookId) && sharedNotebookId != 0;
}

void CSyncSendChanges::ExpungeServerNotebooks(bool fatalIfOnlyNotebook)
{
    if (!m_expungedNotebooks.empty())
        ExpungeServerItems(m_expungedNotebooks, kNotebookKind, fatalIfOnlyNotebook);
}

void CSyncSendChanges::ExpungeServerNotes()
{
    std::vector<std::string> batch;
    const auto sendBatch = [&] {
        while (!batch.empty()) {
            try {
                m_pNoteStoreClient->expungeNotes(batch);
                break;
            } catch (const OrbisNotFoundException& missing) {
                if (missing.identifier != "Note.guid")
                    throw;
                const auto found = std::find(batch.begin(), batch.end(), missing.key);
                // A key the batch does not hold cannot be dropped: sending
                // the same batch again would be refused the same way.
                if (found == batch.end())
                    throw;
                LogNotFound(missing);
                m_pBase->DeleteExpungedItem(ParseGuid(missing.key));
                batch.erase(found);
            }
        }
        ForgetExpungedItems(batch);
        AdvanceSyncProgress(static_cast<unsigned>(batch.size()));
        batch.clear();
    };
    try {
        for (const GUID& guid : m_expungedNotes) {
            batch.push_back(GuidToStdString(guid));
            SyncLogInfo(u"[SyncSendChanges] Expunging server note \"%s\"", FormatGuid(guid).GetString());
            if (batch.size() == kExpungeBatchSize)
                sendBatch();
        }
        sendBatch();
    } catch (const OrbisUserException& refusal) {
        if (refusal.errorCode != kErrorPermissionDenied)
            throw;
        SyncLogError(kUserExceptionLine, OrbisErrorCodeName(refusal.errorCode).c_str(), refusal.parameter.c_str());
        ExpungeServerItems(m_expungedNotes, kNoteKind, false);
    }
}

bool CSyncSendChanges::RenameExpungedServerNotebooks()
{
    if (m_expungedNotebooks.empty())
        return false;
    std::vector<UINT> members;
    const UINT notebooksAid = m_pBase->Aid(AttrDict::NOTEBOOKS);
    if (!m_pBase->GetForwardLinks(members, notebooksAid, notebooksAid))
        return false;
    std::set<CString> localNames;
    for (UINT notebook : members)
        localNames.insert(m_pBase->GetItemLabel(notebook));
    for (const GUID& guid : m_expungedNotebooks) {
        try {
            Notebook notebook;
            m_pNoteStoreClient->getNotebook(notebook, GuidToStdString(guid));
            const CString name = Utf8StringToCString(notebook.name);
            if (!(notebook.__isset.defaultNotebook && notebook.defaultNotebook) && !localNames.count(name))
                continue;
            const CString renamed =
                ExpungedNotebookName(name, ExpungedNotebookSuffix(), CLimitsValidator::GetNotebookNameLenMax());
            SyncLogInfo(u"[SyncSendChanges] Renaming to be expunged server notebook \"%s\" to \"%s\"",
                        name.GetString(), renamed.GetString());
            SyncLogInfo(u"* guid=%s", FormatGuid(guid).GetString());
            notebook.__set_name(renamed.ToUtf8());
            m_pNoteStoreClient->updateNotebook(notebook);
        } catch (const std::exception& failure) {
            SyncLogError(u"[SyncSendChanges] Could not rename to be expunged server notebook: %S",
                         ExceptionText(failure).c_str());
        }
    }
    return true;
}

void CSyncSendChanges::LeaveBusinessWorkspaces()
{
    while (!m_expungedWorkspaces.empty()) {
        const GUID guid = *m_expungedWorkspaces.begin();
        if (guid == GUID_NULL) {
            m_expungedWorkspaces.erase(m_expungedWorkspaces.begin());
            continue;
        }
        const std::string text = GuidToStdString(guid);
        SyncLogInfo(u"[SyncSendChanges] Leaving business workspace \"%S\" ", text.c_str());
        CRefCountPtr<CLeaveBusinessWorkspaceDelegate> delegate(new CLeaveBusinessWorkspaceDelegate(m_pBase, text));
        CUtilityStoreClient client;
        CQBBaseNoteDatabase database(*m_pBase);
        if (!client.Connect(&database, delegate.Get(), std::string()) || !delegate->GetResult())
            return;
        m_pBase->DeleteExpungedItem(guid);
        m_expungedWorkspaces.erase(m_expungedWorkspaces.begin());
        AdvanceSyncProgress(1);
        ++m_nWorkspacesLeft;
    }
}

void CSyncSendChanges::RemoveBusinessNotebooksFromList()
{
    while (!m_expungedNotebooks.empty()) {
        const GUID guid = *m_expungedNotebooks.begin();
        GUID notebookGuid = GUID_NULL;
        LONGLONG sharedNotebookId = 0;
        try {
            if (!ReadExpungedItemData(guid, notebookGuid, sharedNotebookId)) {
                // No record: nothing to tell the service.
            } else if (notebookGuid != GUID_NULL) {
                const std::string notebookText = GuidToStdString(notebookGuid);
                SyncLogInfo(u"[SyncSendChanges] Removing server business notebook \"%S\" (shared notebook \"%S\") "
                            u"from MyList (expunge)",
                            GuidToStdString(guid).c_str(), notebookText.c_str());
                quillbox::orbis::NotebookRecipientSettings settings;
                settings.__set_inMyList(false);
                Notebook returned;
                m_pNoteStoreClient->setNotebookRecipientSettings(returned, notebookText, settings);
            } else if (sharedNotebookId != 0) {
                SyncLogInfo(u"[SyncSendChanges] Removing server business notebook \"%S\" (shared notebook id "
                            u"\"%ld\") from MyList (expunge)",
                            GuidToStdString(guid).c_str(), static_cast<long>(sharedNotebookId));
                m_pNoteStoreClient->expungeSharedNotebooks(sharedNotebookId);
            }
        } catch (const OrbisNotFoundException& missing) {
            LogNotFound(missing);
        }
        m_pBase->DeleteExpungedItem(guid);
        m_expungedNotebooks.erase(m_expungedNotebooks.begin());
        AdvanceSyncProgress(1);
    }
}

}  // namespace qbsync
