#include "qbclient/store/tables/NotebookAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/BaseLastError.h"

#include "qbclient/core/encoding/GuidText.h"

using namespace attrcolumns;

namespace {

constexpr UINT kItemColorMissing = static_cast<UINT>(-1);
constexpr UINT kLocalNotebook = 0x2;
constexpr UINT kNotebookTypeBits = 0xE;
constexpr UINT kOfflineNotebook = 0x800000;

CString GuidText(const GUID& guid)
{
    CString text;
    FormatGuidInto(guid, text, true);
    return text;
}

// The notebook's space of one kind (workspace or groupspace): the first
// target of its link, 0 when that space is only discoverable.
UINT SpaceOf(CQBBase& base, UINT firstTarget, AttrDict discoverable)
{
    return firstTarget != 0 && !base.IsInList(firstTarget, base.Aid(discoverable)) ? firstTarget : 0;
}

bool IsLinked(CQBBase& base, const CItem& item)
{
    return ItemIsMember(item, base.Aid(AttrDict::LINKED_NOTEBOOKS));
}

UINT ItemBusinessId(CQBBase& base, const CItem& item)
{
    return GetItemUIntAttr(&item, base.Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
}

// ---- the store's values ----

CAttrColumnValue StoredItemColor(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(base.GetUIntAttrOrDefault(uid, base.Aid(AttrDict::ITEM_COLOR), kItemColorMissing));
}
CAttrColumnValue StoredIsLocal(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool((base.GetNotebookTypeFlags(uid) & kLocalNotebook) != 0);
}
CAttrColumnValue StoredIsOffline(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool((base.GetUInt(uid, base.Aid(AttrDict::FLAGS)) & kOfflineNotebook) != 0);
}
CAttrColumnValue StoredSharedNotebookGuid(CQBBase& base, UINT uid)
{
    GUID guid;
    if (!base.GetGuid(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), guid) || guid == GUID_NULL)
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(GuidText(guid));
}
UINT StoredBusinessId(CQBBase& base, UINT uid)
{
    return base.GetUInt(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
}
CAttrColumnValue StoredBusinessNotebookOwner(CQBBase& base, UINT uid)
{
    if (StoredBusinessId(base, uid) == 0)
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(base.GetText(uid, base.Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME)));
}
bool IsStoredPersonalLinked(CQBBase& base, UINT uid)
{
    return base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTEBOOKS)) && StoredBusinessId(base, uid) == 0;
}
CAttrColumnValue StoredLinkedNotebookUsername(CQBBase& base, UINT uid)
{
    if (!IsStoredPersonalLinked(base, uid))
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME)));
}
CAttrColumnValue StoredLinkedNotebookUserId(CQBBase& base, UINT uid)
{
    if (!IsStoredPersonalLinked(base, uid))
        return CAttrColumnValue::Null();
    return CAttrColumnValue::UInt(base.GetUInt(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_USERID)));
}
UINT StoredWorkspace(CQBBase& base, UINT uid)
{
    return SpaceOf(base, base.GetFirstLink(uid, base.Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0xA0),
                   AttrDict::DISCOVERABLEWORKSPACES);
}
UINT StoredGroupspace(CQBBase& base, UINT uid)
{
    return SpaceOf(base, base.GetFirstLink(uid, base.Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), 0xA0),
                   AttrDict::DISCOVERABLEGROUPSPACES);
}
CAttrColumnValue StoredWorkspaceName(CQBBase& base, UINT uid)
{
    const UINT space = StoredWorkspace(base, uid);
    return CAttrColumnValue::Text(space ? base.GetText(space, 0) : CString());
}
CAttrColumnValue StoredWorkspaceUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(StoredWorkspace(base, uid));
}
CAttrColumnValue StoredGroupspaceName(CQBBase& base, UINT uid)
{
    const UINT space = StoredGroupspace(base, uid);
    return CAttrColumnValue::Text(space ? base.GetText(space, 0) : CString());
}
CAttrColumnValue StoredGroupspaceUid(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::UInt(StoredGroupspace(base, uid));
}
CAttrColumnValue StoredIsWorkspaceBacking(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.GetLinkCount(uid, base.Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), 0x20) != 0);
}
CAttrColumnValue StoredIsGroupspaceBacking(CQBBase& base, UINT uid)
{
    return CAttrColumnValue::Bool(base.GetLinkCount(uid, base.Aid(AttrDict::GROUPSPACE_BACKINGNOTEBOOK), 0x20) != 0);
}

// ---- the loaded item's values ----

CAttrColumnValue ItemStack(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Text(base.GetNotebookStack(&item));
}
CAttrColumnValue ItemLastChosen(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Real(base.GetNotebookLastChosenDate(&item));
}
CAttrColumnValue ItemColor(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(
        base.GetItemUIntAttrOrDefault(&item, base.Aid(AttrDict::ITEM_COLOR), kItemColorMissing));
}
CAttrColumnValue ItemIsLocal(CQBBase& base, CTran&, CItem& item)
{
    UINT flags = GetItemUIntAttr(&item, base.Aid(AttrDict::FLAGS)) & kNotebookTypeBits;
    const UINT groupspace = ItemFirstLink(item, base.Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), 0xA0);
    if (SpaceOf(base, groupspace, AttrDict::DISCOVERABLEGROUPSPACES) != 0)
        flags &= ~kLocalNotebook;
    return CAttrColumnValue::Bool((flags & kLocalNotebook) != 0);
}
CAttrColumnValue ItemIsOffline(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(base.IsOfflineNotebook(&item));
}
// Inserts store the all-zero GUID as NULL; the UPDATE binder keeps its text.
CAttrColumnValue ItemSharedNotebookGuid(CQBBase& base, CTran&, CItem& item)
{
    GUID guid;
    if (!GetItemGuidAttr(&item, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), guid) || guid == GUID_NULL)
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(GuidText(guid));
}
CAttrColumnValue BoundSharedNotebookGuid(CQBBase& base, CTran&, CItem& item)
{
    GUID guid;
    if (!GetItemGuidAttr(&item, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), guid))
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(GuidText(guid));
}
CAttrColumnValue ItemBusinessNotebookOwner(CQBBase& base, CTran&, CItem& item)
{
    CString owner;
    if (ItemBusinessId(base, item) == 0 || !base.GetBusinessNotebookOwner(&item, owner))
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(owner);
}
CAttrColumnValue BoundBusinessNotebookOwner(CQBBase& base, CTran&, CItem& item)
{
    CString owner;
    if (!base.GetBusinessNotebookOwner(&item, owner))
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(owner);
}
CAttrColumnValue ItemLinkedNotebookUsername(CQBBase& base, CTran&, CItem& item)
{
    CString name;
    if (!IsLinked(base, item) || ItemBusinessId(base, item) != 0 || !base.GetLinkedNotebookUsername(&item, name))
        return CAttrColumnValue::Null();
    return CAttrColumnValue::Text(name);
}
// Read from the item of the transaction: the store still holds the value
// before the commit (nothing at all for a new notebook).
CAttrColumnValue ItemLinkedNotebookUserId(CQBBase& base, CTran&, CItem& item)
{
    if (!IsLinked(base, item) || ItemBusinessId(base, item) != 0)
        return CAttrColumnValue::Null();
    return CAttrColumnValue::UInt(GetItemUIntAttr(&item, base.Aid(AttrDict::LINKEDNOTEBOOK_USERID)));
}
CAttrColumnValue BoundLinkedNotebookUserId(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(GetItemUIntAttr(&item, base.Aid(AttrDict::LINKEDNOTEBOOK_USERID)));
}
// A space's name through the transaction, its uid when it has none; NULL
// when the notebook is in no space (or the space cannot be loaded).
CAttrColumnValue SpaceName(CQBBase& base, CTran& tran, UINT space)
{
    CString name;
    if (space != 0)
        base.GetItemNameInTran(tran, space, name, true);
    return name.IsEmpty() ? CAttrColumnValue::Null() : CAttrColumnValue::Text(name);
}
UINT ItemWorkspace(CQBBase& base, const CItem& item)
{
    return SpaceOf(base, ItemFirstLink(item, base.Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0xA0),
                   AttrDict::DISCOVERABLEWORKSPACES);
}
UINT ItemGroupspace(CQBBase& base, const CItem& item)
{
    return SpaceOf(base, ItemFirstLink(item, base.Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), 0xA0),
                   AttrDict::DISCOVERABLEGROUPSPACES);
}
CAttrColumnValue ItemWorkspaceName(CQBBase& base, CTran& tran, CItem& item)
{
    return SpaceName(base, tran, ItemWorkspace(base, item));
}
CAttrColumnValue ItemWorkspaceUid(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(ItemWorkspace(base, item));
}
CAttrColumnValue ItemGroupspaceName(CQBBase& base, CTran& tran, CItem& item)
{
    return SpaceName(base, tran, ItemGroupspace(base, item));
}
CAttrColumnValue ItemGroupspaceUid(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(ItemGroupspace(base, item));
}
CAttrColumnValue ItemIsWorkspaceBacking(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(base.IsWorkspaceBackingNotebook(&item));
}
CAttrColumnValue ItemIsGroupspaceBacking(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::Bool(base.IsGroupspaceBackingNotebook(&item));
}

// ---- the binders of an UPDATE ----

using NotebookUidBinder = TItemColumnBinder<&ItemUid>;
using NotebookNameBinder = TItemColumnBinder<&ItemName>;
using NotebookStackBinder = TItemColumnBinder<&ItemStack>;
using NotebookRestrictionsBinder = TItemColumnBinder<&ItemUInt<AttrDict::NOTEBOOK_RESTRICTIONS>>;
using NotebookCanMoveToContainerStatusBinder = TItemColumnBinder<&ItemUInt<AttrDict::CANMOVETOCONTAINERSTATUS>>;
using NotebookFlagsBinder = TItemColumnBinder<&ItemUInt<AttrDict::FLAGS>>;
using NotebookCreatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using NotebookUpdatedDateBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using NotebookLastChosenDateBinder = TItemColumnBinder<&ItemLastChosen>;
using NotebookItemColorBinder = TItemColumnBinder<&ItemColor>;
using NotebookItemStyleBinder = TItemColumnBinder<&ItemUInt<AttrDict::ITEM_STYLE>>;
using NotebookNoteCountBinder = TItemColumnBinder<&ItemLinkCount<AttrDict::NOTEBOOK, 0x60>>;
using NotebookIsLocalBinder = TItemColumnBinder<&ItemIsLocal>;
using NotebookIsLinkedBinder = TItemColumnBinder<&ItemMember<AttrDict::LINKED_NOTEBOOKS>>;
using NotebookIsOfflineBinder = TItemColumnBinder<&ItemIsOffline>;
using NotebookIsAccessibleBinder = TItemColumnBinder<&ItemMember<AttrDict::ACCESSIBLE_NOTEBOOKS>>;
using NotebookBusinessIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::LINKEDNOTEBOOK_BUSINESSID>>;
using NotebookSharedNotebookGuidBinder = TItemColumnBinder<&BoundSharedNotebookGuid>;
using NotebookBusinessNotebookOwnerBinder = TItemColumnBinder<&BoundBusinessNotebookOwner>;
using NotebookLinkedNotebookUsername = TItemColumnBinder<&ItemLinkedNotebookUsername>;
using NotebookLinkedNotebookUserId = TItemColumnBinder<&BoundLinkedNotebookUserId>;
using NotebookWorkspaceBinder = TItemColumnBinder<&ItemWorkspaceName>;
using NotebookWorkspaceUidBinder = TItemColumnBinder<&ItemWorkspaceUid>;
using NotebookIsWorkspaceBackingBinder = TItemColumnBinder<&ItemIsWorkspaceBacking>;
using NotebookInWorkspaceBinder = TItemColumnBinder<&ItemNonZero<AttrDict::NOTEBOOK_INWORKSPACE>>;
using NotebookGroupspaceBinder = TItemColumnBinder<&ItemGroupspaceName>;
using NotebookGroupspaceUidBinder = TItemColumnBinder<&ItemGroupspaceUid>;
using NotebookIsGroupspaceBackingBinder = TItemColumnBinder<&ItemIsGroupspaceBacking>;
using NotebookInGroupspaceBinder = TItemColumnBinder<&ItemNonZero<AttrDict::NOTEBOOK_INGROUPSPACE>>;
using NotebookFullSyncBinder = TItemColumnBinder<&ItemNonZero<AttrDict::NOTEBOOK_FULLSYNC>>;
using NotebookTeamSharedBinder = TItemColumnBinder<&ItemNonZero<AttrDict::NOTEBOOK_TEAMSHARED>>;

// ---- the table ----

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    TextColumn(1, u"name"),
    TextColumn(2, u"stack"),
    IntColumn(3, u"restrictions"),
    IntColumn(4, u"can_move_to_container_status"),
    IntColumn(5, u"flags"),
    RealColumn(6, u"date_created"),
    RealColumn(7, u"date_updated"),
    RealColumn(8, u"date_last_chosen"),
    IntColumn(9, u"item_color"),
    IntColumn(10, u"item_style"),
    IntColumn(11, u"note_count"),
    IntColumn(12, u"is_local"),
    IntColumn(13, u"is_linked"),
    IntColumn(14, u"is_offline"),
    IntColumn(15, u"is_accessible"),
    IntColumn(16, u"business_id"),
    {17, u"shared_notebook_guid", u"TEXT", u"DEFAULT NULL", nullptr},
    TextColumn(18, u"business_notebook_owner"),
    TextColumn(19, u"linked_notebook_username"),
    IntColumn(20, u"linked_notebook_userid"),
    TextColumn(21, u"workspace"),
    IntColumn(22, u"workspace_uid"),
    IntColumn(23, u"is_workspace_backing"),
    IntColumn(24, u"in_workspace"),
    TextColumn(25, u"groupspace"),
    IntColumn(26, u"groupspace_uid"),
    IntColumn(27, u"is_groupspace_backing"),
    IntColumn(28, u"in_groupspace"),
    IntColumn(29, u"full_sync"),
    IntColumn(30, u"team_shared"),
};

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredName, &ItemName},
    {&StoredText<AttrDict::NOTEBOOK_STACK>, &ItemStack},
    UIntSource<AttrDict::NOTEBOOK_RESTRICTIONS>(),
    UIntSource<AttrDict::CANMOVETOCONTAINERSTATUS>(),
    UIntSource<AttrDict::FLAGS>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    {&StoredDate<AttrDict::DATE_LASTCHOSEN>, &ItemLastChosen},
    // A colour of 0 is a colour: NULL would read as "no colour".
    {&StoredItemColor, &ItemColor, ATTR_INSERT_KEEP_ZERO},
    UIntSource<AttrDict::ITEM_STYLE>(),
    {&StoredLinkCount<AttrDict::NOTEBOOK, 0x60>, &ItemLinkCount<AttrDict::NOTEBOOK, 0x60>},
    {&StoredIsLocal, &ItemIsLocal},
    MemberSource<AttrDict::LINKED_NOTEBOOKS>(),
    {&StoredIsOffline, &ItemIsOffline},
    MemberSource<AttrDict::ACCESSIBLE_NOTEBOOKS>(),
    UIntSource<AttrDict::LINKEDNOTEBOOK_BUSINESSID>(),
    {&StoredSharedNotebookGuid, &ItemSharedNotebookGuid},
    {&StoredBusinessNotebookOwner, &ItemBusinessNotebookOwner},
    {&StoredLinkedNotebookUsername, &ItemLinkedNotebookUsername},
    {&StoredLinkedNotebookUserId, &ItemLinkedNotebookUserId},
    {&StoredWorkspaceName, &ItemWorkspaceName},
    {&StoredWorkspaceUid, &ItemWorkspaceUid},
    {&StoredIsWorkspaceBacking, &ItemIsWorkspaceBacking},
    NonZeroSource<AttrDict::NOTEBOOK_INWORKSPACE>(),
    {&StoredGroupspaceName, &ItemGroupspaceName},
    {&StoredGroupspaceUid, &ItemGroupspaceUid},
    {&StoredIsGroupspaceBacking, &ItemIsGroupspaceBacking},
    NonZeroSource<AttrDict::NOTEBOOK_INGROUPSPACE>(),
    NonZeroSource<AttrDict::NOTEBOOK_FULLSYNC>(),
    NonZeroSource<AttrDict::NOTEBOOK_TEAMSHARED>(),
};
static_assert(std::size(kSources) == std::size(kColumns));

bool IsLoadedLinked(CQBBase& base, CItem& item)
{
    return IsLinked(base, item);
}
bool HasNoBusinessId(CQBBase& base, CItem& item)
{
    return ItemBusinessId(base, item) == 0;
}

using Key = AttrChangeKey;
constexpr Key kFlagsKey = Key::Exact(AttrDict::FLAGS, atUInt);
constexpr Key kWorkspaceKey = Key::AnyKind(AttrDict::WORKSPACE_NOTEBOOKLINK, 0xA0);
constexpr Key kGroupspaceKey = Key::AnyKind(AttrDict::GROUPSPACE_NOTEBOOKLINK, 0xA0);

// The examination order: the space pairs come before the backing flags.
constexpr AttrColumnUpdate kUpdates[] = {
    {u"name", Key::Name(), {}, &MakeBinder<NotebookNameBinder>},
    ExactUpdate<NotebookStackBinder>(u"stack", AttrDict::NOTEBOOK_STACK, atText),
    ExactUpdate<NotebookRestrictionsBinder>(u"restrictions", AttrDict::NOTEBOOK_RESTRICTIONS, atUInt),
    ExactUpdate<NotebookCanMoveToContainerStatusBinder>(u"can_move_to_container_status",
                                                        AttrDict::CANMOVETOCONTAINERSTATUS, atUInt),
    {u"flags", kFlagsKey, {}, &MakeBinder<NotebookFlagsBinder>},
    ExactUpdate<NotebookCreatedDateBinder>(u"date_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<NotebookUpdatedDateBinder>(u"date_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<NotebookLastChosenDateBinder>(u"date_last_chosen", AttrDict::DATE_LASTCHOSEN, atDate),
    ExactUpdate<NotebookItemColorBinder>(u"item_color", AttrDict::ITEM_COLOR, atUInt),
    ExactUpdate<NotebookItemStyleBinder>(u"item_style", AttrDict::ITEM_STYLE, atUInt),
    {u"note_count", Key::AnyKind(AttrDict::NOTEBOOK, 0x60), {}, &MakeBinder<NotebookNoteCountBinder>},
    {u"is_local", kFlagsKey, {}, &MakeBinder<NotebookIsLocalBinder>},
    ExactUpdate<NotebookIsLinkedBinder>(u"is_linked", AttrDict::LINKED_NOTEBOOKS, 0xA0),
    {u"is_offline", kFlagsKey, {}, &MakeBinder<NotebookIsOfflineBinder>},
    ExactUpdate<NotebookIsAccessibleBinder>(u"is_accessible", AttrDict::ACCESSIBLE_NOTEBOOKS, 0xA0),
    ExactUpdate<NotebookBusinessIdBinder>(u"business_id", AttrDict::LINKEDNOTEBOOK_BUSINESSID, atUInt),
    ExactUpdate<NotebookSharedNotebookGuidBinder>(u"shared_notebook_guid", AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID,
                                                  atGuid),
    ExactUpdate<NotebookBusinessNotebookOwnerBinder>(u"business_notebook_owner",
                                                     AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME, atText),
    {u"linked_notebook_username", Key::Exact(AttrDict::LINKEDNOTEBOOK_USERNAME, atText), {},
     &MakeBinder<NotebookLinkedNotebookUsername>, 0, &IsLoadedLinked},
    {u"linked_notebook_userid", Key::Exact(AttrDict::LINKEDNOTEBOOK_USERID, atUInt), {},
     &MakeBinder<NotebookLinkedNotebookUserId>, 0, &HasNoBusinessId},
    {u"workspace", kWorkspaceKey, {}, &MakeBinder<NotebookWorkspaceBinder>},
    {u"workspace_uid", kWorkspaceKey, {}, &MakeBinder<NotebookWorkspaceUidBinder>},
    {u"groupspace", kGroupspaceKey, {}, &MakeBinder<NotebookGroupspaceBinder>},
    {u"groupspace_uid", kGroupspaceKey, {}, &MakeBinder<NotebookGroupspaceUidBinder>},
    {u"is_workspace_backing", Key::AnyKind(AttrDict::WORKSPACE_BACKINGNOTEBOOK, 0x20), {},
     &MakeBinder<NotebookIsWorkspaceBackingBinder>},
    {u"is_groupspace_backing", Key::AnyKind(AttrDict::GROUPSPACE_BACKINGNOTEBOOK, 0x20), {},
     &MakeBinder<NotebookIsGroupspaceBackingBinder>},
    ExactUpdate<NotebookInWorkspaceBinder>(u"in_workspace", AttrDict::NOTEBOOK_INWORKSPACE, atUInt),
    ExactUpdate<NotebookInGroupspaceBinder>(u"in_groupspace", AttrDict::NOTEBOOK_INGROUPSPACE, atUInt),
    ExactUpdate<NotebookFullSyncBinder>(u"full_sync", AttrDict::NOTEBOOK_FULLSYNC, atUInt),
    ExactUpdate<NotebookTeamSharedBinder>(u"team_shared", AttrDict::NOTEBOOK_TEAMSHARED, atUInt),
};

constexpr AttrDict kLists[] = {AttrDict::NOTEBOOKS, AttrDict::LINKED_NOTEBOOKS, AttrDict::ACCESSIBLE_NOTEBOOKS};
// Type 14 is mirrored like the notebooks the store creates (type 5).
constexpr UINT kItemTypes[] = {5, 14};

}  // namespace

CNotebookAttr::CNotebookAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CNotebookAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"notebook_attr",
        u"CNotebookAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<NotebookUidBinder>,
        kLists,
        kItemTypes,
        0x80000,
        {BaseError::CANT_CREATE_NOTEBOOKATTR_TABLE, BaseError::CANT_INSERT_NOTEBOOKATTR_TABLE,
         BaseError::CANT_UPDATE_NOTEBOOKATTR_TABLE, BaseError::CANT_DELETE_NOTEBOOKATTR_TABLE,
         BaseError::CANT_SELECT_NOTEBOOKATTR_TABLE, BaseError::CANT_CREATE_NOTEBOOKATTR_TABLE_INDEX},
        0,
        u"* notebook attributes table rebuilt",
    });
    return schema;
}
