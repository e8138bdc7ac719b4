#pragma once
// The membership and invitation tables of workspaces and of groupspaces
// have the same columns, filled from attributes of the same meaning; each
// table's traits name its attributes, its space column and its binders.
//
// A traits type T gives: spaceColumn ("workspace_uid"); the dictionary
// entries MembershipLink or InvitationLink (the space's list, whose back
// link 0xA0 names the space), the typed attributes and, for memberships,
// InvitationMembership (the invitations pointing here, 0x60); the binder
// types; for invitations the sources of the three forward links.

#include "qbclient/store/AttrColumnValues.h"

namespace spacetables {

using namespace attrcolumns;
using Key = AttrChangeKey;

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
    {T::spaceColumn, Key::AnyKind(T::MembershipLink, 0xA0), {}, &MakeBinder<typename T::SpaceUidBinder>},
    ExactUpdate<typename T::RecipientTypeBinder>(u"recipient_type", T::RecipientType, atUInt),
    ExactUpdate<typename T::RecipientIdBinder>(u"recipient_id", T::RecipientId, atLong),
    ExactUpdate<typename T::SharerUserIdBinder>(u"sharer_user_id", T::SharerUserId, atUInt),
    ExactUpdate<typename T::EntityOwnerIdBinder>(u"entity_owner_id", T::EntityOwnerId, atUInt),
    ExactUpdate<typename T::ServiceCreatedBinder>(u"service_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<typename T::ServiceUpdatedBinder>(u"service_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<typename T::PrivilegeBinder>(u"privilege", T::Privilege, atUInt),
    {u"invitation_count", Key::AnyKind(T::InvitationMembership, 0x60), {},
     &MakeBinder<typename T::InvitationCountBinder>},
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
    T::contactSource,
    T::identitySource,
    T::membershipSource,
};

template <class T>
constexpr AttrColumnUpdate kInvitationUpdates[] = {
    {T::spaceColumn, Key::AnyKind(T::InvitationLink, 0xA0), {}, &MakeBinder<typename T::SpaceUidBinder>},
    ExactUpdate<typename T::SharerUserIdBinder>(u"sharer_user_id", T::SharerUserId, atUInt),
    ExactUpdate<typename T::EntityOwnerIdBinder>(u"entity_owner_id", T::EntityOwnerId, atUInt),
    ExactUpdate<typename T::ServiceCreatedBinder>(u"service_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<typename T::ServiceUpdatedBinder>(u"service_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<typename T::ServiceAssignedBinder>(u"service_assigned", T::ServiceAssigned, atDate),
    ExactUpdate<typename T::PrivilegeBinder>(u"privilege", T::Privilege, atUInt),
    {u"contact_uid", Key::AnyKind(T::Contact, 0x90), {}, &MakeBinder<typename T::ContactUidBinder>},
    {u"identity_uid", Key::AnyKind(T::Identity, 0x90), {}, &MakeBinder<typename T::IdentityUidBinder>},
    {u"membership_uid", Key::AnyKind(T::Membership, 0x90), {}, &MakeBinder<typename T::MembershipUidBinder>},
};

}  // namespace spacetables
