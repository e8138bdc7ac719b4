#pragma once
// The membership and invitation tables of workspaces and of groupspaces
// have the same columns, filled from attributes of the same meaning; each
// table's traits name its attributes, its space column and its binders.
//
// A traits type T gives: spaceColumn ("workspace_uid"); the dictionary
// entries MembershipLink or InvitationLink (the space's list, whose back
// link 0xA0 names the space), the typed attributes and, for memberships,
// InvitationMembership (the invitations pointing here, 0x60); for
// invitations the item values of the three forward links (contactUid,
// identityUid, membershipUid). The binders follow from them.

#include "qbclient/store/tables/AttrColumnValues.h"

namespace spacetables {

using namespace attrcolumns;
using Key = AttrChangeKey;

template <class T>
struct MembershipBinders {
    using UidBinder = TItemColumnBinder<&ItemUid>;
    using SpaceUidBinder = TItemColumnBinder<&ItemFirstLinkValue<T::MembershipLink, 0xA0>>;
    using RecipientTypeBinder = TItemColumnBinder<&ItemUInt<T::RecipientType>>;
    using RecipientIdBinder = TItemColumnBinder<&ItemLong<T::RecipientId>>;
    using SharerUserIdBinder = TItemColumnBinder<&ItemUInt<T::SharerUserId>>;
    using EntityOwnerIdBinder = TItemColumnBinder<&ItemUInt<T::EntityOwnerId>>;
    using ServiceCreatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
    using ServiceUpdatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
    using PrivilegeBinder = TItemColumnBinder<&ItemUInt<T::Privilege>>;
    using InvitationCountBinder = TItemColumnBinder<&ItemLinkCount<T::InvitationMembership, 0x60>>;
};

template <class T>
struct InvitationBinders {
    using UidBinder = TItemColumnBinder<&ItemUid>;
    using SpaceUidBinder = TItemColumnBinder<&ItemFirstLinkValue<T::InvitationLink, 0xA0>>;
    using SharerUserIdBinder = TItemColumnBinder<&ItemUInt<T::SharerUserId>>;
    using EntityOwnerIdBinder = TItemColumnBinder<&ItemUInt<T::EntityOwnerId>>;
    using ServiceCreatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
    using ServiceUpdatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
    using ServiceAssignedBinder = TItemColumnBinder<&ItemDate<T::ServiceAssigned>>;
    using PrivilegeBinder = TItemColumnBinder<&ItemUInt<T::Privilege>>;
    using ContactUidBinder = TItemColumnBinder<T::contactUid>;
    using IdentityUidBinder = TItemColumnBinder<T::identityUid>;
    using MembershipUidBinder = TItemColumnBinder<T::membershipUid>;
};

template <class T>
constexpr AttrColumnDesc kMembershipColumns[] = {
    UidColumn(),
    IntColumn(1, T::spaceColumn),
    IntColumn(2, u"recipient_type"),
    IntColumn(3, u"recipient_id"),
    IntColumn(4, u"sharer_user_id"),
    IntColumn(5, u"entity_owner_id"),
    RealColumn(6, u"service_created"),
    RealColumn(7, u"service_updated"),
    IntColumn(8, u"privilege"),
    IntColumn(9, u"invitation_count"),
};

template <class T>
constexpr AttrColumnSource kMembershipSources[] = {
    UidSource(),
    FirstLinkSource<T::MembershipLink, 0xA0>(),
    UIntSource<T::RecipientType>(),
    LongSource<T::RecipientId>(),
    UIntSource<T::SharerUserId>(),
    UIntSource<T::EntityOwnerId>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    UIntSource<T::Privilege>(),
    LinkCountSource<T::InvitationMembership, 0x60>(),
};

template <class T>
constexpr AttrColumnUpdate kMembershipUpdates[] = {
    {T::spaceColumn, Key::AnyKind(T::MembershipLink, 0xA0), {}, &MakeBinder<typename MembershipBinders<T>::SpaceUidBinder>},
    ExactUpdate<typename MembershipBinders<T>::RecipientTypeBinder>(u"recipient_type", T::RecipientType, atUInt),
    ExactUpdate<typename MembershipBinders<T>::RecipientIdBinder>(u"recipient_id", T::RecipientId, atLong),
    ExactUpdate<typename MembershipBinders<T>::SharerUserIdBinder>(u"sharer_user_id", T::SharerUserId, atUInt),
    ExactUpdate<typename MembershipBinders<T>::EntityOwnerIdBinder>(u"entity_owner_id", T::EntityOwnerId, atUInt),
    ExactUpdate<typename MembershipBinders<T>::ServiceCreatedBinder>(u"service_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<typename MembershipBinders<T>::ServiceUpdatedBinder>(u"service_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<typename MembershipBinders<T>::PrivilegeBinder>(u"privilege", T::Privilege, atUInt),
    {u"invitation_count", Key::AnyKind(T::InvitationMembership, 0x60), {},
     &MakeBinder<typename MembershipBinders<T>::InvitationCountBinder>},
};

template <class T>
constexpr AttrColumnDesc kInvitationColumns[] = {
    UidColumn(),
    IntColumn(1, T::spaceColumn),
    IntColumn(2, u"sharer_user_id"),
    IntColumn(3, u"entity_owner_id"),
    RealColumn(4, u"service_created"),
    RealColumn(5, u"service_updated"),
    RealColumn(6, u"service_assigned"),
    IntColumn(7, u"privilege"),
    IntColumn(8, u"contact_uid"),
    IntColumn(9, u"identity_uid"),
    IntColumn(10, u"membership_uid"),
};

template <class T>
constexpr AttrColumnSource kInvitationSources[] = {
    UidSource(),
    FirstLinkSource<T::InvitationLink, 0xA0>(),
    UIntSource<T::SharerUserId>(),
    UIntSource<T::EntityOwnerId>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    DateSource<T::ServiceAssigned>(),
    UIntSource<T::Privilege>(),
    {&StoredFirstLink<T::Contact, 0x90>, T::contactUid},
    {&StoredFirstLink<T::Identity, 0x90>, T::identityUid},
    {&StoredFirstLink<T::Membership, 0x90>, T::membershipUid},
};

template <class T>
constexpr AttrColumnUpdate kInvitationUpdates[] = {
    {T::spaceColumn, Key::AnyKind(T::InvitationLink, 0xA0), {}, &MakeBinder<typename InvitationBinders<T>::SpaceUidBinder>},
    ExactUpdate<typename InvitationBinders<T>::SharerUserIdBinder>(u"sharer_user_id", T::SharerUserId, atUInt),
    ExactUpdate<typename InvitationBinders<T>::EntityOwnerIdBinder>(u"entity_owner_id", T::EntityOwnerId, atUInt),
    ExactUpdate<typename InvitationBinders<T>::ServiceCreatedBinder>(u"service_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<typename InvitationBinders<T>::ServiceUpdatedBinder>(u"service_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<typename InvitationBinders<T>::ServiceAssignedBinder>(u"service_assigned", T::ServiceAssigned, atDate),
    ExactUpdate<typename InvitationBinders<T>::PrivilegeBinder>(u"privilege", T::Privilege, atUInt),
    {u"contact_uid", Key::AnyKind(T::Contact, 0x90), {}, &MakeBinder<typename InvitationBinders<T>::ContactUidBinder>},
    {u"identity_uid", Key::AnyKind(T::Identity, 0x90), {}, &MakeBinder<typename InvitationBinders<T>::IdentityUidBinder>},
    {u"membership_uid", Key::AnyKind(T::Membership, 0x90), {}, &MakeBinder<typename InvitationBinders<T>::MembershipUidBinder>},
};

}  // namespace spacetables
