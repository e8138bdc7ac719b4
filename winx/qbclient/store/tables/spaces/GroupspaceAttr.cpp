#include "qbclient/store/tables/spaces/GroupspaceAttr.h"

#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/tables/spaces/SpaceMemberTables.h"

using namespace attrcolumns;
using namespace spacetables;

namespace {

// ---- groupspace_attr ----

using GroupspaceUidBinder = TItemColumnBinder<&ItemUid>;
using GroupspaceNameBinder = TItemColumnBinder<&ItemNameOrUid>;
using GroupspaceActivedBinder = TItemColumnBinder<&ItemNonZero<AttrDict::GROUPSPACE_ACTIVED>>;
using GroupspaceContactIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_CONTACTID>>;
using GroupspaceBackingNotebookUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::GROUPSPACE_BACKINGNOTEBOOK, 0x10>>;
using GroupspaceServiceCreatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_CREATED>>;
using GroupspaceServiceUpdatedBinder = TItemColumnBinder<&ItemDate<AttrDict::DATE_UPDATED>>;
using GroupspaceUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_USERID>>;
using GroupspaceUpdateUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_UPDATE_USERID>>;
using GroupspaceMembersUpdateCountBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_MEMBERSUPDATECOUNT>>;
using GroupspaceNotesUpdateCountBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_NOTESUPDATECOUNT>>;
using GroupspaceNotebooksUpdateCountBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_NOTEBOOKSUPDATECOUNT>>;
using GroupspaceTombstoneUpdateCountBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_TOMBSTONEUPDATECOUNT>>;
using GroupspaceShardIdBinder = TItemColumnBinder<&ItemText<AttrDict::GROUPSPACE_SHARDID>>;
using GroupspaceTypeBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_TYPE>>;
using GroupspaceDefaultPrivilegeLevelBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_DEFAULTPRIVILEGELEVEL>>;
using GroupspaceRestrictionsBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_RESTRICTIONS>>;
using GroupspaceViewedBinder = TItemColumnBinder<&ItemNonZero<AttrDict::GROUPSPACE_VIEWED>>;
using GroupspaceViewedTimestampBinder = TItemColumnBinder<&ItemDate<AttrDict::GROUPSPACE_VIEWED_TIMESTAMP>>;
using GroupspaceAccessRequestedTimestampBinder =
    TItemColumnBinder<&ItemDate<AttrDict::GROUPSPACE_ACCESSREQUESTEDTIMESTAMP>>;
using GroupspaceNotebookRestrictionsBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_NOTEBOOK_RESTRICTIONS>>;
using GroupspaceNotebookCanMoveToContainerStatusBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS>>;
using GroupspaceBusinessIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::GROUPSPACE_BUSINESSID>>;
using GroupspaceIsUserMemberBinder = TItemColumnBinder<&ItemNotMember<AttrDict::DISCOVERABLEGROUPSPACES>>;
using GroupspaceNotebookCountBinder = TItemColumnBinder<&ItemLinkCount<AttrDict::GROUPSPACE_NOTEBOOKLINK, 0x50>>;
using GroupspaceInvitationCountBinder =
    TItemColumnBinder<&ItemLinkCount<AttrDict::GROUPSPACE_INVITATIONLINK, 0x50>>;
using GroupspaceMembershipCountBinder =
    TItemColumnBinder<&ItemLinkCount<AttrDict::GROUPSPACE_MEMBERSHIPLINK, 0x50>>;
using GroupspaceItemColorBinder = TItemColumnBinder<&ItemColorOrMissing<AttrDict::ITEM_COLOR>>;
using GroupspaceItemStyleBinder = TItemColumnBinder<&ItemUInt<AttrDict::ITEM_STYLE>>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    TextColumn(1, u"name"),
    IntColumn(2, u"actived"),
    IntColumn(3, u"contact_id"),
    IntColumn(4, u"backing_notebook_uid"),
    RealColumn(5, u"service_created"),
    RealColumn(6, u"service_updated"),
    IntColumn(7, u"user_id"),
    IntColumn(8, u"update_user_id"),
    IntColumn(9, u"members_update_count"),
    IntColumn(10, u"notes_update_count"),
    IntColumn(11, u"notebooks_update_count"),
    IntColumn(12, u"tombstone_update_count"),
    TextColumn(13, u"shard_id"),
    IntColumn(14, u"type"),
    IntColumn(15, u"default_privilege_level"),
    IntColumn(16, u"restrictions"),
    IntColumn(17, u"viewed"),
    RealColumn(18, u"viewed_timestamp"),
    RealColumn(19, u"access_requested_timestamp"),
    IntColumn(20, u"notebook_restrictions"),
    IntColumn(21, u"notebook_can_move_to_container_status"),
    IntColumn(22, u"business_id"),
    IntColumn(23, u"is_user_member"),
    IntColumn(24, u"notebook_count"),
    IntColumn(25, u"invitation_count"),
    IntColumn(26, u"membership_count"),
    IntColumn(27, u"item_color"),
    IntColumn(28, u"item_style"),
};

constexpr AttrColumnSource kSources[] = {
    UidSource(),
    NameOrUidSource(),
    NonZeroSource<AttrDict::GROUPSPACE_ACTIVED>(),
    UIntSource<AttrDict::GROUPSPACE_CONTACTID>(),
    FirstLinkSource<AttrDict::GROUPSPACE_BACKINGNOTEBOOK, 0x10>(),
    DateSource<AttrDict::DATE_CREATED>(),
    DateSource<AttrDict::DATE_UPDATED>(),
    UIntSource<AttrDict::GROUPSPACE_USERID>(),
    UIntSource<AttrDict::GROUPSPACE_UPDATE_USERID>(),
    UIntSource<AttrDict::GROUPSPACE_MEMBERSUPDATECOUNT>(),
    UIntSource<AttrDict::GROUPSPACE_NOTESUPDATECOUNT>(),
    UIntSource<AttrDict::GROUPSPACE_NOTEBOOKSUPDATECOUNT>(),
    UIntSource<AttrDict::GROUPSPACE_TOMBSTONEUPDATECOUNT>(),
    TextSource<AttrDict::GROUPSPACE_SHARDID>(),
    UIntSource<AttrDict::GROUPSPACE_TYPE>(),
    UIntSource<AttrDict::GROUPSPACE_DEFAULTPRIVILEGELEVEL>(),
    UIntSource<AttrDict::GROUPSPACE_RESTRICTIONS>(),
    NonZeroSource<AttrDict::GROUPSPACE_VIEWED>(),
    DateSource<AttrDict::GROUPSPACE_VIEWED_TIMESTAMP>(),
    DateSource<AttrDict::GROUPSPACE_ACCESSREQUESTEDTIMESTAMP>(),
    UIntSource<AttrDict::GROUPSPACE_NOTEBOOK_RESTRICTIONS>(),
    UIntSource<AttrDict::GROUPSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS>(),
    UIntSource<AttrDict::GROUPSPACE_BUSINESSID>(),
    NotMemberSource<AttrDict::DISCOVERABLEGROUPSPACES>(),
    LinkCountSource<AttrDict::GROUPSPACE_NOTEBOOKLINK, 0x50>(),
    LinkCountSource<AttrDict::GROUPSPACE_INVITATIONLINK, 0x50>(),
    LinkCountSource<AttrDict::GROUPSPACE_MEMBERSHIPLINK, 0x50>(),
    ColorSource<AttrDict::ITEM_COLOR>(),
    UIntSource<AttrDict::ITEM_STYLE>(),
};
static_assert(std::size(kSources) == std::size(kColumns));

// is_user_member is computed from the discoverable list's back link and
// re-bound, never nulled, when that link goes.
constexpr AttrColumnUpdate kUpdates[] = {
    {u"name", Key::Name(), {}, &MakeBinder<GroupspaceNameBinder>},
    ExactUpdate<GroupspaceActivedBinder>(u"actived", AttrDict::GROUPSPACE_ACTIVED, atUInt),
    ExactUpdate<GroupspaceContactIdBinder>(u"contact_id", AttrDict::GROUPSPACE_CONTACTID, atUInt),
    {u"backing_notebook_uid", Key::AnyKind(AttrDict::GROUPSPACE_BACKINGNOTEBOOK, 0x10), {},
     &MakeBinder<GroupspaceBackingNotebookUidBinder>},
    ExactUpdate<GroupspaceServiceCreatedBinder>(u"service_created", AttrDict::DATE_CREATED, atDate),
    ExactUpdate<GroupspaceServiceUpdatedBinder>(u"service_updated", AttrDict::DATE_UPDATED, atDate),
    ExactUpdate<GroupspaceUserIdBinder>(u"user_id", AttrDict::GROUPSPACE_USERID, atUInt),
    ExactUpdate<GroupspaceUpdateUserIdBinder>(u"update_user_id", AttrDict::GROUPSPACE_UPDATE_USERID, atUInt),
    ExactUpdate<GroupspaceMembersUpdateCountBinder>(u"members_update_count", AttrDict::GROUPSPACE_MEMBERSUPDATECOUNT,
                                                    atUInt),
    ExactUpdate<GroupspaceNotesUpdateCountBinder>(u"notes_update_count", AttrDict::GROUPSPACE_NOTESUPDATECOUNT,
                                                  atUInt),
    ExactUpdate<GroupspaceNotebooksUpdateCountBinder>(u"notebooks_update_count",
                                                      AttrDict::GROUPSPACE_NOTEBOOKSUPDATECOUNT, atUInt),
    ExactUpdate<GroupspaceTombstoneUpdateCountBinder>(u"tombstone_update_count",
                                                      AttrDict::GROUPSPACE_TOMBSTONEUPDATECOUNT, atUInt),
    ExactUpdate<GroupspaceShardIdBinder>(u"shard_id", AttrDict::GROUPSPACE_SHARDID, atText),
    ExactUpdate<GroupspaceTypeBinder>(u"type", AttrDict::GROUPSPACE_TYPE, atUInt),
    ExactUpdate<GroupspaceDefaultPrivilegeLevelBinder>(u"default_privilege_level",
                                                       AttrDict::GROUPSPACE_DEFAULTPRIVILEGELEVEL, atUInt),
    ExactUpdate<GroupspaceRestrictionsBinder>(u"restrictions", AttrDict::GROUPSPACE_RESTRICTIONS, atUInt),
    ExactUpdate<GroupspaceViewedBinder>(u"viewed", AttrDict::GROUPSPACE_VIEWED, atUInt),
    ExactUpdate<GroupspaceViewedTimestampBinder>(u"viewed_timestamp", AttrDict::GROUPSPACE_VIEWED_TIMESTAMP, atDate),
    ExactUpdate<GroupspaceAccessRequestedTimestampBinder>(u"access_requested_timestamp",
                                                          AttrDict::GROUPSPACE_ACCESSREQUESTEDTIMESTAMP, atDate),
    ExactUpdate<GroupspaceNotebookRestrictionsBinder>(u"notebook_restrictions",
                                                      AttrDict::GROUPSPACE_NOTEBOOK_RESTRICTIONS, atUInt),
    ExactUpdate<GroupspaceNotebookCanMoveToContainerStatusBinder>(
        u"notebook_can_move_to_container_status", AttrDict::GROUPSPACE_NOTEBOOK_CANMOVETOCONTAINERSTATUS, atUInt),
    ExactUpdate<GroupspaceBusinessIdBinder>(u"business_id", AttrDict::GROUPSPACE_BUSINESSID, atUInt),
    {u"is_user_member", Key::Exact(AttrDict::DISCOVERABLEGROUPSPACES, 0xA0), {},
     &MakeBinder<GroupspaceIsUserMemberBinder>, ATTR_UPDATE_REBIND_ON_REMOVAL},
    {u"notebook_count", Key::AnyKind(AttrDict::GROUPSPACE_NOTEBOOKLINK, 0x50), {},
     &MakeBinder<GroupspaceNotebookCountBinder>},
    {u"invitation_count", Key::AnyKind(AttrDict::GROUPSPACE_INVITATIONLINK, 0x50), {},
     &MakeBinder<GroupspaceInvitationCountBinder>},
    {u"membership_count", Key::AnyKind(AttrDict::GROUPSPACE_MEMBERSHIPLINK, 0x50), {},
     &MakeBinder<GroupspaceMembershipCountBinder>},
    ExactUpdate<GroupspaceItemColorBinder>(u"item_color", AttrDict::ITEM_COLOR, atUInt),
    ExactUpdate<GroupspaceItemStyleBinder>(u"item_style", AttrDict::ITEM_STYLE, atUInt),
};

// A groupspace in both lists is one row (the fill takes each uid once).
constexpr AttrDict kLists[] = {AttrDict::GROUPSPACES, AttrDict::DISCOVERABLEGROUPSPACES};
constexpr UINT kItemTypes[] = {26, 31};

// ---- groupspacemembership_attr ----

struct MembershipTraits {
    static constexpr const char16_t* spaceColumn = u"groupspace_uid";
    static constexpr AttrDict MembershipLink = AttrDict::GROUPSPACE_MEMBERSHIPLINK;
    static constexpr AttrDict RecipientType = AttrDict::GROUPSPACEMEMBERSHIP_RECIPIENTTYPE;
    static constexpr AttrDict RecipientId = AttrDict::GROUPSPACEMEMBERSHIP_RECIPIENTID;
    static constexpr AttrDict SharerUserId = AttrDict::GROUPSPACEMEMBERSHIP_SHARERUSERID;
    static constexpr AttrDict EntityOwnerId = AttrDict::GROUPSPACEMEMBERSHIP_ENTITYOWNERID;
    static constexpr AttrDict Privilege = AttrDict::GROUPSPACEMEMBERSHIP_PRIVILEGE;
    static constexpr AttrDict InvitationMembership = AttrDict::GROUPSPACEINVITATION_MEMBERSHIP;
};
using GroupspaceMembershipUidBinder = MembershipBinders<MembershipTraits>::UidBinder;
using GroupspaceMembershipGroupspaceUidBinder = MembershipBinders<MembershipTraits>::SpaceUidBinder;
using GroupspaceMembershipRecipientTypeBinder = MembershipBinders<MembershipTraits>::RecipientTypeBinder;
using GroupspaceMembershipRecipientIdBinder = MembershipBinders<MembershipTraits>::RecipientIdBinder;
using GroupspaceMembershipSharerUserIdBinder = MembershipBinders<MembershipTraits>::SharerUserIdBinder;
using GroupspaceMembershipEntityOwnerIdBinder = MembershipBinders<MembershipTraits>::EntityOwnerIdBinder;
using GroupspaceMembershipServiceCreatedBinder = MembershipBinders<MembershipTraits>::ServiceCreatedBinder;
using GroupspaceMembershipServiceUpdatedBinder = MembershipBinders<MembershipTraits>::ServiceUpdatedBinder;
using GroupspaceMembershipPrivilegeBinder = MembershipBinders<MembershipTraits>::PrivilegeBinder;
using GroupspaceMembershipInvitationCountBinder = MembershipBinders<MembershipTraits>::InvitationCountBinder;

constexpr AttrDict kMembershipLists[] = {AttrDict::GROUPSPACEMEMBERSHIPS};

// The rebuilt bits of the membership and invitation tables sit above the
// other tables' bits: 0x2000 and 0x4000 of the state word are the store's
// "opening" bits, and a rebuild setting them would leave a database that
// believes it is still opening (and is closed without notifications).
constexpr ULONGLONG kMembershipRebuiltBit = 0x400000000ULL;
constexpr ULONGLONG kInvitationRebuiltBit = 0x800000000ULL;
constexpr UINT kMembershipTypes[] = {28};

// ---- groupspaceinvitation_attr ----

CAttrColumnValue ItemInvitationContact(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetGroupspaceInvitationContact(&item));
}
CAttrColumnValue ItemInvitationIdentity(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetGroupspaceInvitationIdentity(&item));
}
CAttrColumnValue ItemInvitationMembership(CQBBase& base, CTran&, CItem& item)
{
    return CAttrColumnValue::UInt(base.GetGroupspaceInvitationMembership(&item));
}

struct InvitationTraits {
    static constexpr const char16_t* spaceColumn = u"groupspace_uid";
    static constexpr AttrDict InvitationLink = AttrDict::GROUPSPACE_INVITATIONLINK;
    static constexpr AttrDict SharerUserId = AttrDict::GROUPSPACEINVITATION_SHARERUSERID;
    static constexpr AttrDict EntityOwnerId = AttrDict::GROUPSPACEINVITATION_ENTITYOWNERID;
    static constexpr AttrDict ServiceAssigned = AttrDict::GROUPSPACEINVITATION_SERVICEASSIGNED;
    static constexpr AttrDict Privilege = AttrDict::GROUPSPACEINVITATION_PRIVILEGE;
    static constexpr AttrDict Contact = AttrDict::GROUPSPACEINVITATION_CONTACT;
    static constexpr AttrDict Identity = AttrDict::GROUPSPACEINVITATION_IDENTITY;
    static constexpr AttrDict Membership = AttrDict::GROUPSPACEINVITATION_MEMBERSHIP;
    static constexpr AttrItemValueFn contactUid = &ItemInvitationContact;
    static constexpr AttrItemValueFn identityUid = &ItemInvitationIdentity;
    static constexpr AttrItemValueFn membershipUid = &ItemInvitationMembership;
};
using GroupspaceInvitationUidBinder = InvitationBinders<InvitationTraits>::UidBinder;
using GroupspaceInvitationGroupspaceUidBinder = InvitationBinders<InvitationTraits>::SpaceUidBinder;
using GroupspaceInvitationSharerUserIdBinder = InvitationBinders<InvitationTraits>::SharerUserIdBinder;
using GroupspaceInvitationEntityOwnerIdBinder = InvitationBinders<InvitationTraits>::EntityOwnerIdBinder;
using GroupspaceInvitationServiceCreatedBinder = InvitationBinders<InvitationTraits>::ServiceCreatedBinder;
using GroupspaceInvitationServiceUpdatedBinder = InvitationBinders<InvitationTraits>::ServiceUpdatedBinder;
using GroupspaceInvitationServiceAssignedBinder = InvitationBinders<InvitationTraits>::ServiceAssignedBinder;
using GroupspaceInvitationPrivilegeBinder = InvitationBinders<InvitationTraits>::PrivilegeBinder;
using GroupspaceInvitationContactUidBinder = InvitationBinders<InvitationTraits>::ContactUidBinder;
using GroupspaceInvitationIdentityUidBinder = InvitationBinders<InvitationTraits>::IdentityUidBinder;
using GroupspaceInvitationMembershipUidBinder = InvitationBinders<InvitationTraits>::MembershipUidBinder;

constexpr AttrDict kInvitationLists[] = {AttrDict::GROUPSPACEINVITATIONS};
constexpr UINT kInvitationTypes[] = {27};

// ---- notebookgroupspacenotebook_attr ----

using NotebookGroupspaceNotebookUidBinder = TItemColumnBinder<&ItemUid>;
using NotebookGroupspaceNotebookGroupspaceUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTEBOOK_GROUPSPACE_NOTEBOOKLINK, 0xA0>>;
using NotebookGroupspaceNotebookNotebookUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK, 0x10>>;
using NotebookGroupspaceNotebookNotebookGuidBinder =
    TItemColumnBinder<&ItemGuidBlob<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK_GUID>>;
using NotebookGroupspaceNotebookActivedBinder =
    TItemColumnBinder<&ItemNonZero<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_ACTIVED>>;
using NotebookGroupspaceNotebookCreateUserIdBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_CREATEUSERID>>;
using NotebookGroupspaceNotebookUpdateUserIdBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_UPDATEUSERID>>;
using NotebookGroupspaceNotebookHasExternalUserBinder =
    TItemColumnBinder<&ItemNonZero<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_HASEXTERNALUSER>>;

constexpr AttrColumnDesc kNotebookLinkColumns[] = {
    UidColumn(),
    IntColumn(1, u"groupspace_uid"),
    IntColumn(2, u"notebook_uid"),
    BlobColumn(3, u"notebook_guid"),
    IntColumn(4, u"actived"),
    IntColumn(5, u"create_user_id"),
    IntColumn(6, u"update_user_id"),
    IntColumn(7, u"has_external_user"),
};

constexpr AttrColumnSource kNotebookLinkSources[] = {
    UidSource(),
    FirstLinkSource<AttrDict::NOTEBOOK_GROUPSPACE_NOTEBOOKLINK, 0xA0>(),
    FirstLinkSource<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK, 0x10>(),
    GuidBlobSource<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK_GUID>(),
    NonZeroSource<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_ACTIVED>(),
    UIntSource<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_CREATEUSERID>(),
    UIntSource<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_UPDATEUSERID>(),
    NonZeroSource<AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_HASEXTERNALUSER>(),
};
static_assert(std::size(kNotebookLinkSources) == std::size(kNotebookLinkColumns));

constexpr AttrColumnUpdate kNotebookLinkUpdates[] = {
    {u"groupspace_uid", Key::AnyKind(AttrDict::NOTEBOOK_GROUPSPACE_NOTEBOOKLINK, 0xA0), {},
     &MakeBinder<NotebookGroupspaceNotebookGroupspaceUidBinder>},
    {u"notebook_uid", Key::AnyKind(AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK, 0x10), {},
     &MakeBinder<NotebookGroupspaceNotebookNotebookUidBinder>},
    ExactUpdate<NotebookGroupspaceNotebookNotebookGuidBinder>(
        u"notebook_guid", AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_NOTEBOOK_GUID, atGuid),
    ExactUpdate<NotebookGroupspaceNotebookActivedBinder>(u"actived", AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_ACTIVED,
                                                         atUInt),
    ExactUpdate<NotebookGroupspaceNotebookCreateUserIdBinder>(
        u"create_user_id", AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_CREATEUSERID, atUInt),
    ExactUpdate<NotebookGroupspaceNotebookUpdateUserIdBinder>(
        u"update_user_id", AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_UPDATEUSERID, atUInt),
    ExactUpdate<NotebookGroupspaceNotebookHasExternalUserBinder>(
        u"has_external_user", AttrDict::NOTEBOOK_GROUPSPACENOTEBOOK_HASEXTERNALUSER, atUInt),
};

constexpr AttrDict kNotebookLinkLists[] = {AttrDict::NOTEBOOK_GROUPSPACENOTEBOOKS};
constexpr UINT kNotebookLinkTypes[] = {29};

// ---- notegroupspacenote_attr ----

using NoteGroupspaceNoteUidBinder = TItemColumnBinder<&ItemUid>;
using NoteGroupspaceNoteGroupspaceUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTE_GROUPSPACE_NOTELINK, 0xA0>>;
using NoteGroupspaceNoteNotebookUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK, 0xA0>>;
using NoteGroupspaceNoteNotebookGuidBinder =
    TItemColumnBinder<&ItemGuidBlob<AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK_GUID>>;
using NoteGroupspaceNoteNoteUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTE_GROUPSPACENOTE_NOTE, 0x10>>;
using NoteGroupspaceNoteNoteGuidBinder = TItemColumnBinder<&ItemGuidBlob<AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID>>;
using NoteGroupspaceNoteActivedBinder = TItemColumnBinder<&ItemNonZero<AttrDict::NOTE_GROUPSPACENOTE_ACTIVED>>;
using NoteGroupspaceNoteNeedUpdateBinder = TItemColumnBinder<&ItemNonZero<AttrDict::NOTE_GROUPSPACENOTE_NEED_UPDATE>>;
using NoteGroupspaceNoteUpdateUserIdBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::NOTE_GROUPSPACENOTE_UPDATE_USERID>>;
using NoteGroupspaceNoteUpdateTimestampBinder =
    TItemColumnBinder<&ItemDate<AttrDict::NOTE_GROUPSPACENOTE_UPDATE_TIMESTAMP>>;
using NoteGroupspaceNoteHasExternalUserBinder =
    TItemColumnBinder<&ItemNonZero<AttrDict::NOTE_GROUPSPACENOTE_HAS_EXTERNAL_USER>>;
using NoteGroupspaceNoteExternalUserCountBinder =
    TItemColumnBinder<&ItemUInt<AttrDict::NOTE_GROUPSPACENOTE_EXTERNAL_USER_COUNT>>;

constexpr AttrColumnDesc kNoteLinkColumns[] = {
    UidColumn(),
    IntColumn(1, u"groupspace_uid"),
    IntColumn(2, u"notebook_uid"),
    BlobColumn(3, u"notebook_guid"),
    IntColumn(4, u"note_uid"),
    BlobColumn(5, u"note_guid"),
    IntColumn(6, u"actived"),
    IntColumn(7, u"need_update"),
    IntColumn(8, u"update_user_id"),
    RealColumn(9, u"update_timestamp"),
    IntColumn(10, u"has_external_user"),
    IntColumn(11, u"external_user_count"),
};

constexpr AttrColumnSource kNoteLinkSources[] = {
    UidSource(),
    FirstLinkSource<AttrDict::NOTE_GROUPSPACE_NOTELINK, 0xA0>(),
    FirstLinkSource<AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK, 0xA0>(),
    GuidBlobSource<AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK_GUID>(),
    FirstLinkSource<AttrDict::NOTE_GROUPSPACENOTE_NOTE, 0x10>(),
    GuidBlobSource<AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID>(),
    NonZeroSource<AttrDict::NOTE_GROUPSPACENOTE_ACTIVED>(),
    NonZeroSource<AttrDict::NOTE_GROUPSPACENOTE_NEED_UPDATE>(),
    UIntSource<AttrDict::NOTE_GROUPSPACENOTE_UPDATE_USERID>(),
    DateSource<AttrDict::NOTE_GROUPSPACENOTE_UPDATE_TIMESTAMP>(),
    NonZeroSource<AttrDict::NOTE_GROUPSPACENOTE_HAS_EXTERNAL_USER>(),
    UIntSource<AttrDict::NOTE_GROUPSPACENOTE_EXTERNAL_USER_COUNT>(),
};
static_assert(std::size(kNoteLinkSources) == std::size(kNoteLinkColumns));

constexpr AttrColumnUpdate kNoteLinkUpdates[] = {
    {u"groupspace_uid", Key::AnyKind(AttrDict::NOTE_GROUPSPACE_NOTELINK, 0xA0), {},
     &MakeBinder<NoteGroupspaceNoteGroupspaceUidBinder>},
    {u"notebook_uid", Key::AnyKind(AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK, 0xA0), {},
     &MakeBinder<NoteGroupspaceNoteNotebookUidBinder>},
    ExactUpdate<NoteGroupspaceNoteNotebookGuidBinder>(u"notebook_guid", AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK_GUID,
                                                      atGuid),
    {u"note_uid", Key::AnyKind(AttrDict::NOTE_GROUPSPACENOTE_NOTE, 0x10), {},
     &MakeBinder<NoteGroupspaceNoteNoteUidBinder>},
    ExactUpdate<NoteGroupspaceNoteNoteGuidBinder>(u"note_guid", AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID, atGuid),
    ExactUpdate<NoteGroupspaceNoteActivedBinder>(u"actived", AttrDict::NOTE_GROUPSPACENOTE_ACTIVED, atUInt),
    ExactUpdate<NoteGroupspaceNoteNeedUpdateBinder>(u"need_update", AttrDict::NOTE_GROUPSPACENOTE_NEED_UPDATE,
                                                    atUInt),
    ExactUpdate<NoteGroupspaceNoteUpdateUserIdBinder>(u"update_user_id", AttrDict::NOTE_GROUPSPACENOTE_UPDATE_USERID,
                                                      atUInt),
    ExactUpdate<NoteGroupspaceNoteUpdateTimestampBinder>(u"update_timestamp",
                                                         AttrDict::NOTE_GROUPSPACENOTE_UPDATE_TIMESTAMP, atDate),
    ExactUpdate<NoteGroupspaceNoteHasExternalUserBinder>(u"has_external_user",
                                                         AttrDict::NOTE_GROUPSPACENOTE_HAS_EXTERNAL_USER, atUInt),
    ExactUpdate<NoteGroupspaceNoteExternalUserCountBinder>(u"external_user_count",
                                                           AttrDict::NOTE_GROUPSPACENOTE_EXTERNAL_USER_COUNT, atUInt),
};

constexpr AttrDict kNoteLinkLists[] = {AttrDict::NOTE_GROUPSPACENOTES};
constexpr UINT kNoteLinkTypes[] = {30};

}  // namespace

CGroupspaceAttr::CGroupspaceAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CGroupspaceAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"groupspace_attr",
        u"CGroupspaceAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<GroupspaceUidBinder>,
        kLists,
        kItemTypes,
        0x1000,
        {BaseError::CANT_CREATE_GROUPSPACEATTR_TABLE, BaseError::CANT_INSERT_GROUPSPACEATTR_TABLE,
         BaseError::CANT_UPDATE_GROUPSPACEATTR_TABLE, BaseError::CANT_DELETE_GROUPSPACEATTR_TABLE,
         BaseError::CANT_SELECT_GROUPSPACEATTR_TABLE, BaseError::CANT_CREATE_GROUPSPACEATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* groupspace attributes table rebuilt",
    });
    return schema;
}

CGroupspaceMembershipAttr::CGroupspaceMembershipAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CGroupspaceMembershipAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"groupspacemembership_attr",
        u"CGroupspaceMembershipAttr",
        kMembershipColumns<MembershipTraits>,
        kMembershipSources<MembershipTraits>,
        kMembershipUpdates<MembershipTraits>,
        &MakeBinder<GroupspaceMembershipUidBinder>,
        kMembershipLists,
        kMembershipTypes,
        kMembershipRebuiltBit,
        {BaseError::CANT_CREATE_GROUPSPACEMEMBERSHIPATTR_TABLE, BaseError::CANT_INSERT_GROUPSPACEMEMBERSHIPATTR_TABLE,
         BaseError::CANT_UPDATE_GROUPSPACEMEMBERSHIPATTR_TABLE, BaseError::CANT_DELETE_GROUPSPACEMEMBERSHIPATTR_TABLE,
         BaseError::CANT_SELECT_GROUPSPACEMEMBERSHIPATTR_TABLE,
         BaseError::CANT_CREATE_GROUPSPACEMEMBERSHIPATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* groupspace memeberships attributes table rebuilt",
    });
    return schema;
}

CGroupspaceInvitationAttr::CGroupspaceInvitationAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CGroupspaceInvitationAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"groupspaceinvitation_attr",
        u"CGroupspaceInvitationAttr",
        kInvitationColumns<InvitationTraits>,
        kInvitationSources<InvitationTraits>,
        kInvitationUpdates<InvitationTraits>,
        &MakeBinder<GroupspaceInvitationUidBinder>,
        kInvitationLists,
        kInvitationTypes,
        kInvitationRebuiltBit,
        {BaseError::CANT_CREATE_GROUPSPACEINVITATIONATTR_TABLE, BaseError::CANT_INSERT_GROUPSPACEINVITATIONATTR_TABLE,
         BaseError::CANT_UPDATE_GROUPSPACEINVITATIONATTR_TABLE, BaseError::CANT_DELETE_GROUPSPACEINVITATIONATTR_TABLE,
         BaseError::CANT_SELECT_GROUPSPACEINVITATIONATTR_TABLE,
         BaseError::CANT_CREATE_GROUPSPACEINVITATIONATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* groupspace invitations attributes table rebuilt",
    });
    return schema;
}

CNotebookGroupspaceNotebookAttr::CNotebookGroupspaceNotebookAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CNotebookGroupspaceNotebookAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"notebookgroupspacenotebook_attr",
        u"CNotebookGroupspaceNotebookAttr",
        kNotebookLinkColumns,
        kNotebookLinkSources,
        kNotebookLinkUpdates,
        &MakeBinder<NotebookGroupspaceNotebookUidBinder>,
        kNotebookLinkLists,
        kNotebookLinkTypes,
        0x100,
        {BaseError::CANT_CREATE_NOTEBOOKGROUPSPACENOTEBOOKATTR_TABLE,
         BaseError::CANT_INSERT_NOTEBOOKGROUPSPACENOTEBOOKATTR_TABLE,
         BaseError::CANT_UPDATE_NOTEBOOKGROUPSPACENOTEBOOKATTR_TABLE,
         BaseError::CANT_DELETE_NOTEBOOKGROUPSPACENOTEBOOKATTR_TABLE,
         BaseError::CANT_SELECT_NOTEBOOKGROUPSPACENOTEBOOKATTR_TABLE,
         BaseError::CANT_CREATE_NOTEBOOKGROUPSPACENOTEBOOKATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* notebook groupspace notebook attributes table rebuilt",
    });
    return schema;
}

CNoteGroupspaceNoteAttr::CNoteGroupspaceNoteAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CNoteGroupspaceNoteAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"notegroupspacenote_attr",
        u"CNoteGroupspaceNoteAttr",
        kNoteLinkColumns,
        kNoteLinkSources,
        kNoteLinkUpdates,
        &MakeBinder<NoteGroupspaceNoteUidBinder>,
        kNoteLinkLists,
        kNoteLinkTypes,
        0x200,
        {BaseError::CANT_CREATE_NOTEGROUPSPACENOTEATTR_TABLE, BaseError::CANT_INSERT_NOTEGROUPSPACENOTEATTR_TABLE,
         BaseError::CANT_UPDATE_NOTEGROUPSPACENOTEATTR_TABLE, BaseError::CANT_DELETE_NOTEGROUPSPACENOTEATTR_TABLE,
         BaseError::CANT_SELECT_NOTEGROUPSPACENOTEATTR_TABLE, BaseError::CANT_CREATE_NOTEGROUPSPACENOTEATTR_TABLE_INDEX},
        ATTR_TABLE_FILL_FROM_LOADED_ITEMS,
        u"* note groupspace note attributes table rebuilt",
    });
    return schema;
}
