// CQBBase: copying a note into a notebook. The copy is a new local note
// with the source's values (less its links, its sharing state and, unless
// asked, its dates), copies of its resources and, on request, tags of the
// target's world: a linked notebook's tags for a linked notebook, personal
// tags for a personal one, found by name or created. Moving a note to a
// notebook copies it where a move cannot cross.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/Lock.h"

#include <algorithm>

namespace {

constexpr UINT kMemberAfl = 0xA0;
constexpr UINT kManyAfl = 0x50;
constexpr UINT kTagLinkAfl = 0xD0;
constexpr UINT kNoNewNotes = 0x2;
constexpr UINT kNoNoteChanges = 0x4;
constexpr const char16_t* kSuperNoteClass = u"halvora.superNote";

constexpr AttrDict kNeverCopied[] = {AttrDict::SHAREDVIAMESSAGING, AttrDict::SHAREDNOTE_USERID,
                                     AttrDict::SHAREDNOTE_SHARDID, AttrDict::NOTE_RESTRICTIONS, AttrDict::SHARE_KEY};
constexpr AttrDict kDates[] = {AttrDict::DATE_CREATED, AttrDict::DATE_UPDATED,  AttrDict::DATE_DELETED,
                               AttrDict::DATE_RECEIVED, AttrDict::DATE_RESYNCED, AttrDict::DATE_RESTORED,
                               AttrDict::SHARE_DATE};
constexpr AttrDict kResourceAttrs[] = {
    AttrDict::RESOURCE_DATA_TYPE, AttrDict::RESOURCE_WIDTH, AttrDict::RESOURCE_HEIGHT, AttrDict::RESOURCE_DURATION,
    AttrDict::SOURCE,             AttrDict::SOURCEURL,      AttrDict::SOURCEAPP,       AttrDict::TIMESTAMP,
    AttrDict::LATITUDE,           AttrDict::LONGITUDE,      AttrDict::ALTITUDE,        AttrDict::CAMERA_MAKE,
    AttrDict::CAMERA_MODEL,       AttrDict::RECO_TYPE,      AttrDict::FILE_NAME,       AttrDict::ATTACHMENT,
    AttrDict::RECODATA,           AttrDict::RECODATA_MD5,   AttrDict::APPDATA_KEY,     AttrDict::APPDATA_VALUE,
    AttrDict::RESOURCE_IS_DELETED,
};

template <size_t N>
bool IsOneOf(const CQBBase& base, UINT aid, const AttrDict (&entries)[N])
{
    return std::any_of(std::begin(entries), std::end(entries), [&](AttrDict entry) { return base.Aid(entry) == aid; });
}

}  // namespace

std::unique_ptr<CAttr> CQBBase::CloneAttr(CAttr& value)
{
    const BYTE* data = value.GetData();
    return CreateAttr(value.GetAid(), value.GetAfl(), 0, data, data ? value.GetSize() : 0);
}

void CQBBase::CopyNoteAttributes(CItem& source, CItem& target, bool keepDates)
{
    for (const auto& held : source.GetAttrs()) {
        CAttr& value = *held;
        if (value.GetType() == atLink || IsOneOf(*this, value.GetAid(), kNeverCopied) ||
            (!keepDates && value.GetType() == atDate && IsOneOf(*this, value.GetAid(), kDates)))
            continue;
        if (auto clone = CloneAttr(value); clone && target.ReplaceAttr(std::move(clone)))
            target.MarkChanged();
    }
}

bool CQBBase::CopyResourcesToNote(CTran& tran, CItem& target, const std::vector<UINT>& resources)
{
    for (const UINT uid : resources) {
        CItem* source = LoadInTran(tran, uid);
        CString name;
        CBuffer data;
        if (!source || !source->GetTextAttr(0, name) || name.IsEmpty() || !GetItemResourceData(*source, data) ||
            data.GetSize() == 0)
            continue;
        CItem* copy = CreateResource(tran, &target, name.GetString(), data.GetData(), data.GetSize());
        if (!copy)
            continue;
        for (const auto& held : source->GetAttrs()) {
            if (held->GetType() == atLink || !IsOneOf(*this, held->GetAid(), kResourceAttrs))
                continue;
            if (auto clone = CloneAttr(*held); clone && copy->ReplaceAttr(std::move(clone)))
                copy->MarkChanged();
        }
    }
    return true;
}

bool CQBBase::CopyNoteResources(CTran& tran, CItem& source, CItem& target)
{
    std::vector<UINT> resources;
    if (!source.GetLinks(Aid(AttrDict::RESOURCE), kManyAfl, resources))
        return false;
    return CopyResourcesToNote(tran, target, resources);
}

bool CQBBase::CopyNoteTags(CTran& tran, CItem& source, CItem& target)
{
    std::vector<UINT> tags;
    if (!source.GetLinks(Aid(AttrDict::CATEGORY), kTagLinkAfl, tags))
        return false;
    const UINT from = GetItemNoteNotebook(&source);
    const UINT to = GetItemNoteNotebook(&target);
    CItem* fromNotebook = from ? LoadInTran(tran, from) : nullptr;
    CItem* toNotebook = to ? LoadInTran(tran, to) : nullptr;
    const bool sameWorld = from == to || (fromNotebook && toNotebook && ItemIsNotebook(fromNotebook) &&
                                          ItemIsNotebook(toNotebook)) ||
                           (from && to && IsBusinessNotebookInTran(tran, from) && IsBusinessNotebookInTran(tran, to));
    if (sameWorld)
        return SetNoteTagsInTran(tran, &target, tags, 0);

    const bool intoLinked = toNotebook && ItemIsLinkedNotebook(toNotebook);
    const bool mayCreate = !toNotebook || CanCreateTagsIn(toNotebook);
    std::vector<UINT> fitted;
    for (const UINT tag : tags) {
        CItem* sourceTag = LoadInTran(tran, tag);
        CString name;
        if (!sourceTag || !sourceTag->GetTextAttr(0, name) || name.IsEmpty())
            continue;
        UINT found = intoLinked ? FindNotebookTagByNameInTran(tran, to, name.GetString())
                                : FindTagByNameInTran(tran, name.GetString());
        if (found == 0 && mayCreate) {
            CItem* created = intoLinked ? CreateLinkedTagItem(tran, name.GetString(), to)
                                        : CreateTagItem(tran, name.GetString());
            if (created) {
                found = created->GetUid();
                UINT value = 0;
                if (sourceTag->GetUIntAttr(Aid(AttrDict::ITEM_STYLE), value))
                    created->SetUIntAttr(Aid(AttrDict::ITEM_STYLE), value);
                if (sourceTag->GetUIntAttr(Aid(AttrDict::ITEM_COLOR), value, 1))
                    created->SetUIntAttr(Aid(AttrDict::ITEM_COLOR), value, 1);
            }
        }
        if (found != 0 && std::find(fitted.begin(), fitted.end(), found) == fitted.end())
            fitted.push_back(found);
    }
    return SetNoteTagsInTran(tran, &target, fitted, 0);
}

CItem* CQBBase::CopyNote(CTran& tran, CItem& source, UINT notebook, UINT flags)
{
    CSharedLockGuard hold(&GetLock());
    CItem* target = LoadInTran(tran, notebook);
    if (!target || (GetItemNotebookRestrictions(target) & kNoNewNotes) != 0)
        return nullptr;
    CItem* copy = CreateNote(tran, nullptr, nullptr, ItemIsLinkedNotebook(target) ? 2 : 0);
    if (!copy || !MoveNoteToNotebook(tran, copy, notebook, nullptr))
        return nullptr;
    CopyNoteAttributes(source, *copy, (flags & COPY_NOTE_KEEP_DATES) != 0);
    CopyNoteResources(tran, source, *copy);
    if (flags & COPY_NOTE_TAGS)
        CopyNoteTags(tran, source, *copy);
    if ((flags & COPY_NOTE_LINK_ORIGINAL) && !tran.AddLink(copy, Aid(AttrDict::ORIGINALNOTE), kTagLinkAfl,
                                                            source.GetUid(), true))
        return nullptr;
    if (GetItemContentClass(copy) == RTE_NOTE_CONTENT_CLASS)
        copy->SetTextAttr(Aid(AttrDict::CONTENT_CLASS), kSuperNoteClass);
    return copy;
}

CItem* CQBBase::CopyNoteByUid(CTran& tran, UINT source, UINT notebook, UINT flags)
{
    CItem* note = LoadInTran(tran, source);
    return note ? CopyNote(tran, *note, notebook, flags) : nullptr;
}

bool CQBBase::CloneItemInto(CTran& tran, CItem& source, CItem& target)
{
    std::vector<std::pair<UINT, UINT>> links;
    for (const auto& held : target.GetAttrs()) {
        if (held->GetType() == atLink)
            links.emplace_back(held->GetAid(), held->GetAfl());
    }
    for (const auto& [aid, afl] : links)
        tran.RemoveLink(&target, aid, afl);
    for (const auto& held : source.GetAttrs()) {
        if (held->GetType() == atLink) {
            if (auto clone = CloneAttr(*held))
                tran.AddLinkAttr(&target, clone.get());
        } else if (auto clone = CloneAttr(*held); clone && target.ReplaceAttr(std::move(clone))) {
            target.MarkChanged();
        }
    }
    CopyNoteResources(tran, source, target);
    return true;
}

CItem* CQBBase::MoveOrCopyNoteToNotebookInTran(CTran& tran, CItem& note, UINT notebook)
{
    CSharedLockGuard hold(&GetLock());
    if (ItemIsSharedNote(&note))
        return nullptr;
    CItem* target = LoadInTran(tran, notebook);
    if (!target || (GetItemNotebookRestrictions(target) & kNoNewNotes) != 0)
        return nullptr;
    const auto move = [&]() { return MoveNoteToNotebook(tran, &note, notebook, nullptr) ? &note : nullptr; };
    if ((ItemIsActiveNote(&note) || ItemIsDeletedNote(&note)) && ItemIsNotebook(target))
        return move();

    const UINT current = GetItemNoteNotebook(&note);
    CItem* currentNotebook = current ? LoadInTran(tran, current) : nullptr;
    if (!currentNotebook)
        return nullptr;
    const bool sourceLocked = (GetItemNotebookRestrictions(currentNotebook) & kNoNoteChanges) != 0;
    if (!sourceLocked && IsBusinessNotebookInTran(tran, current) && IsBusinessNotebookInTran(tran, notebook))
        return move();

    CItem* copy = CopyNote(tran, note, notebook, COPY_NOTE_KEEP_DATES | COPY_NOTE_TAGS | COPY_NOTE_LINK_ORIGINAL);
    if (copy && !sourceLocked && !ItemIsDeletedNote(&note) && !ItemIsDeletedLinkedNote(&note)) {
        // The source goes to the trash; its copy stands whatever that gives.
        CBaseLastErrorKeeper keep;
        [[maybe_unused]] const bool trashed = TrashNote(tran, note.GetUid(), nullptr);
    }
    return copy;
}
