// CSyncSendChanges: sending notebooks, tags and saved searches, and the
// look-ups they share: finding a service item by name, numbered names,
// the account's sync flags.
//
// The service refuses a second notebook, tag or saved search of one name
// (DATA_CONFLICT "<Kind>.name"). A create that clashes takes over the
// service's item of that name when there is one; an update that clashes
// tries the local name with " [2]", " [3]" appended. An item whose clash
// is not settled within three calls is recorded as refused.

#include "qbclient/sync/upload/SyncSendChanges.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ContainerNameMaps.h"

#include <optional>

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::OrbisUserException;
using quillbox::orbis::SavedSearch;
using quillbox::orbis::Tag;

namespace {

// SYNC_FLAGS bits: list the kind before creating one (its limit was met).
constexpr UINT kCheckNotebookCount = 0x1;
constexpr UINT kCheckTagCount = 0x2;
constexpr UINT kCheckSearchCount = 0x4;
// The calls one item may take to settle a name clash.
constexpr unsigned kMaxAttempts = 4;

bool NamesEqual(const CString& a, const CString& b)
{
    return CompareNamesNatural(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) == 0;
}

[[noreturn]] void ThrowLocalLimit(const char* parameter)
{
    OrbisUserException refusal;
    refusal.__set_errorCode(static_cast<quillbox::orbis::OrbisErrorCode::type>(kErrorLimitReached));
    refusal.__set_parameter(parameter);
    throw refusal;
}

// The service's first item whose name equals `name` by the natural
// comparison, when it has a GUID.
template <class Record>
bool FindByName(const std::vector<Record>& records, const std::string& name, GUID& guid)
{
    const CString wanted = Utf8StringToCString(name);
    for (const Record& record : records) {
        if (!NamesEqual(Utf8StringToCString(record.name), wanted))
            continue;
        if (record.guid.empty())
            return false;
        guid = ParseGuid(record.guid);
        return true;
    }
    return false;
}

UINT CountMax(CQBBase& base, AttrDict aid, int fallback)
{
    const UINT stored = base.GetUInt(base.GetBaseItemUid(), base.Aid(aid));
    return stored != 0 ? stored : static_cast<UINT>(fallback);
}

}  // namespace

// What differs between the three kinds of containers.
template <class Record>
struct ContainerKind {
    const char16_t* debugLine;
    const char16_t* updatingLine;
    const char16_t* creatingLine;
    const char16_t* updateConflictLine;
    const char* conflictParameter;
    const char* localLimitParameter;
    UINT checkCountFlag;
    AttrDict countMaxAid;
    int countMaxDefault;
    int nameLenMax;
    bool (*build)(CQBBase&, Record&, UINT);
    size_t (*count)(CNoteStoreClient&);
    void (*create)(CNoteStoreClient&, Record&);
    void (*update)(CNoteStoreClient&, Record&);
};

CString MakeNumberedName(const CString& name, UINT number, int maxLength)
{
    CString suffix;
    suffix.Format(u" [%u]", number);
    int keep = maxLength - suffix.GetLength();
    if (keep <= 0 || keep >= name.GetLength())
        return name + suffix;
    // Never cut between the two halves of a surrogate pair.
    if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF)
        --keep;
    return name.Left(keep) + suffix;
}

// ---- look-ups -----------------------------------------------------------------------

void CSyncSendChanges::ConnectToNoteShard(UINT noteUid, UINT notebookUid)
{
    CString shard;
    if (m_pBase->IsBusinessNote(noteUid))
        shard = m_pBase->GetText(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::BUSINESS_SHARDID));
    else if (notebookUid != 0 && m_pBase->IsInList(noteUid, m_pBase->Aid(AttrDict::LINKED_NOTES)))
        shard = m_pBase->GetText(notebookUid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHARDID));
    if (shard.IsEmpty())
        return;
    CQBBaseNoteDatabase database(*m_pBase);
    m_pNoteStoreClient->ConnectToSpecialShard(&database, shard);
}

UINT CSyncSendChanges::GetAccountSyncFlags()
{
    return m_pBase->GetUInt(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::SYNC_FLAGS));
}

void CSyncSendChanges::ModifyAccountSyncFlags(UINT clearMask, UINT setMask)
{
    m_pBase->ModifyFlags(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::SYNC_FLAGS), clearMask, setMask);
}

bool CSyncSendChanges::FindServerNotebookByName(const std::string& name, GUID& guid)
{
    std::vector<Notebook> notebooks;
    m_pNoteStoreClient->listNotebooks(notebooks);
    return FindByName(notebooks, name, guid);
}

bool CSyncSendChanges::FindServerSearchByName(const std::string& name, GUID& guid)
{
    std::vector<SavedSearch> searches;
    m_pNoteStoreClient->listSearches(searches);
    return FindByName(searches, name, guid);
}

bool CSyncSendChanges::FindServerTagByName(const std::string& name, GUID& guid)
{
    std::vector<Tag> tags;
    m_pNoteStoreClient->listTags(tags);
    return FindByName(tags, name, guid);
}

bool CSyncSendChanges::IsPendingExpunge(const GUID& guid)
{
    return m_pBase->HasPendingExpunge(guid);
}

// ---- the senders --------------------------------------------------------------------

template <class Record>
void CSyncSendChanges::SendContainer(UINT uid, const ContainerKind<Record>& kind)
{
    SyncLogDebug(kind.debugLine, uid);
    GUID guid = GUID_NULL;
    m_pBase->GetItemGuid(uid, guid);
    Record record;
    if (!kind.build(*m_pBase, record, uid))
        return;
    const CString localName = m_pBase->GetItemLabel(uid);
    const bool isNotebook = std::is_same_v<Record, Notebook>;
    std::optional<CNameMap> avoid;
    unsigned attempt = 1;
    bool sent = false;
    while (attempt < kMaxAttempts && !sent) {
        const bool updating = guid != GUID_NULL;
        try {
            if (updating) {
                record.__set_guid(GuidToStdString(guid));
                SyncLogInfo(kind.updatingLine, UploadLogName(record.name).GetString());
                SyncLogInfo(u"* guid={%S}", record.guid.c_str());
                kind.update(*m_pNoteStoreClient, record);
                if (isNotebook && !m_pBase->ItemHasGuid(uid, guid) && !m_pBase->SetItemGuid(uid, guid))
                    SyncLogError(u"[SyncSendChanges] Failed to update local notebook \"%s\" guid, error: %s",
                                 UploadLogName(record.name).GetString(), CBaseLastError::GetErrorText().GetString());
            } else {
                SyncLogInfo(kind.creatingLine, UploadLogName(record.name).GetString());
                if (GetAccountSyncFlags() & kind.checkCountFlag) {
                    if (kind.count(*m_pNoteStoreClient) >= CountMax(*m_pBase, kind.countMaxAid, kind.countMaxDefault))
                        ThrowLocalLimit(kind.localLimitParameter);
                    ModifyAccountSyncFlags(kind.checkCountFlag, 0);
                }
                kind.create(*m_pNoteStoreClient, record);
                guid = ParseGuid(record.guid);
                const bool stored = guid != GUID_NULL && m_pBase->SetItemGuid(uid, guid);
                SyncLogInfo(stored ? u"* guid={%S}" : u"* guid={%S} FAILED", record.guid.c_str());
                if (isNotebook && !m_expungedNotebooks.empty()) {
                    SyncLogInfo(u"[SyncSendChanges] Expunging postponed server notebooks");
                    ExpungeServerItems(m_expungedNotebooks, kNotebookKind, false);
                }
            }
            sent = true;
        } catch (const OrbisUserException& refusal) {
            const bool nameClash = refusal.errorCode == kErrorDataConflict && refusal.parameter == kind.conflictParameter;
            if (!updating) {
                if (refusal.errorCode == kErrorLimitReached && refusal.parameter != kind.localLimitParameter)
                    ModifyAccountSyncFlags(0, kind.checkCountFlag);
                if (!nameClash || !SettleCreateConflict(uid, record, guid, localName))
                    throw;
            } else {
                if (!nameClash)
                    throw;
                SyncLogInfo(kind.updateConflictLine, UploadLogName(record.name).GetString(), BracedServiceGuid(guid).GetString());
                if (!avoid)
                    avoid = NamesToAvoid<Record>(uid);
                UINT number = attempt + 1;
                CString candidate = MakeNumberedName(localName, number, kind.nameLenMax);
                while (avoid->count(candidate) != 0) {
                    attempt = number;
                    if (number > 3)
                        throw;
                    candidate = MakeNumberedName(localName, ++number, kind.nameLenMax);
                }
                record.__set_name(candidate.ToUtf8());
            }
            ++attempt;
        }
    }
    if (!sent) {
        // The service never took a name: the item shows the clash instead
        // of counting as sent.
        SetUnsyncedItem(uid, kErrorDataConflict, kind.conflictParameter);
        return;
    }
    const CString sentName = Utf8StringToCString(record.name);
    if (guid != GUID_NULL && !NamesEqual(sentName, localName))
        m_pBase->SetTextOrEmpty(uid, 0, sentName.GetString());
    SetReturnedUsn(uid, static_cast<UINT>(record.updateSequenceNum));
    m_sentItemUids.Insert(uid);
}

template <class Record>
CNameMap CSyncSendChanges::NamesToAvoid(UINT uid)
{
    CNameMap names;
    CTran tran(m_pBase);
    if constexpr (std::is_same_v<Record, Notebook>) {
        if (m_pBase->IsBusinessNotebook(uid))
            FillBusinessNotebookNameMap(*m_pBase, names);
        else if (!m_pBase->IsInList(uid, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS)))
            FillAccountNotebookNameMap(*m_pBase, tran, names);
    } else if constexpr (std::is_same_v<Record, Tag>) {
        FillTagNameMap(*m_pBase, tran, names, kAccountTagScope);
    } else {
        FillSavedSearchNameMap(*m_pBase, tran, names);
    }
    return names;
}

template <class Record>
bool CSyncSendChanges::SettleCreateConflict(UINT uid, Record& record, GUID& guid, const CString& localName)
{
    GUID found = GUID_NULL;
    if constexpr (std::is_same_v<Record, Notebook>) {
        if (FindServerNotebookByName(record.name, found) && found != GUID_NULL && !IsPendingExpunge(found)) {
            SyncLogInfo(u"[SyncSendChanges] New notebook name conflict \"%s\", guid=%s",
                        UploadLogName(record.name).GetString(), BracedServiceGuid(found).GetString());
            guid = found;
            return true;
        }
        guid = GUID_NULL;
        CString unique = Utf8StringToCString(record.name);
        if (!m_pBase->MakeUniquePersonalNotebookName(unique))
            return false;
        SyncLogInfo(u"[SyncSendChanges] New notebook name conflict \"%s\", renaming notebook to \"%s\"",
                    UploadLogName(localName).GetString(),
                    UploadLogName(unique).GetString());
        m_pBase->SetTextOrEmpty(uid, 0, unique.GetString());
        record.__set_name(unique.ToUtf8());
        return true;
    } else {
        const bool isTag = std::is_same_v<Record, Tag>;
        if (!(isTag ? FindServerTagByName(record.name, found) : FindServerSearchByName(record.name, found)) ||
            found == GUID_NULL)
            return false;
        SyncLogInfo(isTag ? u"[SyncSendChanges] Server already has a tag named \"%s\", guid=%s"
                          : u"[SyncSendChanges] New saved search name conflict \"%s\", guid=%s",
                    UploadLogName(record.name).GetString(), BracedServiceGuid(found).GetString());
        guid = found;
        return true;
    }
}

void CSyncSendChanges::SendChangedNotebook(UINT notebookUid)
{
    static const ContainerKind<Notebook> kNotebook{
        u"CSyncSendChanges::SendChangedNotebook: uid=%u\n",
        u"[SyncSendChanges] Updating server notebook \"%s\"",
        u"[SyncSendChanges] Creating server notebook \"%s\"",
        u"[SyncSendChanges] Notebook name conflict \"%s\", guid=%s",
        "Notebook.name",
        "local: Notebook",
        kCheckNotebookCount,
        AttrDict::USERNOTEBOOKCOUNTMAX,
        CLimitsValidator::GetUserNotebookCountMax(),
        CLimitsValidator::GetNotebookNameLenMax(),
        &BuildServiceNotebook,
        [](CNoteStoreClient& client) {
            std::vector<Notebook> all;
            client.listNotebooks(all);
            return all.size();
        },
        [](CNoteStoreClient& client, Notebook& notebook) { client.createNotebook(notebook); },
        [](CNoteStoreClient& client, Notebook& notebook) { client.updateNotebook(notebook); },
    };
    SendContainer(notebookUid, kNotebook);
}

void CSyncSendChanges::SendChangedSearch(UINT searchUid)
{
    static const ContainerKind<SavedSearch> kSearch{
        u"CSyncSendChanges::SendChangedSearch: uid=%u\n",
        u"[SyncSendChanges] Updating server saved search \"%s\"",
        u"[SyncSendChanges] Creating server saved search \"%s\"",
        u"[SyncSendChanges] Saved search name conflict \"%s\", guid=%s",
        "SavedSearch.name",
        "local: SavedSearch",
        kCheckSearchCount,
        AttrDict::USERSAVEDSEARCHESMAX,
        CLimitsValidator::GetUserSavedSearchCountMax(),
        CLimitsValidator::GetSavedSearchNameLenMax(),
        &BuildServiceSavedSearch,
        [](CNoteStoreClient& client) {
            std::vector<SavedSearch> all;
            client.listSearches(all);
            return all.size();
        },
        [](CNoteStoreClient& client, SavedSearch& search) { client.createSearch(search); },
        [](CNoteStoreClient& client, SavedSearch& search) { client.updateSearch(search); },
    };
    SendContainer(searchUid, kSearch);
}

void CSyncSendChanges::SendChangedTag(UINT tagUid)
{
    static const ContainerKind<Tag> kTag{
        u"CSyncSendChanges::SendChangedTag: uid=%u\n",
        u"[SyncSendChanges] Updating server tag \"%s\"",
        u"[SyncSendChanges] Creating server tag \"%s\"",
        u"[SyncSendChanges] Tag name conflict \"%s\", guid=%s",
        "Tag.name",
        "local: Tag",
        kCheckTagCount,
        AttrDict::USERTAGCOUNTMAX,
        CLimitsValidator::GetUserTagCountMax(),
        CLimitsValidator::GetTagNameLenMax(),
        &BuildServiceTag,
        [](CNoteStoreClient& client) {
            std::vector<Tag> all;
            client.listTags(all);
            return all.size();
        },
        [](CNoteStoreClient& client, Tag& tag) { client.createTag(tag); },
        [](CNoteStoreClient& client, Tag& tag) { client.updateTag(tag); },
    };
    if (m_pBase->IsInList(tagUid, m_pBase->Aid(AttrDict::LINKED_TAGS))) {
        SyncLogDebug(kTag.debugLine, tagUid);
        SyncLogInfo(u"[SyncSendChanges] Skipping linked tag \"%s\" because creation or updating of linked tags is "
                    u"not allowed.",
                    UploadLogName(m_pBase->GetItemLabel(tagUid)).GetString());
        return;
    }
    if (const UINT parent = m_pBase->GetTagParent(tagUid); parent != 0 && !m_pBase->HasGuid(parent)) {
        SyncLogDebug(kTag.debugLine, tagUid);
        SyncLogInfo(u"[SyncSendChanges] Skipping tag \"%s\" with yet unsynced parent tag \"%s\"",
                    UploadLogName(m_pBase->GetItemLabel(tagUid)).GetString(),
                    UploadLogName(m_pBase->GetItemLabel(parent)).GetString());
        return;
    }
    SendContainer(tagUid, kTag);
}

bool CSyncSendChanges::SendSingleTag(UINT tagUid)
{
    m_csnMax = m_pBase->GetMaxAttrCsn();
    try {
        SendChangedTag(tagUid);
    } catch (const CSyncException&) {
    }
    FlushRecoDataWriterTask();
    FlushSearchTextWriterTask();
    m_writerTasks.WaitForAll();
    if (!m_sentItemUids.Contains(tagUid))
        return false;
    ResetAttrCsn(m_sentItemUids);
    postProcessChangedItems(m_sentItemUids);
    return true;
}

UINT CSyncSendChanges::ForgetExpungedItems(const std::vector<std::string>& guidTexts)
{
    if (guidTexts.empty())
        return 0;
    std::vector<GUID> guids;
    guids.reserve(guidTexts.size());
    for (const std::string& text : guidTexts)
        guids.push_back(ParseGuid(text));
    return m_pBase->DeleteExpungedItems(guids);
}

}  // namespace qbsync
