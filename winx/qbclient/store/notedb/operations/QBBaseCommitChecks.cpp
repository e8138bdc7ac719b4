#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/search/NoteTextBuilder.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr UINT kNameAid = 0;
constexpr UINT kNoteType = 1;
constexpr UINT kTagType = 2;
constexpr UINT kResourceType = 4;
constexpr UINT kNotebookType = 5;
constexpr UINT kSavedSearchType = 6;
constexpr UINT kLinkedTagType = 0x102;
constexpr UINT kOwnerAfl = 0xA0;      // a member's link to its owner
constexpr UINT kNoteTagAfl = 0xD0;
constexpr UINT kTagNoteAfl = 0xE0;
constexpr UINT kManyAfl = 0x50;
constexpr UINT kLocalNotebookBits = 0xE;
constexpr UINT kLocalNotebook = 0x2;
constexpr UINT kBackingNotebookFlag = 0x4000000;
constexpr UINT kCannotUpdateNotesRestriction = 0x4;
constexpr UINT kCannotCreateTagsRestriction = 0x2000;
constexpr UINT kAnyAfl = 0;

// A record deleted when the link (or, with kAnyAfl, any value of the
// attribute) that ties it to its owner is gone.
struct OrphanRule {
    UINT type;
    AttrDict ownerLink;
    UINT afl;
};

constexpr OrphanRule kWorkspaceRules[] = {
    {17, AttrDict::WORKSPACE_INVITATIONLINK, kOwnerAfl},
    {18, AttrDict::WORKSPACE_MEMBERSHIPLINK, kOwnerAfl},
};
constexpr OrphanRule kGroupspaceRules[] = {
    {27, AttrDict::GROUPSPACE_INVITATIONLINK, kOwnerAfl},
    {28, AttrDict::GROUPSPACE_MEMBERSHIPLINK, kOwnerAfl},
    {29, AttrDict::NOTEBOOK_GROUPSPACE_NOTEBOOKLINK, kOwnerAfl},
    {30, AttrDict::NOTE_GROUPSPACE_NOTELINK, kOwnerAfl},
};
constexpr OrphanRule kSharedNotebookRules[] = {{11, AttrDict::SHAREDNOTEBOOK, kAnyAfl}};
constexpr OrphanRule kNoteSharingRules[] = {{19, AttrDict::NOTE_SHAREDNOTE, kOwnerAfl}};
constexpr OrphanRule kMessageRules[] = {{50, AttrDict::MESSAGE_THREAD, kAnyAfl}};
constexpr OrphanRule kAttachmentRules[] = {{51, AttrDict::MESSAGE_ATTACHMENT, kAnyAfl}};

// No link to the owner is left: with kAnyAfl, no value of the attribute
// (or only an emptied link).
bool Unowned(const CItem& item, UINT aid, UINT afl)
{
    if (afl != kAnyAfl)
        return item.GetLinkCount(aid, afl) == 0;
    const CAttr* value = item.FindAttr(aid);
    return !value || (AttrTypeOf(value->GetAfl()) == atLink && item.GetLinkCount(aid, value->GetAfl()) == 0);
}

UINT TypeByte(const CItem& item)
{
    return item.GetType() & 0xFF;
}

bool IsNoteItem(const CItem& item)
{
    return TypeByte(item) == kNoteType;
}

bool IsNewOrChanged(const CItem& item)
{
    return item.GetState() == CItem::stateCreated || item.GetState() == CItem::stateChanged;
}

}  // namespace

bool CQBBase::SyncNoteIndexes(CTran& tran)
{
    std::vector<UINT> leaving;
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        if (IsNoteItem(*item))
            leaving.push_back(uid);
    }
    bool indexed = true;
    CNoteTextBuilder builder(*this);
    for (const auto& [uid, item] : tran.GetLoadedItems().Items()) {
        CItem& note = *item;
        if (!IsNoteItem(note) || !IsNewOrChanged(note))
            continue;
        const bool textChanged = HasOrHadAttr(&note, GetContentAttrUid()) || HasOrHadAttr(&note, kNameAid) ||
                                 HasOrHadAttr(&note, Aid(AttrDict::RESOURCE));
        const bool listChanged =
            HasOrHadAttr(&note, Aid(AttrDict::ACTIVE_NOTES)) || HasOrHadAttr(&note, Aid(AttrDict::DELETED_NOTES));
        if (!textChanged && !listChanged)
            continue;
        if (!ItemIsActiveNote(&note) || ItemIsDeletedNote(&note)) {
            if (listChanged)
                leaving.push_back(uid);
            continue;
        }
        // The commit's upkeep may have built the text already.
        const CAttr* plain = note.GetAttrs().FindByKey(Aid(AttrDict::CONTENT_PLAIN), TypedAttrAfl(0, atText));
        if (!plain || plain->GetStatus() != asMemOnly)
            builder.BuildNoteText(tran, note);
        // A note created here has a uid never used before: nothing of it
        // is in the index to remove.
        if (!m_tasFts.IndexNote(note, note.GetState() != CItem::stateCreated, true))
            indexed = false;
    }
    if (!leaving.empty() && !m_tasFts.RemoveNotes(leaving))
        indexed = false;
    return indexed;
}

// ---- the clean-up rules ----
//
// A record counts as an orphan when the link to its owner went in this
// transaction (its owner was deleted or let it go). A record created or
// kept without an owner on purpose (a resource not yet given to a note, an
// attachment its message lists one way) is the writer's business.

template <class Test>
std::vector<UINT> CollectChanged(CTran& tran, Test&& test)
{
    std::vector<UINT> uids;
    for (const auto& [uid, item] : tran.GetLoadedItems().Items()) {
        if (IsNewOrChanged(*item) && test(*item))
            uids.push_back(uid);
    }
    return uids;
}

namespace {

bool DeleteOrphans(CQBBase& base, CTran& tran, std::span<const OrphanRule> rules)
{
    const std::vector<UINT> orphans = CollectChanged(tran, [&](const CItem& item) {
        for (const OrphanRule& rule : rules) {
            if (TypeByte(item) != rule.type)
                continue;
            const UINT aid = base.Aid(rule.ownerLink);
            return Unowned(item, aid, rule.afl) && item.HasRemovedAttrId(aid);
        }
        return false;
    });
    return base.DeleteItems(tran, orphans, nullptr) == orphans.size();
}

}  // namespace

bool CQBBase::DeleteOrphanResources(CTran& tran, DWORD)
{
    std::vector<UINT> orphans;
    // The resources of notes killed here, unless another note keeps them.
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        std::vector<UINT> resources;
        if (!IsNoteItem(*item) || !GetNoteResources(uid, resources))
            continue;
        for (const UINT resource : resources) {
            const CItem* loaded = tran.GetItem(resource);
            std::vector<UINT> owners;
            if (loaded)
                loaded->GetLinks(Aid(AttrDict::RESOURCE), kOwnerAfl, owners);
            const bool kept = std::any_of(owners.begin(), owners.end(), [&](UINT owner) {
                return !tran.GetKilledItems().FindByUid(owner);
            });
            if (loaded && !kept)
                orphans.push_back(resource);
        }
    }
    const std::vector<UINT> unlinked = CollectChanged(tran, [&](const CItem& item) {
        return TypeByte(item) == kResourceType && Unowned(item, Aid(AttrDict::RESOURCE), kAnyAfl) &&
               Unowned(item, Aid(AttrDict::ALT_RESOURCE), kOwnerAfl) &&
               (item.HasRemovedAttrId(Aid(AttrDict::RESOURCE)) || item.HasRemovedAttrId(Aid(AttrDict::ALT_RESOURCE)));
    });
    for (const UINT uid : unlinked) {
        if (std::find(orphans.begin(), orphans.end(), uid) == orphans.end())
            orphans.push_back(uid);
    }
    CBaseLastErrorKeeper keep;
    return DeleteResources(tran, orphans, nullptr) == orphans.size();
}

bool CQBBase::DropOldBusinessData(CTran& tran, DWORD)
{
    CItem* base = tran.FindLoadedItem(GetBaseItemUid());
    if (!base || base->GetState() != CItem::stateChanged)
        return true;
    const CAttr* changed = base->GetAttrs().Contains(Aid(AttrDict::BUSINESS_ID), TypedAttrAfl(0, atUInt))
                               ? base->GetAttrs().FindByKey(Aid(AttrDict::BUSINESS_ID), TypedAttrAfl(0, atUInt))
                               : nullptr;
    if (!changed || changed->GetStatus() != asUpdated)
        return true;
    const UINT oldBusiness = GetBusinessId(0);
    UINT newBusiness = 0;
    base->GetUIntAttr(Aid(AttrDict::BUSINESS_ID), newBusiness);
    if (oldBusiness == 0 || oldBusiness == newBusiness)
        return true;

    std::vector<UINT> workspaces;
    GetListMembersInTran(tran, workspaces, Aid(AttrDict::WORKSPACES));
    for (const UINT workspace : workspaces) {
        if (GetWorkspaceBusinessIdInTran(tran, workspace) == oldBusiness && !DeleteItem(tran, workspace, nullptr))
            return false;
    }
    std::vector<UINT> notebooks;
    GetListMembersInTran(tran, notebooks, Aid(AttrDict::LINKED_NOTEBOOKS));
    bool dropped = true;
    for (const UINT notebook : notebooks) {
        if (GetLinkedNotebookBusinessIdInTran(tran, notebook) == oldBusiness &&
            !DeleteLinkedNotebook(tran, notebook, nullptr))
            dropped = false;
    }
    return dropped;
}

bool CQBBase::DeleteOrphanWorkspaceRecords(CTran& tran, DWORD)
{
    return DeleteOrphans(*this, tran, kWorkspaceRules);
}

bool CQBBase::DeleteOrphanGroupspaceRecords(CTran& tran, DWORD)
{
    return DeleteOrphans(*this, tran, kGroupspaceRules);
}

bool CQBBase::DeleteOrphanSharedNotebookRecords(CTran& tran, DWORD)
{
    return DeleteOrphans(*this, tran, kSharedNotebookRules);
}

bool CQBBase::DeleteOrphanNoteSharingRecords(CTran& tran, DWORD)
{
    return DeleteOrphans(*this, tran, kNoteSharingRules);
}

bool CQBBase::DeleteOrphanMessages(CTran& tran, DWORD)
{
    return DeleteOrphans(*this, tran, kMessageRules);
}

bool CQBBase::DeleteOrphanAttachments(CTran& tran, DWORD)
{
    return DeleteOrphans(*this, tran, kAttachmentRules);
}

bool CQBBase::DeleteUnusedLinkedTags(CTran& tran, DWORD)
{
    const std::vector<UINT> unused = CollectChanged(tran, [&](const CItem& item) {
        const UINT linkedTags = Aid(AttrDict::LINKED_TAGS);
        const bool linked = item.GetType() == kLinkedTagType ||
                            (TypeByte(item) == kTagType && ItemIsInList(&item, linkedTags, linkedTags));
        return item.GetState() == CItem::stateChanged && linked &&
               item.GetLinkCount(Aid(AttrDict::CATEGORY), kTagNoteAfl) == 0 &&
               item.HasRemovedAttrId(Aid(AttrDict::CATEGORY));
    });
    return DeleteItems(tran, unused, nullptr) == unused.size();
}

void CQBBase::RunCleanupRules(CTran& tran, DWORD flags)
{
    // Each rule's result stays its own: what one cannot delete does not stop
    // the others or the commit.
    CBaseLastErrorKeeper keep;
    DeleteOrphanResources(tran, flags);
    DropOldBusinessData(tran, flags);
    DeleteOrphanWorkspaceRecords(tran, flags);
    DeleteOrphanGroupspaceRecords(tran, flags);
    DeleteOrphanSharedNotebookRecords(tran, flags);
    DeleteOrphanNoteSharingRecords(tran, flags);
    DeleteOrphanMessages(tran, flags);
    DeleteOrphanAttachments(tran, flags);
    DeleteUnusedLinkedTags(tran, flags);
}

// ---- the limits check ----

namespace {

CString ItemText(const CItem& item, UINT aid, bool* present = nullptr)
{
    CString text;
    const bool found = item.GetTextAttr(aid, text);
    if (present)
        *present = found;
    return text;
}

}  // namespace

bool CQBBase::FailLimit(CTran& tran, DWORD code, const CString& message)
{
    tran.SetLimitFailureCode(code);
    tran.SetErrorText(u"%s", message.GetString());
    return false;
}

bool CQBBase::CheckTextLimit(CTran& tran, const CItem& item, UINT aid, DWORD subject, int (*validate)(const CString&),
                             const char16_t* format)
{
    bool present = false;
    const CString text = ItemText(item, aid, &present);
    if (!present)
        return true;
    const int code = validate(text);
    if (code == LIMITS_VALID)
        return true;
    CString message;
    message.Format(format, text.GetString(), CLimitsValidator::GetResultText(code).GetString());
    return FailLimit(tran, subject + static_cast<DWORD>(code), message);
}

bool CQBBase::CheckNoteLimits(CTran& tran, CItem& note)
{
    if (!CheckTextLimit(tran, note, kNameAid, 0xB0000, CLimitsValidator::ValidateNoteTitle,
                        u"Note title \"%s\" problem: %s"))
        return false;
    CString name = ItemText(note, kNameAid);
    if (name.IsEmpty())
        name.Format(u"%u", note.GetUid());
    CString message;

    CAttr* content = note.GetAttrs().Contains(GetContentAttrUid(), 0x10002)
                         ? note.GetAttrs().FindByKey(GetContentAttrUid(), 0x10002)
                         : (note.GetAttrs().Contains(GetContentAttrUid(), 0x40002)
                                ? note.GetAttrs().FindByKey(GetContentAttrUid(), 0x40002)
                                : nullptr);
    if (content) {
        UINT length = 0;
        if (!GetContentLength(content, length)) {
            message.Format(u"Note \"%s\" is missing content", name.GetString());
            return FailLimit(tran, 0xD0001, message);
        }
        const UINT minLength = static_cast<UINT>(CLimitsValidator::GetNoteContentLenMin());
        const UINT maxLength = static_cast<UINT>(CLimitsValidator::GetNoteContentLenMax());
        if (length < minLength) {
            message.Format(u"Note \"%s\" content is too short %u, min is %u", name.GetString(), length, minLength);
            return FailLimit(tran, 0xD0002, message);
        }
        if (length > maxLength) {
            message.Format(u"Note \"%s\" content is too long %u, max is %u", name.GetString(), length, maxLength);
            return FailLimit(tran, 0xD0003, message);
        }
    }
    const UINT resources = note.GetLinkCount(Aid(AttrDict::RESOURCE), kManyAfl);
    if (resources > GetNoteResourceCountMax()) {
        message.Format(u"Note \"%s\" has too many resources %u, max is %u", name.GetString(), resources,
                       GetNoteResourceCountMax());
        return FailLimit(tran, 0xE0004, message);
    }
    const UINT tags = note.GetLinkCount(Aid(AttrDict::CATEGORY), kNoteTagAfl);
    if (tags > GetNoteTagCountMax()) {
        message.Format(u"Note \"%s\" has too many tags %u, max is %u", name.GetString(), tags, GetNoteTagCountMax());
        return FailLimit(tran, 0xF0004, message);
    }
    const UINT size = GetNoteSizeInTran(tran, note.GetUid());
    const UINT maxSize = GetMaxNoteSizeForNotebookInTran(tran, GetItemNoteNotebook(&note));
    if (size > maxSize) {
        message.Format(u"Note \"%s\" is too large %u, max is %u", name.GetString(), size, maxSize);
        return FailLimit(tran, 0x100003, message);
    }
    return true;
}

bool CQBBase::CheckResourceLimits(CTran& tran, CItem& resource)
{
    if (resource.GetLinkCount(Aid(AttrDict::ALT_RESOURCE), kOwnerAfl) != 0 ||
        !resource.FindAttr(Aid(AttrDict::RESOURCE_DATA)))
        return true;
    UINT size = 0;
    if (!GetResourceDataSize(resource, size))
        return true;
    const UINT maxSize = GetMaxResourceSizeForItemInTran(tran, resource.GetUid());
    if (size <= maxSize)
        return true;
    CString message;
    message.Format(u"Resource size is too large %u, max is %I64u", size, static_cast<ULONGLONG>(maxSize));
    return FailLimit(tran, 0xE0003, message);
}

bool CQBBase::IsLocalNotebookInTran(CTran& tran, UINT notebook)
{
    UINT bits = GetNotebookTypeFlagsInTran(tran, notebook) & kLocalNotebookBits;
    // A notebook of a groupspace the user has not joined is not local there.
    const UINT groupspace = GetNotebookGroupspaceInTran(tran, notebook, true);
    if (groupspace != 0 && !IsDiscoverableGroupspace(groupspace))
        bits &= ~kLocalNotebook;
    return bits == kLocalNotebook;
}

bool CQBBase::CheckCountLimit(CTran& tran, UINT count, UINT max, DWORD code, const char16_t* format)
{
    if (count <= max)
        return true;
    CString message;
    message.Format(format, count, max);
    return FailLimit(tran, code, message);
}

bool CQBBase::CheckTranLimits(CTran& tran, DWORD)
{
    CSharedLockGuard hold(&GetLock());
    bool createdNote = false;
    bool createdTag = false;
    bool createdSearch = false;
    bool createdNotebook = false;
    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& item = *held;
        if (!IsNewOrChanged(item))
            continue;
        const bool created = item.GetState() == CItem::stateCreated;
        switch (TypeByte(item)) {
        case kNoteType:
            createdNote |= created;
            if (!CheckNoteLimits(tran, item))
                return false;
            break;
        case kTagType:
            createdTag |= created;
            if (!CheckTextLimit(tran, item, kNameAid, 0x10000, CLimitsValidator::ValidateTagName,
                                u"Tag \"%s\" problem: %s"))
                return false;
            break;
        case kResourceType:
            if (!CheckResourceLimits(tran, item))
                return false;
            break;
        case kNotebookType:
            createdNotebook |= created;
            if (!CheckTextLimit(tran, item, kNameAid, 0x60000, CLimitsValidator::ValidateNotebookName,
                                u"Notebook name \"%s\" problem: %s") ||
                !CheckTextLimit(tran, item, Aid(AttrDict::NOTEBOOK_STACK), 0x80000,
                                CLimitsValidator::ValidateNotebookStack, u"Notebook stack \"%s\" problem: %s") ||
                !CheckTextLimit(tran, item, Aid(AttrDict::URI), 0x90000, CLimitsValidator::ValidatePublishingUri,
                                u"Notebook URI \"%s\" problem: %s") ||
                !CheckTextLimit(tran, item, Aid(AttrDict::DESCRIPTION), 0xA0000,
                                CLimitsValidator::ValidatePublishingDescription,
                                u"Notebook description \"%s\" problem: %s"))
                return false;
            break;
        case kSavedSearchType:
            createdSearch |= created;
            if (!CheckTextLimit(tran, item, kNameAid, 0x30000, CLimitsValidator::ValidateSavedSearchName,
                                u"Saved search name \"%s\" problem: %s") ||
                !CheckTextLimit(tran, item, Aid(AttrDict::QUERY), 0x50000, CLimitsValidator::ValidateSearchQuery,
                                u"Saved search query \"%s\" problem: %s"))
                return false;
            break;
        default:
            break;
        }
    }
    if (createdTag && !CheckCountLimit(tran, GetListMemberCountInTran(tran, Aid(AttrDict::CATEGORIES)),
                                       GetUserTagCountMax(), 0x20004, u"Too many tags %u, max is %u"))
        return false;
    if (createdSearch && !CheckCountLimit(tran, GetListMemberCountInTran(tran, Aid(AttrDict::SAVED_SEARCHES)),
                                          GetUserSavedSearchesMax(), 0x40004, u"Too many saved searches %u, max is %u"))
        return false;
    if (createdNotebook && GetListMemberCountInTran(tran, Aid(AttrDict::NOTEBOOKS)) >= GetUserNotebookCountMax()) {
        std::vector<UINT> notebooks;
        GetListMembersInTran(tran, notebooks, Aid(AttrDict::NOTEBOOKS));
        UINT counted = 0;
        for (const UINT notebook : notebooks) {
            const UINT groupspace = GetNotebookGroupspaceInTran(tran, notebook, true);
            const bool backing = (GetUIntInTran(tran, notebook, Aid(AttrDict::FLAGS)) & kBackingNotebookFlag) != 0;
            if (backing && !IsLocalNotebookInTran(tran, notebook) &&
                (groupspace == 0 || IsDiscoverableGroupspace(groupspace)))
                ++counted;
        }
        if (!CheckCountLimit(tran, counted, GetUserNotebookCountMax(), 0x70004,
                             u"Too many non local notebooks %u, max is %u"))
            return false;
    }
    if (createdNote && GetListMemberCountInTran(tran, Aid(AttrDict::ACTIVE_NOTES)) >= GetUserNoteCountMax()) {
        std::vector<UINT> notebooks;
        GetListMembersInTran(tran, notebooks, Aid(AttrDict::NOTEBOOKS));
        UINT sum = 0;
        for (const UINT notebook : notebooks) {
            if (!IsLocalNotebookInTran(tran, notebook) && !IsNotebookInOthersGroupspace(notebook))
                sum += GetLinkCountInTran(tran, notebook, Aid(AttrDict::NOTEBOOK), 0x60);
        }
        if (!CheckCountLimit(tran, sum, GetUserNoteCountMax(), 0xC0004, u"Too many non local notes %u, max is %u"))
            return false;
    }
    return true;
}

bool CQBBase::CanCreateTagsIn(const CItem* notebook)
{
    return (GetItemNotebookRestrictions(notebook) & kCannotCreateTagsRestriction) == 0;
}

bool CQBBase::CanUpdateNotesIn(const CItem* notebook)
{
    return (GetItemNotebookRestrictions(notebook) & kCannotUpdateNotesRestriction) == 0;
}

bool CQBBase::IsUploadLimitReached(LONGLONG bytes)
{
    const LONGLONG limit = GetLong(GetBaseItemUid(), Aid(AttrDict::ACCT_UPLOADLIMIT));
    if (limit == 0)
        return false;
    const LONGLONG uploaded = GetLong(GetBaseItemUid(), Aid(AttrDict::SYNC_UPLOADED));
    return uploaded + GetPendingUploadBytes() + bytes >= limit;
}

LONGLONG CQBBase::GetPendingUploadBytes(bool refresh)
{
    if (!refresh && !m_quotaDeltaSumStale)
        return m_quotaDeltaSum;
    try {
        CSharedLockGuard hold(&GetLock());
        CSQLiteConnectionRef connection(this);
        CSQLiteStatement statement(connection, u"SELECT SUM(LONGVAL(data)) FROM attrs WHERE aid = ?");
        if (BindUInt32(statement, 1, Aid(AttrDict::QUOTAHITDELTA)) != SQLITE_OK)
            return m_quotaDeltaSum;
        m_previousQuotaDeltaSum = m_quotaDeltaSum;
        if (!statement.StepRow()) {
            // Counted again at the next call.
            m_quotaDeltaSum = 0;
            return 0;
        }
        m_quotaDeltaSum = sqlite3_column_int64(statement, 0);
        m_quotaDeltaSumStale = false;
    } catch (const CDBException&) {
    }
    return m_quotaDeltaSum;
}
