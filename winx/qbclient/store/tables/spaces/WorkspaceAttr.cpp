#include "qbclient/store/tables/spaces/WorkspaceAttr.h"

#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/tables/spaces/SpaceMemberTables.h"

using namespace attrcolumns;
using namespace spacetables;

namespace {

// ---- workspace_attr ----

using WorkspaceUidBinder = TItemColumnBinder<&ItemUid>;
using WorkspaceNameBinder = TItemColumnBinder<&ItemNameOrUid>;
using WorkspaceContactIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_CONTACTID>>;
using WorkspaceBackingNotebookUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::WORKSPACE_BACKINGNOTEBOOK, 0x10>>;
using WorkspaceServiceCreatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using WorkspaceServiceUpdatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using WorkspaceUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_USERID>>;
using WorkspaceSharingUpdateCounterBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_SHARINGUPDATECOUNTER>>;
using WorkspaceDescriptionBinder = TItemColumnBinder<&ItemText<AttrDict::DESCRIPTION>>;
using WorkspaceTypeBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_TYPE>>;
using WorkspaceDefaultPrivilegeLevelBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL>>;
using WorkspaceRestrictionsBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_RESTRICTIONS>>;
using WorkspaceViewedBinder = TItemColumnBinder<&ItemNonZero<AttrDict::WORKSPACE_VIEWED>>;
using WorkspaceViewedTimestampBinder = TItemColumnBinder<&ItemDate<AttrDict::WORKSPACE_VIEWED_TIMESTAMP>>;
using WorkspaceAccessRequestedTimestampBinder =
    TItemColumnBinder<&ItemDate<AttrDict::WORKSPACE_ACCESSREQUESTEDTIMESTAMP>>;
using WorkspaceNotebookRestrictionsBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_NOTEBOOK_RESTRICTIONS>>;
using WorkspaceNotebookCanMoveToContainerStatusBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS>>;
using WorkspaceBusinessIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::WORKSPACE_BUSINESSID>>;
using WorkspaceIsUserMemberBinder = TItemColumnBinder<&ItemNotMember<AttrDict::DISCOVERABLEWORKSPACES>>;
using WorkspaceNotebookCountBinder = TItemColumnBinder<&ItemLinkCount<AttrDict::WORKSPACE_NOTEBOOKLINK, 0x50>>;
using WorkspaceInvitationCountBinder = TItemColumnBinder<&ItemLinkCount<AttrDict::WORKSPACE_INVITATIONLINK, 0x50>>;
using WorkspaceMembershipCountBinder = TItemColumnBinder<&ItemLinkCount<AttrDict::WORKSPACE_MEMBERSHIPLINK, 0x50>>;
using WorkspaceItemColorBinder = TItemColumnBinder<&ItemColorOrMissing<AttrDict::ITEM_COLOR>>;
using WorkspaceItemStyleBinder = TItemColumnBinder<&ItemUInt<AttrDict::ITEM_STYLE>>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    TextColumn(1, u"name"),
    IntColumn(2, u"contact_id"),
    IntColumn(3, u"backing_notebook_uid"),
    RealColumn(4, u"service_created"),
    RealColumn(5, u"service_updated"),
    IntColumn(6, u"user_id"),
    IntColumn(7, u"sharing_update_counter"),
    TextColumn(8, u"description"),
    IntColumn(9, u"type"),
    IntColumn(10, u"default_privilege_level"),
    IntColumn(11, u"restrictions"),
    IntColumn(12, u"viewed"),
    RealColumn(13, u"viewed_timestamp"),
    RealColumn(14, u"access_requested_timestamp"),
    IntColumn(15, u"notebook_restrictions"),
    IntColumn(16, u"notebook_can_move_to_container_status"),
    IntColumn(17, u"business_id"),
    IntColumn(18, u"is_user_member"),
    IntColumn(19, u"notebook_count"),
    IntColumn(20, u"invitation_count"),
    IntColumn(21, u"membership_count"),
    IntColumn(22, u"item_color"),
    IntColumn(23, u"item_style"),
};

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    NameOrUidSource(),
    UIntSource<AttrDict::WORKSPACE_CONTACTID>(),
    FirstLinkSource<AttrDict::WORKSPACE_BACKINGNOTEBOOK, 0x10>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    UIntSource<AttrDict::WORKSPACE_USERID>(),
    UIntSource<AttrDict::WORKSPACE_SHARINGUPDATECOUNTER>(),
    TextSource<AttrDict::DESCRIPTION>(),
    UIntSource<AttrDict::WORKSPACE_TYPE>(),
    UIntSource<AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL>(),
    UIntSource<AttrDict::WORKSPACE_RESTRICTIONS>(),
    NonZeroSource<AttrDict::WORKSPACE_VIEWED>(),
    DateSource<AttrDict::WORKSPACE_VIEWED_TIMESTAMP>(),
    DateSource<AttrDict::WORKSPACE_ACCESSREQUESTEDTIMESTAMP>(),
    UIntSource<AttrDict::WORKSPACE_NOTEBOOK_RESTRICTIONS>(),
    UIntSource<AttrDict::WORKSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS>(),
    UIntSource<AttrDict::WORKSPACE_BUSINESSID>(),
    NotMemberSource<AttrDict::DISCOVERABLEWORKSPACES>(),
    LinkCountSource<AttrDict::WORKSPACE_NOTEBOOKLINK, 0x50>(),
    LinkCountSource<AttrDict::WORKSPACE_INVITATIONLINK, 0x50>(),
    LinkCountSource<AttrDict::WORKSPACE_MEMBERSHIPLINK, 0x50>(),
    ColorSource<AttrDict::ITEM_COLOR>(),
    UIntSource<AttrDict::ITEM_STYLE>(),
};
static_assert(std::size(kSources) == std::size(kColumns));

// is_user_member is computed from the discoverable list's back link and
// re-bound, never nulled, when that link goes.
constexpr AttrColumnUpdate kUpdates[] = {
    {u"name", Key::Name(), {}, &MakeBinder<WorkspaceNameBinder>},
    ExactUpdate<WorkspaceContactIdBinder>(u"contact_id", AttrDict::WORKSPACE_CONTACTID, atUInt),
    {u"backing_notebook_uid", Key::AnyKind(AttrDict::WORKSPACE_BACKINGNOTEBOOK, 0x10), {},
     &MakeBinder<WorkspaceBackingNotebookUidBinder>},
    ExactUpdate<WorkspaceServiceCreatedBinder>(u"service_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<WorkspaceServiceUpdatedBinder>(u"service_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<WorkspaceUserIdBinder>(u"user_id", AttrDict::WORKSPACE_USERID, atUInt),
    ExactUpdate<WorkspaceSharingUpdateCounterBinder>(u"sharing_update_counter",
                                                     AttrDict::WORKSPACE_SHARINGUPDATECOUNTER, atUInt),
    ExactUpdate<WorkspaceDescriptionBinder>(u"description", AttrDict::DESCRIPTION, atText),
    ExactUpdate<WorkspaceTypeBinder>(u"type", AttrDict::WORKSPACE_TYPE, atUInt),
    ExactUpdate<WorkspaceDefaultPrivilegeLevelBinder>(u"default_privilege_level",
                                                      AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL, atUInt),
    ExactUpdate<WorkspaceRestrictionsBinder>(u"restrictions", AttrDict::WORKSPACE_RESTRICTIONS, atUInt),
    ExactUpdate<WorkspaceViewedBinder>(u"viewed", AttrDict::WORKSPACE_VIEWED, atUInt),
    ExactUpdate<WorkspaceViewedTimestampBinder>(u"viewed_timestamp", AttrDict::WORKSPACE_VIEWED_TIMESTAMP, atDate),
    ExactUpdate<WorkspaceAccessRequestedTimestampBinder>(u"access_requested_timestamp",
                                                         AttrDict::WORKSPACE_ACCESSREQUESTEDTIMESTAMP, atDate),
    ExactUpdate<WorkspaceNotebookRestrictionsBinder>(u"notebook_restrictions",
                                                     AttrDict::WORKSPACE_NOTEBOOK_RESTRICTIONS, atUInt),
    ExactUpdate<WorkspaceNotebookCanMoveToContainerStatusBinder>(
        u"notebook_can_move_to_container_status", AttrDict::WORKSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS, atUInt),
    ExactUpdate<WorkspaceBusinessIdBinder>(u"business_id", AttrDict::WORKSPACE_BUSINESSID, atUInt),
    {u"is_user_member", Key::Exact(AttrDict::DISCOVERABLEWORKSPACES, 0xA0), {},
     &MakeBinder<WorkspaceIsUserMemberBinder>, ATTR_UPDATE_REBIND_ON_REMOVAL},
    {u"notebook_count", Key::AnyKind(AttrDict::WORKSPACE_NOTEBOOKLINK, 0x50), {},
     &MakeBinder<WorkspaceNotebookCountBinder>},
    {u"invitation_count", Key::AnyKind(AttrDict::WORKSPACE_INVITATIONLINK, 0x50), {},
     &MakeBinder<WorkspaceInvitationCountBinder>},
    {u"membership_count", Key::AnyKind(AttrDict::WORKSPACE_MEMBERSHIPLINK, 0x50), {},
     &MakeBinder<WorkspaceMembershipCountBinder>},
    ExactUpdate<WorkspaceItemColorBinder>(u"item_color", AttrDict::ITEM_COLOR, atUInt),
    ExactUpdate<WorkspaceItemStyleBinder>(u"item_style", AttrDict::ITEM_STYLE, atUInt),
};

// A workspace in both lists is one row (the fill takes each uid once).
constexpr AttrDict kLists[] = {AttrDict::WORKSPACES, AttrDict::DISCOVERABLEWORKSPACES};
constexpr UINT kItemTypes[] = {16, 20};

// ---- workspacemembership_attr ----

struct MembershipTraits {
    static constexpr const char16_t* spaceColumn = u"workspace_uid";
    static constexpr AttrDict MembershipLink = AttrDict::WORKSPACE_MEMBERSHIPLINK;
    static constexpr AttrDict RecipientType = AttrDict::WORKSPACEMEMBERSHIP_RECIPIENTTYPE;
    static constexpr AttrDict RecipientId = AttrDict::WORKSPACEMEMBERSHIP_RECIPIENTID;
    static constexpr AttrDict SharerUserId = AttrDict::WORKSPACEMEMBERSHIP_SHARERUSERID;
    static constexpr AttrDict EntityOwnerId = AttrDict::WORKSPACEMEMBERSHIP_ENTITYOWNERID;
    static constexpr AttrDict Privilege = AttrDict::WORKSPACEMEMBERSHIP_PRIVILEGE;
    static constexpr AttrDict InvitationMembership = AttrDict::WORKSPACEINVITATION_MEMBERSHIP;
};
using WorkspaceMembershipUidBinder = MembershipBinders<MembershipTraits>::UidBinder;
using WorkspaceMembershipWorkspaceUidBinder = MembershipBinders<MembershipTraits>::SpaceUidBinder;
using WorkspaceMembershipRecipientTypeBinder = MembershipBinders<MembershipTraits>::RecipientTypeBinder;
using WorkspaceMembershipRecipientIdBinder = MembershipBinders<MembershipTraits>::RecipientIdBinder;
using WorkspaceMembershipSharerUserIdBinder = MembershipBinders<MembershipTraits>::SharerUserIdBinder;
using WorkspaceMembershipEntityOwnerIdBinder = MembershipBinders<MembershipTraits>::EntityOwnerIdBinder;
using WorkspaceMembershipServiceCreatedBinder = MembershipBinders<MembershipTraits>::ServiceCreatedBinder;
using WorkspaceMembershipServiceUpdatedBinder = MembershipBinders<MembershipTraits>::ServiceUpdatedBinder;
using WorkspaceMembershipPrivilegeBinder = MembershipBinders<MembershipTraits>::PrivilegeBinder;
using WorkspaceMembershipInvitationCountBinder = MembershipBinders<MembershipTraits>::InvitationCountBinder;

constexpr AttrDict kMembershipLists[] = {AttrDict::WORKSPACEMEMBERSHIPS};
constexpr UINT kMembershipTypes[] = {18};

// ---- workspaceinvitation_attr ----

struct InvitationTraits {
    static constexpr const char16_t* spaceColumn = u"workspace_uid";
    static constexpr AttrDict InvitationLink = AttrDict::WORKSPACE_INVITATIONLINK;
    static constexpr AttrDict SharerUserId = AttrDict::WORKSPACEINVITATION_SHARERUSERID;
    static constexpr AttrDict EntityOwnerId = AttrDict::WORKSPACEINVITATION_ENTITYOWNERID;
    static constexpr AttrDict ServiceAssigned = AttrDict::WORKSPACEINVITATION_SERVICEASSIGNED;
    static constexpr AttrDict Privilege = AttrDict::WORKSPACEINVITATION_PRIVILEGE;
    static constexpr AttrDict Contact = AttrDict::WORKSPACEINVITATION_CONTACT;
    static constexpr AttrDict Identity = AttrDict::WORKSPACEINVITATION_IDENTITY;
    static constexpr AttrDict Membership = AttrDict::WORKSPACEINVITATION_MEMBERSHIP;
    static constexpr AttrItemValueFn contactUid = &ItemFirstLinkValue<Contact, 0x90>;
    static constexpr AttrItemValueFn identityUid = &ItemFirstLinkValue<Identity, 0x90>;
    static constexpr AttrItemValueFn membershipUid = &ItemFirstLinkValue<Membership, 0x90>;
};
using WorkspaceInvitationUidBinder = InvitationBinders<InvitationTraits>::UidBinder;
using WorkspaceInvitationWorkspaceUidBinder = InvitationBinders<InvitationTraits>::SpaceUidBinder;
using WorkspaceInvitationSharerUserIdBinder = InvitationBinders<InvitationTraits>::SharerUserIdBinder;
using WorkspaceInvitationEntityOwnerIdBinder = InvitationBinders<InvitationTraits>::EntityOwnerIdBinder;
using WorkspaceInvitationServiceCreatedBinder = InvitationBinders<InvitationTraits>::ServiceCreatedBinder;
using WorkspaceInvitationServiceUpdatedBinder = InvitationBinders<InvitationTraits>::ServiceUpdatedBinder;
using WorkspaceInvitationServiceAssignedBinder = InvitationBinders<InvitationTraits>::ServiceAssignedBinder;
using WorkspaceInvitationPrivilegeBinder = InvitationBinders<InvitationTraits>::PrivilegeBinder;
using WorkspaceInvitationContactUidBinder = InvitationBinders<InvitationTraits>::ContactUidBinder;
using WorkspaceInvitationIdentityUidBinder = InvitationBinders<InvitationTraits>::IdentityUidBinder;
using WorkspaceInvitationMembershipUidBinder = InvitationBinders<InvitationTraits>::MembershipUidBinder;

constexpr AttrDict kInvitationLists[] = {AttrDict::WORKSPACEINVITATIONS};
constexpr UINT kInvitationTypes[] = {17};

}  // namespace

CWorkspaceAttr::CWorkspaceAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CWorkspaceAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"workspace_attr",
        u"CWorkspaceAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<WorkspaceUidBinder>,
        kLists,
        kItemTypes,
        0x10000000,
        {BaseError::CANT_CREATE_WORKSPACEATTR_TABLE, BaseError::CANT_INSERT_WORKSPACEATTR_TABLE,
         BaseError::CANT_UPDATE_WORKSPACEATTR_TABLE, BaseError::CANT_DELETE_WORKSPACEATTR_TABLE,
         BaseError::CANT_SELECT_WORKSPACEATTR_TABLE, BaseError::CANT_CREATE_WORKSPACEATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* workspace attributes table rebuilt",
    });
    return schema;
}

CWorkspaceMembershipAttr::CWorkspaceMembershipAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CWorkspaceMembershipAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"workspacemembership_attr",
        u"CWorkspaceMembershipAttr",
        kMembershipColumns<MembershipTraits>,
        kMembershipSources<MembershipTraits>,
        kMembershipUpdates<MembershipTraits>,
        &MakeBinder<WorkspaceMembershipUidBinder>,
        kMembershipLists,
        kMembershipTypes,
        0x20000000,
        {BaseError::CANT_CREATE_WORKSPACEMEMBERSHIPATTR_TABLE, BaseError::CANT_INSERT_WORKSPACEMEMBERSHIPATTR_TABLE,
         BaseError::CANT_UPDATE_WORKSPACEMEMBERSHIPATTR_TABLE, BaseError::CANT_DELETE_WORKSPACEMEMBERSHIPATTR_TABLE,
         BaseError::CANT_SELECT_WORKSPACEMEMBERSHIPATTR_TABLE,
         BaseError::CANT_CREATE_WORKSPACEMEMBERSHIPATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* workspace memeberships attributes table rebuilt",
    });
    return schema;
}

CWorkspaceInvitationAttr::CWorkspaceInvitationAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CWorkspaceInvitationAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"workspaceinvitation_attr",
        u"CWorkspaceInvitationAttr",
        kInvitationColumns<InvitationTraits>,
        kInvitationSources<InvitationTraits>,
        kInvitationUpdates<InvitationTraits>,
        &MakeBinder<WorkspaceInvitationUidBinder>,
        kInvitationLists,
        kInvitationTypes,
        0x40000000,
        {BaseError::CANT_CREATE_WORKSPACEINVITATIONATTR_TABLE, BaseError::CANT_INSERT_WORKSPACEINVITATIONATTR_TABLE,
         BaseError::CANT_UPDATE_WORKSPACEINVITATIONATTR_TABLE, BaseError::CANT_DELETE_WORKSPACEINVITATIONATTR_TABLE,
         BaseError::CANT_SELECT_WORKSPACEINVITATIONATTR_TABLE,
         BaseError::CANT_CREATE_WORKSPACEINVITATIONATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* workspace invitations attributes table rebuilt",
    });
    return schema;
}
