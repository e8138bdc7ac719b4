// The note half of OrbisNoteSaver: list, notebook, title, attributes,
// content, dates and tags of a downloaded note.

#include "qbclient/sync/download/NoteSaver.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/StoredValueConversions.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncActivity.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ContainerNameMaps.h"
#include "qbclient/sync/messaging/IdentitySaver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::NoteAttributes;

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kNameAid = 0;  // an item's name
constexpr UINT kNoteTagLink = 0xD0;
constexpr UINT kLastNoNameNumber = 9998;
constexpr double kOneSecond = 1.0 / 86400;
constexpr UINT kReminderFlag = 0x1000;
constexpr UINT kSharedNoteRecordsAfl = 0x50;  // a note's links to its shared-note records
constexpr UINT kRecipientIdentityAfl = 0x90;  // a shared-note record's link to its recipient

// Note list kinds of CQBBase::CreateNote; SetNoteListInTran counts from 1.
constexpr UINT kActiveKind = 0;
constexpr UINT kDeletedKind = 1;
constexpr UINT kLinkedKind = 2;
constexpr UINT kDeletedLinkedKind = 3;
constexpr UINT kSharedKind = 4;

// The local restriction bits of a note.
constexpr UINT kNoUpdateTitle = 0x1;
constexpr UINT kNoUpdateContent = 0x2;
constexpr UINT kNoEmail = 0x10;
constexpr UINT kNoShare = 0x20;
constexpr UINT kNoSharePublicly = 0x40;

// The local former service level of a note: the forced one, any other.
constexpr UINT kForcedServiceLevel = 30;
constexpr UINT kOtherServiceLevel = 10;

std::string GuidLogText(const GUID& guid)
{
    return "{" + GuidToStdString(guid) + "}";
}

double ServiceDate(int64_t milliseconds)
{
    double date = 0;
    TimestampToDate(milliseconds, date);
    return date;
}

double ItemDate(const CItem& item, UINT aid)
{
    double date = 0;
    item.GetDateAttr(aid, date);
    return date;
}

void SetOrRemoveText(CItem& item, UINT aid, bool isSet, const std::string& text)
{
    if (!isSet || text.empty()) {
        item.DeleteAttrs(aid);
        return;
    }
    std::string stored;
    if (!item.GetTextAttrA(aid, stored) || stored != text)
        item.SetTextAttrA(aid, text.c_str());
}

void SetOrRemoveDate(CItem& item, UINT aid, bool isSet, int64_t time)
{
    const double date = isSet ? ServiceDate(time) : 0;
    if (date == 0) {
        item.DeleteAttrs(aid);
        return;
    }
    if (ItemDate(item, aid) != date)
        item.SetDateAttr(aid, date);
}

void SetOrRemoveUInt(CItem& item, UINT aid, bool isSet, UINT value)
{
    if (!isSet || value == 0) {
        item.DeleteAttrs(aid);
        return;
    }
    UINT stored = 0;
    if (!item.GetUIntAttr(aid, stored) || stored != value)
        item.SetUIntAttr(aid, value);
}

// A coordinate is stored as its "%.14lf" text; true when that text changed.
bool SetCoordinate(CItem& item, UINT aid, bool isSet, double value)
{
    CString stored;
    const bool had = item.GetTextAttr(aid, stored);
    if (!isSet || value == 0) {
        item.DeleteAttrs(aid);
        return had;
    }
    CString text;
    text.Format(u"%.14lf", value);
    if (had && stored == text)
        return false;
    item.SetTextAttr(aid, text);
    return true;
}

UINT RestrictionBits(const quillbox::orbis::NoteRestrictions& r)
{
    return (r.noUpdateTitle ? kNoUpdateTitle : 0) | (r.noUpdateContent ? kNoUpdateContent : 0) |
           (r.noEmail ? kNoEmail : 0) | (r.noShare ? kNoShare : 0) | (r.noSharePublicly ? kNoSharePublicly : 0);
}

std::string ContentHashOf(const CItem& item, CQBBase& base)
{
    BYTE digest[CMd5::kDigestSize] = {};
    if (!base.GetItemContentMd5(&item, digest))
        return std::string();
    return std::string(reinterpret_cast<const char*>(digest), CMd5::kDigestSize);
}

bool IsLastSyncHash(const CItem& item, CQBBase& base, const std::string& hash)
{
    return hash.size() == CMd5::kDigestSize &&
           base.IsItemContentMd5AtLastSync(item, reinterpret_cast<const BYTE*>(hash.data()));
}

// A note in any of the five note lists.
bool IsNoteItem(CQBBase& base, const CItem* item)
{
    return base.ItemIsActiveNote(item) || base.ItemIsDeletedNote(item) || base.ItemIsLinkedNote(item) ||
           base.ItemIsDeletedLinkedNote(item) || base.ItemIsSharedNote(item);
}

}  // namespace

CString ShortenedUtf8Text(const std::string& text, UINT limit)
{
    return TruncateWithEllipsis(CString(std::string_view(text)), limit);
}

// What the notebook context of a save stands for.
struct OrbisNoteSaver::NoteContext {
    int context = kAccountNoteContext;
    bool sharedNote = false;
    CString word;

    bool IsForeign() const { return context != kAccountNoteContext; }
};

OrbisNoteSaver::NoteContext OrbisNoteSaver::MakeContext(int context) const
{
    NoteContext made;
    made.context = context;
    if (context == kSharedNoteContext) {
        made.sharedNote = true;
        made.context = kAccountNoteContext;
        made.word = u"shared ";
    } else if (context == kBusinessNoteContext) {
        made.word = u"business ";
    } else if (context > 0) {
        const UINT notebook = static_cast<UINT>(context);
        const UINT business = m_base.GetBusinessId();
        if (business != 0 && m_base.GetUInt(notebook, m_base.Aid(AttrDict::BUSINESS_ID)) == business)
            made.word = u"business ";
        else if (m_base.IsInList(notebook, m_base.Aid(AttrDict::LINKED_NOTEBOOKS)))
            made.word = u"linked ";
        else
            made.word = u"account ";
    }
    return made;
}

bool OrbisNoteSaver::PendingChange(const CItem& item, AttrDict attribute) const
{
    // An item this transaction created has nothing stored to compare with.
    if (item.GetState() == CItem::stateCreated || item.HasNullGuid())
        return false;
    return HasAttrChange(&m_base, item.GetUid(), m_base.Aid(attribute));
}

bool OrbisNoteSaver::ServiceNotOlder(const CItem& item, const Note& note) const
{
    return !m_policy || m_policy->CheckUpdateTime(item, note);
}

bool OrbisNoteSaver::KeepLocal(const CItem& item, AttrDict attribute, const Note& note) const
{
    return m_policy && PendingChange(item, attribute) && !ServiceNotOlder(item, note);
}

UINT OrbisNoteSaver::SaveNote(const Note& note, int context, DWORD commitFlags)
{
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base, u"OrbisNoteSaver#SaveNote");
    CItem* item = SaveNoteInTran(tran, note, context);
    if (!item)
        return 0;
    const UINT uid = item->GetUid();
    return tran.Commit(commitFlags) ? uid : 0;
}

UINT OrbisNoteSaver::SaveNoteByGuid(const std::string& noteGuid, int context, DWORD commitFlags)
{
    if (!m_client)
        return 0;
    quillbox::orbis::NoteResultSpec spec;
    spec.__set_includeSharedNotes(true);
    spec.__set_includeNoteAppDataValues(true);
    spec.__set_includeResourceAppDataValues(true);
    Note note;
    m_client->getNoteWithResultSpec(note, noteGuid, spec);
    CSharedLockGuard hold(&m_base.GetLock());
    CString label;
    label.Format(u"OrbisNoteSaver#SaveNote > %S", noteGuid.c_str());
    CTran tran(&m_base, label);
    CItem* item = SaveNoteInTran(tran, note, context);
    if (!item)
        return 0;
    const UINT uid = item->GetUid();
    return tran.Commit(commitFlags) ? uid : 0;
}

CItem* OrbisNoteSaver::SaveNoteInTran(CTran& tran, const Note& serviceNote, int context)
{
    CSharedLockGuard hold(&m_base.GetLock());
    NoteContext made = MakeContext(context);
    const GUID guid = ParseGuid(serviceNote.guid);
    CItem* existing = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (existing && !IsNoteItem(m_base, existing)) {
        if (!tran.KillItem(existing))
            return nullptr;
        existing = nullptr;
    }
    CItem* item = existing ? UpdateExisting(tran, *existing, serviceNote, made) : CreateNew(tran, serviceNote, made);
    if (!item)
        return nullptr;
    // A new note's body and resource parts come in one call when a client
    // can fetch them.
    Note retrieved;
    const bool retrieve = !existing && m_client;
    if (retrieve) {
        retrieved = serviceNote;
        RetrieveNoteData(retrieved);
    }
    const Note& note = retrieve ? retrieved : serviceNote;

    if (note.__isset.updateSequenceNum)
        item->SetUIntAttr(m_base.Aid(AttrDict::USN), static_cast<UINT>(note.updateSequenceNum));
    const bool ownList = m_base.ItemIsActiveNote(item) || m_base.ItemIsDeletedNote(item);
    const UINT restrictions = note.__isset.restrictions && !ownList ? RestrictionBits(note.restrictions) : 0;
    SetOrRemoveUInt(*item, m_base.Aid(AttrDict::NOTE_RESTRICTIONS), true, restrictions);

    SaveNoteAttributes(*item, note);
    SaveNoteApplicationData(tran, *item, note);
    SaveNoteContent(*item, note);
    SaveNoteResources(tran, *item, note, made.context);
    SaveNoteTags(tran, *item, note, made);
    SaveNoteSharedNotes(tran, *item, note);
    SaveNoteDates(*item, note);
    ReportActivity(tran, *item, made.context);
    m_savedItems.push_back(item->GetUid());
    return item;
}

void OrbisNoteSaver::RetrieveNoteData(Note& note)
{
    quillbox::orbis::NoteResultSpec spec;
    ULONGLONG size = 0;
    if (!note.__isset.content) {
        size += static_cast<ULONGLONG>(std::max(note.contentLength, 0));
        spec.__set_includeContent(true);
    }
    for (const auto& resource : note.resources) {
        if (resource.__isset.data && !resource.data.__isset.body) {
            size += static_cast<ULONGLONG>(std::max(resource.data.size, 0));
            spec.__set_includeResourcesData(true);
        }
        if (resource.__isset.recognition && !resource.recognition.__isset.body) {
            size += static_cast<ULONGLONG>(std::max(resource.recognition.size, 0));
            spec.__set_includeResourcesRecognition(true);
        }
        if (resource.__isset.alternateData && !resource.alternateData.__isset.body) {
            size += static_cast<ULONGLONG>(std::max(resource.alternateData.size, 0));
            spec.__set_includeResourcesAlternateData(true);
        }
    }
    spec.__set_includeSharedNotes(true);
    spec.__set_includeNoteAppDataValues(true);
    spec.__set_includeResourceAppDataValues(true);
    SyncLogInfo(u"* Retrieving note data, total size=%u", static_cast<UINT>(std::min<ULONGLONG>(size, UINT_MAX)));
    try {
        Note answer;
        m_client->getNoteWithResultSpec(answer, note.guid, spec);
        note = std::move(answer);
    } catch (const std::exception&) {
        // The note is saved with what it has; the fetch was reported.
    }
}

void OrbisNoteSaver::ReportActivity(CTran& tran, CItem& item, int context)
{
    const UINT notebook = m_base.GetItemNoteNotebook(&item);
    constexpr UINT kSharedNotebookOutsideSpaces = 0xC;
    if (context == kAccountNoteContext &&
        (notebook == 0 ||
         (m_base.GetNotebookTypeFlagsInTran(tran, notebook) & kSharedNotebookOutsideSpaces) != kSharedNotebookOutsideSpaces))
        return;
    SyncActivityReporter(&m_base).ReportFromState(SYNC_ACTIVITY_NOTE, tran, &item, nullptr);
}

CItem* OrbisNoteSaver::SaveSharedNotesOfNote(CTran& tran, const Note& note)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = ParseGuid(note.guid);
    CItem* item = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (!item) {
        SyncLogError(u"[NoteSaver] Error saving shared notes for note %S", note.guid.c_str());
        return nullptr;
    }
    if (m_base.ItemIsSharedNote(item)) {
        SyncLogWarning(u"[NoteSaver] Skipping saving shared notes for shared note \"%s\"",
                       ShortenedUtf8Text(note.title, kNameLogLimit).GetString());
        SyncLogWarning(u"* guid=%S", note.guid.c_str());
        return nullptr;
    }
    SyncLogInfo(u"Updating local note \"%s\"", ShortenedUtf8Text(note.title, kNameLogLimit).GetString());
    SyncLogInfo(u"* guid=%S", note.guid.c_str());
    SaveNoteSharedNotes(tran, *item, note);
    m_savedItems.push_back(item->GetUid());
    return item;
}

void OrbisNoteSaver::SaveNoteSharedNotes(CTran& tran, CItem& item, const Note& note)
{
    const UINT recordsAid = m_base.Aid(AttrDict::NOTE_SHAREDNOTE);
    const UINT recipientAid = m_base.Aid(AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY);
    std::vector<UINT> records;
    item.GetLinks(recordsAid, kSharedNoteRecordsAfl, records);
    // The stored records by the id of their recipient's identity.
    std::map<int64_t, CItem*> byIdentity;
    std::vector<CItem*> unmatched;
    for (const UINT uid : records) {
        CItem* record = tran.GetItem(uid);
        if (!record)
            continue;
        int64_t identityId = 0;
        std::vector<UINT> identities;
        record->GetLinks(recipientAid, kRecipientIdentityAfl, identities);
        if (!identities.empty())
            if (const CItem* stored = tran.GetItem(identities.front()))
                identityId = GetItemLongAttr(stored, m_base.Aid(AttrDict::IDENTITY_ID));
        if (identityId != 0 && byIdentity.emplace(identityId, record).second)
            continue;
        unmatched.push_back(record);
    }
    if (note.__isset.sharedNotes) {
        for (const quillbox::orbis::SharedNote& shared : note.sharedNotes) {
            CItem* record = nullptr;
            if (const auto found = byIdentity.find(shared.recipientIdentity.id); found != byIdentity.end()) {
                record = found->second;
                byIdentity.erase(found);
            } else {
                record = m_base.CreateNoteSharedNoteItem(tran, item.GetUid());
            }
            if (record)
                SaveSharedNote(tran, *record, shared);
        }
    }
    for (const auto& [id, record] : byIdentity)
        unmatched.push_back(record);
    for (CItem* record : unmatched)
        if (!tran.KillItem(record))
            SyncLogError(u"[NoteSaver] Cannot remove a shared note of note \"%s\"",
                         ShortenedUtf8Text(note.title, kNameLogLimit).GetString());
}

void OrbisNoteSaver::SaveSharedNote(CTran& tran, CItem& record, const quillbox::orbis::SharedNote& shared)
{
    auto aid = [&](AttrDict attribute) { return m_base.Aid(attribute); };
    const auto& set = shared.__isset;
    SetOrRemoveUInt(record, aid(AttrDict::NOTE_SHAREDNOTE_SHARERUSERID), set.sharerUserID,
                    static_cast<UINT>(shared.sharerUserID));
    const UINT recipientAid = aid(AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY);
    CItem* identity = set.recipientIdentity ? CIdentitySaver(m_base).SaveIdentity(tran, shared.recipientIdentity)
                                            : nullptr;
    std::vector<UINT> linked;
    record.GetLinks(recipientAid, kRecipientIdentityAfl, linked);
    const std::vector<UINT> wanted = identity ? std::vector<UINT>{identity->GetUid()} : std::vector<UINT>{};
    if (linked != wanted && !tran.SetLinks(&record, recipientAid, kRecipientIdentityAfl, wanted.data(),
                                           static_cast<UINT>(wanted.size())))
        SyncLogError(u"[NoteSaver] Cannot link a shared note to its recipient");
    UINT privilege = 0;
    if (set.privilege) {
        privilege = static_cast<UINT>(shared.privilege);
        SharedNotePrivilegeToLocal(shared.privilege, privilege);
    }
    SetOrRemoveUInt(record, aid(AttrDict::NOTE_SHAREDNOTE_PRIVILEGE), set.privilege, privilege);
    SetOrRemoveDate(record, aid(AttrDict::NOTE_SHAREDNOTE_CREATED), set.serviceCreated, shared.serviceCreated);
    SetOrRemoveDate(record, aid(AttrDict::NOTE_SHAREDNOTE_UPDATED), set.serviceUpdated, shared.serviceUpdated);
    SetOrRemoveDate(record, aid(AttrDict::NOTE_SHAREDNOTE_SERVICEASSIGNED), set.serviceAssigned,
                    shared.serviceAssigned);
}

CItem* OrbisNoteSaver::UpdateExisting(CTran& tran, CItem& item, const Note& note, NoteContext& made)
{
    const bool linkedContext = made.IsForeign();
    const bool keepLocal = m_policy && m_base.IsNoteModified(item.GetUid()) &&
                           !m_policy->CheckActiveState(item, note, linkedContext);
    const CString title = m_base.GetLoadedItemNameString(&item, false);

    if (m_base.ItemIsSharedNote(&item) && linkedContext && !made.sharedNote) {
        SyncLogInfo(u"[NoteSaver] Associating shared note \"%s\" with a %snotebook",
                    TruncateWithEllipsis(title, kNameLogLimit).GetString(), made.word.GetString());
        SyncLogInfo(u"* guid=%S (note)", note.guid.c_str());
        SyncLogInfo(u"* guid=%S (notebook)", note.notebookGuid.c_str());
        m_base.SetNoteListInTran(tran, &item, (note.active ? kLinkedKind : kDeletedLinkedKind) + 1);
    }
    if (m_base.ItemIsSharedNote(&item)) {
        if (made.word.IsEmpty())
            made.word = u"shared ";
    } else if (made.sharedNote) {
        // A shared note this account already holds in one of its own
        // places stays there.
        const UINT notebook = m_base.GetItemNoteNotebook(&item);
        if (m_base.ItemIsLinkedNote(&item) || m_base.ItemIsDeletedLinkedNote(&item)) {
            made.word = m_base.IsBusinessNotebook(notebook) ? u"shared business " : u"shared linked ";
            made.context = static_cast<int>(notebook);
        } else {
            made.word = u"shared account ";
            made.context = kAccountNoteContext;
        }
    } else {
        const bool foreign = made.IsForeign();
        const bool inActive = foreign ? m_base.ItemIsLinkedNote(&item) : m_base.ItemIsActiveNote(&item);
        const bool inDeleted = foreign ? m_base.ItemIsDeletedLinkedNote(&item) : m_base.ItemIsDeletedNote(&item);
        if (note.active && !inActive) {
            m_base.SetNoteListInTran(tran, &item, (foreign ? kLinkedKind : kActiveKind) + 1);
        } else if (!note.active && !inDeleted && !keepLocal) {
            m_base.SetNoteListInTran(tran, &item, (foreign ? kDeletedLinkedKind : kDeletedKind) + 1);
            const double deleted =
                note.__isset.deleted && note.deleted != 0 ? ServiceDate(note.deleted) : GetCurrentUtcDate();
            item.SetDateAttr(m_base.Aid(AttrDict::DATE_DELETED), deleted);
        }
    }

    const bool titleEdited = item.GetState() != CItem::stateCreated && !item.HasNullGuid() &&
                             HasAttrChange(&m_base, item.GetUid(), kNameAid);
    const bool keepTitle = m_policy && titleEdited && !ServiceNotOlder(item, note);
    if (!keepTitle && note.__isset.title && !note.title.empty()) {
        const CString serviceTitle{std::string_view(note.title)};
        if (serviceTitle != title)
            item.SetTextAttr(0, serviceTitle);
    }

    if (note.__isset.notebookGuid && !note.notebookGuid.empty() && !keepLocal &&
        !SetNoteNotebook(tran, item, note.notebookGuid, made))
        return nullptr;

    SyncLogInfo(u"[NoteSaver] Updating local %snote \"%s\", resource count: %u, usn=%u", made.word.GetString(),
                ShortenedUtf8Text(note.title, kNameLogLimit).GetString(), static_cast<UINT>(note.resources.size()),
                static_cast<UINT>(note.updateSequenceNum));
    SyncLogInfo(u"* guid=%S", note.guid.c_str());
    return &item;
}

CItem* OrbisNoteSaver::CreateNew(CTran& tran, const Note& note, NoteContext& made)
{
    UINT kind = note.active ? kActiveKind : kDeletedKind;
    if (made.sharedNote)
        kind = kSharedKind;
    else if (made.IsForeign())
        kind = note.active ? kLinkedKind : kDeletedLinkedKind;
    const GUID guid = ParseGuid(note.guid);
    const CString title{std::string_view(note.title)};
    CItem* item = m_base.CreateNote(tran, title, guid != GUID_NULL ? &guid : nullptr, kind);
    if (!item)
        return nullptr;
    if (note.__isset.notebookGuid && !note.notebookGuid.empty()) {
        if (!SetNoteNotebook(tran, *item, note.notebookGuid, made))
            return nullptr;
    } else if (!made.sharedNote) {
        SyncLogError(u"[NoteSaver] Error: notebook GUID is not set for %snote \"%s\"", made.word.GetString(),
                     ShortenedUtf8Text(note.title, kNameLogLimit).GetString());
        SyncLogError(u"* guid=%S", note.guid.c_str());
    }
    if (!note.active && note.__isset.deleted && note.deleted != 0)
        item->SetDateAttr(m_base.Aid(AttrDict::DATE_DELETED), ServiceDate(note.deleted));
    CString length;
    FormatByteSize(length, static_cast<ULONGLONG>(std::max(note.contentLength, 0)), 0);
    SyncLogInfo(u"[NoteSaver] Creating local %snote \"%s\", content length: %s, resource count: %u, usn=%u",
                made.word.GetString(), ShortenedUtf8Text(note.title, kNameLogLimit).GetString(), length.GetString(),
                static_cast<UINT>(note.resources.size()), static_cast<UINT>(note.updateSequenceNum));
    SyncLogInfo(u"* guid=%S", note.guid.c_str());
    return item;
}

bool OrbisNoteSaver::SetNoteNotebook(CTran& tran, CItem& item, const std::string& notebookGuid, const NoteContext& made)
{
    if (m_base.ItemIsSharedNote(&item))
        return true;
    UINT notebook = 0;
    if (made.context == kAccountNoteContext) {
        notebook = EnsureNotebook(tran, notebookGuid);
        if (notebook != 0 && !m_base.IsInList(notebook, m_base.Aid(AttrDict::NOTEBOOKS)) &&
            !ItemIsInList(tran.GetItem(notebook), m_base.Aid(AttrDict::NOTEBOOKS), m_base.Aid(AttrDict::NOTEBOOKS)))
            notebook = 0;
    } else if (made.context == kBusinessNoteContext) {
        // The notebooks of the account's business are linked notebook items
        // keyed by their shared notebook's GUID.
        std::vector<UINT> business;
        m_base.GetBusinessLinkedNotebooksInTran(tran, business);
        // The shared notebook's GUID is stored as a GUID, not as text.
        const GUID wanted = ParseGuid(notebookGuid);
        for (const UINT candidate : business) {
            GUID shared = GUID_NULL;
            if (wanted != GUID_NULL &&
                m_base.GetGuidInTran(tran, candidate, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) &&
                shared == wanted)
                notebook = candidate;
        }
    } else {
        notebook = static_cast<UINT>(made.context);
    }
    UINT error = 0;
    if (notebook != 0 && m_base.MoveNoteToNotebook(tran, &item, notebook, &error))
        return true;
    const CString title = m_base.GetLoadedItemNameString(&item, false);
    if (notebook != 0) {
        SyncLogError(u"[NoteSaver] Error setting notebook \"%s\" (uid=%u, type=%u) for note \"%s\", code=0x%04x, %s/%s",
                     TruncateWithEllipsis(m_base.GetItemNameString(notebook, false), kNameLogLimit).GetString(),
                     notebook, m_base.GetNotebookTypeFlags(notebook),
                     TruncateWithEllipsis(title, kNameLogLimit).GetString(), error,
                     tran.GetErrorText().GetString(), CBaseLastError::GetErrorText().GetString());
    }
    SyncLogError(u"[NoteSaver] Error setting notebook for %snote \"%s\"", made.word.GetString(),
                 TruncateWithEllipsis(title, kNameLogLimit).GetString());
    SyncLogError(u"* guid=%S (note)", GuidLogText(item.GetGuid()).c_str());
    SyncLogError(u"* guid=%S (notebook)", notebookGuid.c_str());
    return false;
}

UINT OrbisNoteSaver::EnsureNotebook(CTran& tran, const std::string& notebookGuid)
{
    if (notebookGuid.empty())
        return 0;
    const GUID guid = ParseGuid(notebookGuid);
    if (guid == GUID_NULL) {
        SyncLogError(u"[NoteSaver] Error: guid=%S is not valid", notebookGuid.c_str());
        return 0;
    }
    const UINT notebooks = m_base.Aid(AttrDict::NOTEBOOKS);
    if (CItem* existing = tran.GetItemByGuid(guid)) {
        if (ItemIsInList(existing, notebooks, notebooks))
            return existing->GetUid();
        if (!tran.KillItem(existing)) {
            SyncLogError(u"[NoteSaver] Error deleting non-notebook item with guid=%S", notebookGuid.c_str());
            return 0;
        }
    }
    // A placeholder the notebook's own record renames when it arrives.
    const CString noName = GetNoNameText();
    CString name = noName;
    for (UINT number = 1; number <= kLastNoNameNumber && m_base.FindNotebookByNameInTran(tran, name) != 0; ++number)
        name.Format(u"%s [%u]", noName.GetString(), number);
    SyncLogInfo(u"[NoteSaver] Creating no name notebook \"%s\"", name.GetString());
    SyncLogInfo(u"* guid=%S", notebookGuid.c_str());
    CItem* placeholder = m_base.CreateNotebookItem(tran, name, &guid);
    if (!placeholder) {
        SyncLogError(u"[NoteSaver] Error creating no name notebooks \"%s\"", name.GetString());
        return 0;
    }
    return placeholder->GetUid();
}

UINT OrbisNoteSaver::EnsureTag(CTran& tran, const std::string& tagGuid, const NoteContext& made, const Note* note)
{
    const GUID guid = ParseGuid(tagGuid);
    if (guid == GUID_NULL)
        return 0;
    const AttrDict list = made.IsForeign() ? AttrDict::LINKED_TAGS : AttrDict::CATEGORIES;
    if (CItem* existing = tran.GetItemByGuid(guid)) {
        if (ItemIsInList(existing, m_base.Aid(list), m_base.Aid(list)))
            return existing->GetUid();
        if (!tran.KillItem(existing))
            return 0;
    }
    if (made.IsForeign()) {
        // Tags of business and linked notebooks are created under the
        // service's name: a linked notebook's only when a client can fetch
        // the tag, a business one's also from the note's tag names.
        const bool business = made.context == kBusinessNoteContext;
        if (!business && !m_client)
            return 0;
        const CString name = ForeignTagName(tagGuid, note);
        if (name.IsEmpty())
            return 0;
        const UINT notebook = business ? 0 : static_cast<UINT>(made.context);
        if (business) {
            SyncLogInfo(u"[NoteSaver] Creating local business tag \"%s\"", name.GetString());
        } else {
            SyncLogInfo(u"[NoteSaver] Creating local linked tag \"%s\", notebook=\"%s\"", name.GetString(),
                        TruncateWithEllipsis(m_base.GetItemNameString(notebook, false), kNameLogLimit).GetString());
        }
        SyncLogInfo(u"* guid=%S", tagGuid.c_str());
        CItem* tag = m_base.CreateLinkedTagItem(tran, name, notebook, &guid);
        return tag ? tag->GetUid() : 0;
    }
    // The account's own tags get a placeholder the tag's record renames.
    const CString noName = GetNoNameText();
    CString name = noName;
    for (UINT number = 1; number <= kLastNoNameNumber && m_base.FindTagByNameInTran(tran, name) != 0; ++number)
        name.Format(u"%s [%u]", noName.GetString(), number);
    CItem* placeholder = m_base.CreateTagItem(tran, name, &guid);
    if (!placeholder)
        return 0;
    SyncLogInfo(u"[NoteSaver] Creating no name tag \"%s\"", name.GetString());
    SyncLogInfo(u"* guid=%S", tagGuid.c_str());
    return placeholder->GetUid();
}

CString OrbisNoteSaver::ForeignTagName(const std::string& tagGuid, const Note* note) const
{
    if (m_client) {
        quillbox::orbis::Tag tag;
        m_client->getTag(tag, tagGuid);
        return CString(std::string_view(tag.name));
    }
    if (!note)
        return CString();
    const auto found = std::find(note->tagGuids.begin(), note->tagGuids.end(), tagGuid);
    const size_t index = static_cast<size_t>(found - note->tagGuids.begin());
    if (found == note->tagGuids.end() || !note->__isset.tagNames || index >= note->tagNames.size())
        return CString();
    return CString(std::string_view(note->tagNames[index]));
}

void OrbisNoteSaver::SaveNoteAttributes(CItem& item, const Note& note)
{
    if (!note.__isset.attributes)
        return;
    const NoteAttributes& a = note.attributes;
    const auto& set = a.__isset;
    auto aid = [&](AttrDict attribute) { return m_base.Aid(attribute); };
    auto merged = [&](AttrDict attribute) { return !KeepLocal(item, attribute, note); };

    if (merged(AttrDict::SUBJECT_DATE))
        SetOrRemoveDate(item, aid(AttrDict::SUBJECT_DATE), set.subjectDate, a.subjectDate);
    if (merged(AttrDict::LATITUDE) && merged(AttrDict::LONGITUDE) && merged(AttrDict::ALTITUDE)) {
        const bool latitude = SetCoordinate(item, aid(AttrDict::LATITUDE), set.latitude, a.latitude);
        const bool longitude = SetCoordinate(item, aid(AttrDict::LONGITUDE), set.longitude, a.longitude);
        SetCoordinate(item, aid(AttrDict::ALTITUDE), set.altitude, a.altitude);
        if (latitude || longitude) {
            for (const AttrDict geo : {AttrDict::GEO_ADDRESS, AttrDict::GEO_COUNTRY, AttrDict::GEO_ADMINLEVEL1,
                                       AttrDict::GEO_ADMINLEVEL2, AttrDict::GEO_ADMINLEVEL3})
                item.DeleteAttrs(aid(geo));
        }
    }
    const struct {
        AttrDict attribute;
        bool isSet;
        const std::string& value;
    } texts[] = {
        {AttrDict::AUTHOR, set.author, a.author},
        {AttrDict::SOURCE, set.source, a.source},
        {AttrDict::SOURCEURL, set.sourceURL, a.sourceURL},
        {AttrDict::SOURCEAPP, set.sourceApplication, a.sourceApplication},
        {AttrDict::PLACE_NAME, set.placeName, a.placeName},
        {AttrDict::CONTENT_CLASS, set.contentClass, a.contentClass},
        {AttrDict::LASTEDITEDBY, set.lastEditedBy, a.lastEditedBy},
    };
    for (const auto& text : texts)
        if (merged(text.attribute))
            SetOrRemoveText(item, aid(text.attribute), text.isSet, text.value);

    // The share date is the service's alone; a new one invalidates the key.
    const double shareDate = set.shareDate ? ServiceDate(a.shareDate) : 0;
    const double localShareDate = ItemDate(item, aid(AttrDict::SHARE_DATE));
    if (shareDate == 0) {
        item.DeleteAttrs(aid(AttrDict::SHARE_DATE));
        item.DeleteAttrs(aid(AttrDict::SHARE_KEY));
    } else if (std::fabs(shareDate - localShareDate) > kOneSecond) {
        item.SetDateAttr(aid(AttrDict::SHARE_DATE), shareDate);
        if (localShareDate != 0)
            item.DeleteAttrs(aid(AttrDict::SHARE_KEY));
    }

    if (merged(AttrDict::REMINDER_ORDER))
        SetOrRemoveDate(item, aid(AttrDict::REMINDER_ORDER), set.reminderOrder, a.reminderOrder);
    const bool doneTimeWins = !m_policy || !PendingChange(item, AttrDict::REMINDER_DONETIME) ||
                              m_policy->CheckReminderDoneTime(item, note);
    if (doneTimeWins)
        SetOrRemoveDate(item, aid(AttrDict::REMINDER_DONETIME), set.reminderDoneTime, a.reminderDoneTime);
    const double reminder = set.reminderTime ? ServiceDate(a.reminderTime) : 0;
    const double localReminder = ItemDate(item, aid(AttrDict::REMINDER_TIME));
    if (reminder != localReminder &&
        (!m_policy || !PendingChange(item, AttrDict::REMINDER_TIME) || !(localReminder > reminder))) {
        SetOrRemoveDate(item, aid(AttrDict::REMINDER_TIME), set.reminderTime, a.reminderTime);
        if (reminder != 0 && reminder >= GetCurrentUtcDate()) {
            UINT flags = 0;
            item.GetUIntAttr(aid(AttrDict::FLAGS), flags);
            item.SetUIntAttr(aid(AttrDict::FLAGS), flags | kReminderFlag);
        }
    }

    if (merged(AttrDict::CLASSIFICATIONS)) {
        CString text;
        if (set.classifications && !a.classifications.empty())
            CQBBase::BuildClassifications(text, a.classifications);
        CString stored;
        item.GetTextAttr(aid(AttrDict::CLASSIFICATIONS), stored);
        if (text.IsEmpty())
            item.DeleteAttrs(aid(AttrDict::CLASSIFICATIONS));
        else if (text != stored)
            item.SetTextAttr(aid(AttrDict::CLASSIFICATIONS), text);
    }
    SetOrRemoveUInt(item, aid(AttrDict::CREATORID), set.creatorId, static_cast<UINT>(a.creatorId));
    SetOrRemoveUInt(item, aid(AttrDict::LASTEDITORID), set.lastEditorId, static_cast<UINT>(a.lastEditorId));
    SetOrRemoveUInt(item, aid(AttrDict::SHAREDWITHBUSINESS), set.sharedWithBusiness, a.sharedWithBusiness ? 1 : 0);

    // Title quality: the service counts 0-3, the note database 1-4.
    const UINT quality = set.noteTitleQuality && a.noteTitleQuality >= 0 && a.noteTitleQuality <= 3
                             ? static_cast<UINT>(a.noteTitleQuality) + 1
                             : 0;
    UINT localQuality = 0;
    item.GetUIntAttr(aid(AttrDict::TITLE_QUALITY), localQuality);
    if (quality != localQuality) {
        const bool serviceWins = quality == 0 || (localQuality != 0 && ServiceNotOlder(item, note));
        if (!m_policy || !PendingChange(item, AttrDict::TITLE_QUALITY) || serviceWins)
            SetOrRemoveUInt(item, aid(AttrDict::TITLE_QUALITY), true, quality);
    }

    if (merged(AttrDict::NOTE_SUMMARY) && set.noteSummary && !a.noteSummary.empty())
        SetOrRemoveText(item, aid(AttrDict::NOTE_SUMMARY), true, a.noteSummary);
    if (merged(AttrDict::NOTE_FORMERSERVICELEVEL) && set.formerServiceLevel && a.formerServiceLevel != 0) {
        const UINT level = a.formerServiceLevel == 3 ? kForcedServiceLevel : kOtherServiceLevel;
        SetOrRemoveUInt(item, aid(AttrDict::NOTE_FORMERSERVICELEVEL), true, level);
    }
}

void OrbisNoteSaver::SaveNoteApplicationData(CTran& tran, CItem& item, const Note& note)
{
    if (KeepLocal(item, AttrDict::APPDATA_KEY, note) || KeepLocal(item, AttrDict::APPDATA_VALUE, note))
        return;
    CQBBase::Utf8Map stored;
    m_base.GetItemAppDataUtf8(&item, stored);
    if (!note.__isset.attributes || !note.attributes.__isset.applicationData) {
        if (!stored.empty())
            m_base.ReplaceItemAppData(tran, &item, CQBBase::Utf8Map());
        return;
    }
    quillbox::orbis::LazyMap data = note.attributes.applicationData;
    if (!data.__isset.fullMap && m_client && !note.guid.empty())
        m_client->getNoteApplicationData(data, note.guid);  // only the keys came
    if (data.__isset.fullMap && data.fullMap != stored)
        m_base.ReplaceItemAppData(tran, &item, data.fullMap);
}

void OrbisNoteSaver::SaveNoteContent(CItem& item, const Note& note)
{
    CString contentClass;
    item.GetTextAttr(m_base.Aid(AttrDict::CONTENT_CLASS), contentClass);
    const bool rteNote = contentClass == RTE_NOTE_CONTENT_CLASS;
    const bool hasContent = item.FindAttr(m_base.Aid(AttrDict::CONTENT)) != nullptr;
    bool changed = !(hasContent && ContentHashOf(item, m_base) == note.contentHash);
    if (changed && (m_options & kIgnoreLocalContent) == 0 && PendingChange(item, AttrDict::CONTENT)) {
        // A local edit stays unless the service changed the note since the
        // last sync.
        changed = !IsLastSyncHash(item, m_base, note.contentHash);
    }
    if (note.__isset.content) {
        if (changed)
            SetNoteContent(item, note.content);
    } else if (changed || rteNote) {
        // The body is not here; the length tells what the note holds until
        // it is fetched.
        if (note.__isset.contentLength)
            item.SetUIntAttr(m_base.Aid(AttrDict::CONTENT_LENGTH), static_cast<UINT>(note.contentLength));
        if (m_client && !note.guid.empty()) {
            SyncLogInfo(u"* Retrieving note content, length=%u", static_cast<UINT>(std::max(note.contentLength, 0)));
            SyncLogInfo(u"* guid={%S}", note.guid.c_str());
            std::string content;
            if (rteNote) {
                quillbox::orbis::EnhancedNoteContentSpec spec;
                spec.__set_guid(note.guid);
                spec.__set_includeContent(true);
                spec.__set_includeRteContent(true);
                quillbox::orbis::EnhancedNoteContent answer;
                m_client->getEnhancedNoteContent(answer, spec);
                content = std::move(answer.content);
                SaveNoteRteContent(item, answer.rteContent);
            } else {
                m_client->getNoteContent(content, note.guid);
            }
            if (changed)
                SetNoteContent(item, content);
            return;
        }
    }
    if (rteNote && note.__isset.rteContent)
        SaveNoteRteContent(item, note.rteContent);
}

void OrbisNoteSaver::SetNoteContent(CItem& item, const std::string& content)
{
    item.DeleteAttrs(m_base.Aid(AttrDict::CONTENT));
    m_base.SetNoteContentUtf8(&item, content.c_str());
    BYTE digest[CMd5::kDigestSize] = {};
    if (m_base.GetItemContentMd5(&item, digest))
        m_base.SetContentMd5AtLastSync(&item, digest);
}

void OrbisNoteSaver::SaveNoteRteContent(CItem& item, const std::string& rteContent)
{
    if (rteContent.empty())
        return;
    CBuffer encoded;
    if (Base64Encode(rteContent.data(), static_cast<UINT>(rteContent.size()), encoded) == 0)
        return;
    const std::string text(reinterpret_cast<const char*>(encoded.GetData()), encoded.GetSize());
    SetOrRemoveText(item, m_base.Aid(AttrDict::NOTE_YDOC_REMOTE), true, text);
}

void OrbisNoteSaver::SaveNoteTags(CTran& tran, CItem& item, const Note& note, const NoteContext& made)
{
    if (m_base.ItemIsSharedNote(&item))
        return;
    if (const UINT groupspace = m_base.GetNotebookGroupspaceInTran(tran, m_base.GetItemNoteNotebook(&item), false)) {
        const UINT owner = m_base.GetUInt(groupspace, m_base.Aid(AttrDict::GROUPSPACE_USERID));
        if (owner != m_base.GetAccountUserIdInTran(tran))
            return;
    }
    std::set<UINT> tags;
    std::vector<std::string> guids = note.tagGuids;
    bool resolve = note.__isset.tagGuids && !note.tagGuids.empty();
    if (m_policy && PendingChange(item, AttrDict::CATEGORY)) {
        std::set<UINT> kept;
        if (MergeNoteTags(tran, m_base, item, note, guids, kept) == TagMergeResult::Apply) {
            tags = kept;
            resolve = true;
            m_tagLinkFixes.push_back(item.GetUid());
        }
    }
    if (resolve) {
        for (const std::string& guid : guids)
            if (const UINT tag = EnsureTag(tran, guid, made, &note))
                tags.insert(tag);
    }

    const std::vector<UINT> sorted(tags.begin(), tags.end());
    const bool active = m_base.ItemIsActiveNote(&item) || m_base.ItemIsLinkedNote(&item);
    const UINT link = m_base.Aid(active ? AttrDict::CATEGORY : AttrDict::CATEGORYOLD);
    const UINT other = m_base.Aid(active ? AttrDict::CATEGORYOLD : AttrDict::CATEGORY);
    std::vector<UINT> current;
    item.GetLinks(link, kNoteTagLink, current);
    std::sort(current.begin(), current.end());
    if (current != sorted)
        m_base.SetLinksOfItemInTran(tran, &item, link, kNoteTagLink, sorted);
    item.DeleteAttrs(other);

    std::string json = "[";
    for (size_t i = 0; i < note.tagGuids.size(); ++i)
        json += (i ? ",\"" : "\"") + note.tagGuids[i] + "\"";
    json += "]";
    SetOrRemoveText(item, m_base.Aid(AttrDict::TAGS_GUIDS_AT_LAST_SYNC), true, note.tagGuids.empty() ? "" : json);
}

void OrbisNoteSaver::SaveNoteDates(CItem& item, const Note& note)
{
    const UINT createdAid = m_base.Aid(AttrDict::DATE_CREATED);
    const UINT updatedAid = m_base.Aid(AttrDict::DATE_UPDATED);
    if (!(m_policy && PendingChange(item, AttrDict::DATE_CREATED) && !ServiceNotOlder(item, note))) {
        const double created =
            note.__isset.created && note.created != 0 ? ServiceDate(note.created) : GetCurrentUtcDate();
        if (ItemDate(item, createdAid) != created)
            item.SetDateAttr(createdAid, created);
    }
    const double created = ItemDate(item, createdAid);
    double local = ItemDate(item, updatedAid);
    if (local == 0)
        local = created;
    const double service = note.__isset.updated ? ServiceDate(note.updated) : 0;
    if (local == service)
        return;
    if (!m_policy || !PendingChange(item, AttrDict::DATE_UPDATED) || !(local > service)) {
        if (service == created)
            item.DeleteAttrs(updatedAid);
        else
            item.SetDateAttr(updatedAid, service);
    }
}

CItem* OrbisNoteSaver::FindExistingNote(CTran& tran, const Note& note, int context, const char16_t* what)
{
    const GUID guid = ParseGuid(note.guid);
    CItem* item = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (!item || !IsNoteItem(m_base, item))
        return nullptr;
    const NoteContext made = MakeContext(context);
    SyncLogInfo(what, made.word.GetString(), ShortenedUtf8Text(note.title, kNameLogLimit).GetString(),
                static_cast<UINT>(note.resources.size()), static_cast<UINT>(note.updateSequenceNum));
    SyncLogInfo(u"* guid=%S", note.guid.c_str());
    return item;
}

CItem* OrbisNoteSaver::UpdateNoteContent(CTran& tran, const Note& note, int context)
{
    CSharedLockGuard hold(&m_base.GetLock());
    // The format's third argument is the usn; the resource count is not
    // part of this line.
    const GUID guid = ParseGuid(note.guid);
    CItem* item = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (!item || !IsNoteItem(m_base, item))
        return nullptr;
    SyncLogInfo(u"[NoteSaver] Updating content of local %snote \"%s\", usn=%u", MakeContext(context).word.GetString(),
                ShortenedUtf8Text(note.title, kNameLogLimit).GetString(), static_cast<UINT>(note.updateSequenceNum));
    SyncLogInfo(u"* guid=%S", note.guid.c_str());
    SaveNoteContent(*item, note);
    return item;
}

CItem* OrbisNoteSaver::UpdateNoteResources(CTran& tran, const Note& note, int context)
{
    CSharedLockGuard hold(&m_base.GetLock());
    CItem* item = FindExistingNote(tran, note, context,
                                   u"[NoteSaver] Updating resources of local %snote \"%s\", resource count: %u, usn=%u");
    if (item)
        SaveNoteResources(tran, *item, note, MakeContext(context).context);
    return item;
}

bool OrbisNoteSaver::FixTagLinkCsns()
{
    if (m_tagLinkFixes.empty())
        return false;
    CSharedLockGuard hold(&m_base.GetLock());
    for (const UINT note : m_tagLinkFixes) {
        const bool active = m_base.IsInList(note, m_base.Aid(AttrDict::ACTIVE_NOTES)) ||
                            m_base.IsInList(note, m_base.Aid(AttrDict::LINKED_NOTES));
        const UINT link = m_base.Aid(active ? AttrDict::CATEGORY : AttrDict::CATEGORYOLD);
        if (HasAttrChange(&m_base, note, link))
            continue;
        CUidVector uids;
        uids.Insert(note);
        if (!m_base.StampAttrsCsn(uids, link)) {
            SyncLogError(u"[NoteSaver] Error setting tag \"%s\"'s CSN. The tag may not upsync.",
                         TruncateWithEllipsis(m_base.GetItemNameString(note, false), kNameLogLimit).GetString());
        }
    }
    m_tagLinkFixes.clear();
    return true;
}

}  // namespace qbsync
