#include "qbclient/sync/notebooks/NotebookDataRepairs.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/LinkedNotebookDetails.h"
#include "qbclient/sync/download/LinkedNotebookSaver.h"
#include "qbclient/sync/download/RestrictionMasks.h"
#include "qbclient/sync/run/SyncAccountTask.h"

#include <vector>

namespace qbsync {

namespace {

constexpr UINT kNameLogLimit = 40;

bool IsNewDatabase(CQBBase& base)
{
    return (base.GetState() & BASE_STATE_CREATED) != 0;
}

const char16_t* Plural(size_t count)
{
    return count == 1 ? u"notebook" : u"notebooks";
}

}  // namespace

// ---- OrbisNotebookDataFix ----

bool OrbisNotebookDataFix::Run(UINT flag)
{
    if (m_base.GetBaseLocalFlags() & flag)
        return true;
    if (!IsNewDatabase(m_base) && !FixNotebooks(flag))
        return false;
    return m_base.ModifyBaseLocalFlags(0, flag);
}

bool OrbisNotebookDataFix::FixNotebooks(UINT flag)
{
    std::vector<quillbox::orbis::Notebook> notebooks;
    m_client.listNotebooks(notebooks);
    if (notebooks.empty())
        return true;
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    const char16_t* scope = flag == kAccountFlag ? u"account " : flag == kBusinessFlag ? u"business " : u"";
    SyncLogInfo(u"Fixing %u %s%s (Orbis data)", static_cast<UINT>(notebooks.size()), scope, Plural(notebooks.size()));
    CSyncLog& log = *GetSyncLog();
    log.AddProgressTotal(static_cast<unsigned>(notebooks.size()));
    if (flag == kBusinessFlag)
        LoadBusinessNotebookMap();
    for (const quillbox::orbis::Notebook& notebook : notebooks) {
        if (SyncContext().IsStopRequested())
            return false;
        log.AddProgressDone(1);
        FixNotebook(tran, notebook);
    }
    return CommitSyncTransaction(tran, u"fixOrbisNotebookData", 0);
}

bool OrbisNotebookDataFix::FixNotebook(CTran& tran, const quillbox::orbis::Notebook& notebook)
{
    CSharedLockGuard hold(m_base.GetLock());
    UINT uid = 0;
    if (!m_businessNotebooks.empty()) {
        const auto found = m_businessNotebooks.find(notebook.guid);
        if (found == m_businessNotebooks.end() || found->second == 0)
            return false;
        uid = found->second;
    } else {
        CItem* item = tran.GetItemByGuid(ParseGuid(notebook.guid));
        if (!item)
            return false;
        uid = item->GetUid();
    }
    return StoreNotebookStruct(m_base, tran, uid, notebook);
}

bool OrbisNotebookDataFix::LoadBusinessNotebookMap()
{
    m_businessNotebooks.clear();
    std::vector<UINT> notebooks;
    m_base.GetBusinessLinkedNotebooks(notebooks);
    for (UINT uid : notebooks) {
        GUID shared = GUID_NULL;
        if (m_base.GetGuidAttr(uid, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) &&
            shared != GUID_NULL)
            m_businessNotebooks[GuidToStdString(shared)] = uid;
    }
    return !m_businessNotebooks.empty();
}

// ---- LinkedNotebookFix ----

bool LinkedNotebookFix::Run()
{
    if (m_base.GetBaseLocalFlags() & kFlag)
        return true;
    if (!IsNewDatabase(m_base) && (!FixLinkedNotebooks() || !RetrieveRestrictions()))
        return false;
    return m_base.ModifyBaseLocalFlags(0, kFlag);
}

bool LinkedNotebookFix::FixLinkedNotebooks()
{
    std::vector<quillbox::orbis::LinkedNotebook> records;
    m_client.listLinkedNotebooks(records);
    if (records.empty())
        return true;
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    SyncLogInfo(u"Fixing %u linked %s", static_cast<UINT>(records.size()), Plural(records.size()));
    CSyncLog& log = *GetSyncLog();
    log.AddProgressTotal(static_cast<unsigned>(records.size()));
    for (const quillbox::orbis::LinkedNotebook& record : records) {
        if (SyncContext().IsStopRequested())
            return false;
        log.AddProgressDone(1);
        FixLinkedNotebook(tran, record);
    }
    return CommitSyncTransaction(tran, u"fixLinkedNotebooks", 0);
}

bool LinkedNotebookFix::FixLinkedNotebook(CTran& tran, const quillbox::orbis::LinkedNotebook& record)
{
    CSharedLockGuard hold(m_base.GetLock());
    CItem* item = tran.GetItemByGuid(ParseGuid(record.guid));
    if (!item)
        return false;
    const UINT uid = item->GetUid();
    if (!CLinkedNotebookSaver(m_base).Save(tran, record))
        return false;
    m_refreshed.emplace(record.shardId, uid);
    return true;
}

bool LinkedNotebookFix::RetrieveRestrictions()
{
    // However the pass ends, the client goes back to the account.
    struct CBackToAccount {
        CQBBase& base;
        CNoteStoreClient& client;
        ~CBackToAccount()
        {
            CQBBaseNoteDatabase database(base);
            client.ConnectToAccountShard(&database);
        }
    } backToAccount{m_base, m_client};

    SyncLogInfo(u"Retrieving %u linked %s restrictions", static_cast<UINT>(m_refreshed.size()),
                Plural(m_refreshed.size()));
    CSyncLog& log = *GetSyncLog();
    log.AddProgressTotal(static_cast<unsigned>(m_refreshed.size()));
    CQBBaseNoteDatabase database(m_base);
    CLinkedNotebookDetails details(&m_base, &m_client);
    const UINT restrictionsAid = m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS);
    std::map<UINT, UINT> masks;
    for (const auto& [shard, uid] : m_refreshed) {
        if (SyncContext().IsStopRequested())
            return false;
        log.AddProgressDone(1);
        SyncLogInfo(u"Retrieving linked notebook \"%s\" restrictions",
                    TruncateWithEllipsis(m_base.GetItemNameString(uid, false), kNameLogLimit).GetString());
        if (!m_client.ConnectToSharedNotebookShard(&database, uid))
            continue;
        quillbox::orbis::Notebook notebook;
        if (!details.GetLinkedNotebookNotebook(uid, notebook) || !notebook.__isset.restrictions)
            continue;
        const UINT mask = NotebookRestrictionsToMask(notebook.restrictions);
        if (mask != m_base.GetUInt(uid, restrictionsAid))
            masks[uid] = mask;
    }
    if (masks.empty())
        return true;
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    SyncLogInfo(u"Updating %u linked %s restrictions", static_cast<UINT>(masks.size()), Plural(masks.size()));
    for (const auto& [uid, mask] : masks) {
        if (CItem* item = tran.GetItem(uid))
            item->SetUIntAttr(restrictionsAid, mask);
    }
    return CommitSyncTransaction(tran, u"fixLinkedNotebookRestrictions", 0);
}

// ---- the account phase's steps ----

bool RepairServiceNotebookData(CQBBase* base, CNoteStoreClient* client)
{
    return OrbisNotebookDataFix(*base, *client).Run(OrbisNotebookDataFix::kAccountFlag);
}

bool RepairLinkedNotebooks(CQBBase* base, CNoteStoreClient* client)
{
    return LinkedNotebookFix(*base, *client).Run();
}

}  // namespace qbsync
