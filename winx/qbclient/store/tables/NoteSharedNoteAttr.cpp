#include "qbclient/store/tables/NoteSharedNoteAttr.h"

#include "qbclient/store/tables/AttrColumnValues.h"
#include "qbclient/store/items/BaseErrorCodes.h"

using namespace attrcolumns;

namespace {

using NoteSharedNoteUidBinder = TItemColumnBinder<&ItemUid>;
using NoteSharedNoteNoteUidBinder = TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTE_SHAREDNOTE, 0xA0>>;
using NoteSharedNoteSharerUserIdBinder = TItemColumnBinder<&ItemUInt<AttrDict::NOTE_SHAREDNOTE_SHARERUSERID>>;
using NoteSharedNoteRecipientIdentityUidBinder =
    TItemColumnBinder<&ItemFirstLinkValue<AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY, 0x90>>;
using NoteSharedNotePrivilegeBinder = TItemColumnBinder<&ItemUInt<AttrDict::NOTE_SHAREDNOTE_PRIVILEGE>>;
using NoteSharedNoteServiceCreatedBinder = TItemColumnBinder<&ItemDate<AttrDict::NOTE_SHAREDNOTE_CREATED>>;
using NoteSharedNoteServiceUpdatedBinder = TItemColumnBinder<&ItemDate<AttrDict::NOTE_SHAREDNOTE_UPDATED>>;
using NoteSharedNoteServiceAssignedBinder = TItemColumnBinder<&ItemDate<AttrDict::NOTE_SHAREDNOTE_SERVICEASSIGNED>>;

constexpr AttrColumnDesc kColumns[] = {
    UidColumn(),
    {1, u"note_uid", u"INTEGER", u"DEFAULT NULL", nullptr},
    {2, u"sharer_user_id", u"INTEGER", u"DEFAULT NULL", nullptr},
    {3, u"recipient_identity_uid", u"INTEGER", u"DEFAULT NULL", nullptr},
    {4, u"privilege", u"INTEGER", u"DEFAULT NULL", nullptr},
    {5, u"service_created", u"REAL", u"DEFAULT NULL", nullptr},
    {6, u"service_updated", u"REAL", u"DEFAULT NULL", nullptr},
    {7, u"service_assigned", u"REAL", u"DEFAULT NULL", nullptr},
};

constexpr AttrColumnSource kSources[] = {
    {&StoredUid, &ItemUid},
    {&StoredFirstLink<AttrDict::NOTE_SHAREDNOTE, 0xA0>, &ItemFirstLinkValue<AttrDict::NOTE_SHAREDNOTE, 0xA0>},
    {&StoredUInt<AttrDict::NOTE_SHAREDNOTE_SHARERUSERID>, &ItemUInt<AttrDict::NOTE_SHAREDNOTE_SHARERUSERID>},
    {&StoredFirstLink<AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY, 0x90>,
     &ItemFirstLinkValue<AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY, 0x90>},
    {&StoredUInt<AttrDict::NOTE_SHAREDNOTE_PRIVILEGE>, &ItemUInt<AttrDict::NOTE_SHAREDNOTE_PRIVILEGE>},
    {&StoredDate<AttrDict::NOTE_SHAREDNOTE_CREATED>, &ItemDate<AttrDict::NOTE_SHAREDNOTE_CREATED>},
    {&StoredDate<AttrDict::NOTE_SHAREDNOTE_UPDATED>, &ItemDate<AttrDict::NOTE_SHAREDNOTE_UPDATED>},
    {&StoredDate<AttrDict::NOTE_SHAREDNOTE_SERVICEASSIGNED>, &ItemDate<AttrDict::NOTE_SHAREDNOTE_SERVICEASSIGNED>},
};
static_assert(std::size(kSources) == std::size(kColumns));

using Key = AttrChangeKey;

constexpr AttrColumnUpdate kUpdates[] = {
    {u"note_uid", Key::AnyKind(AttrDict::NOTE_SHAREDNOTE, 0xA0), {}, &MakeBinder<NoteSharedNoteNoteUidBinder>},
    {u"sharer_user_id", Key::Exact(AttrDict::NOTE_SHAREDNOTE_SHARERUSERID, atUInt), {},
     &MakeBinder<NoteSharedNoteSharerUserIdBinder>},
    {u"recipient_identity_uid", Key::AnyKind(AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY, 0x90), {},
     &MakeBinder<NoteSharedNoteRecipientIdentityUidBinder>},
    {u"privilege", Key::Exact(AttrDict::NOTE_SHAREDNOTE_PRIVILEGE, atUInt), {},
     &MakeBinder<NoteSharedNotePrivilegeBinder>},
    {u"service_created", Key::Exact(AttrDict::NOTE_SHAREDNOTE_CREATED, atDate), {},
     &MakeBinder<NoteSharedNoteServiceCreatedBinder>},
    {u"service_updated", Key::Exact(AttrDict::NOTE_SHAREDNOTE_UPDATED, atDate), {},
     &MakeBinder<NoteSharedNoteServiceUpdatedBinder>},
    {u"service_assigned", Key::Exact(AttrDict::NOTE_SHAREDNOTE_SERVICEASSIGNED, atDate), {},
     &MakeBinder<NoteSharedNoteServiceAssignedBinder>},
};

constexpr AttrDict kLists[] = {AttrDict::NOTE_SHAREDNOTES};
constexpr UINT kItemTypes[] = {19};

}  // namespace

CNoteSharedNoteAttr::CNoteSharedNoteAttr(CQBBase* base) : CAttrTable(base, Schema()) {}

const CAttrTableSchema& CNoteSharedNoteAttr::Schema()
{
    static const CAttrTableSchema schema({
        u"notesharednote_attr",
        u"CNoteSharedNoteAttr",
        kColumns,
        kSources,
        kUpdates,
        &MakeBinder<NoteSharedNoteUidBinder>,
        kLists,
        kItemTypes,
        0x100000000ULL,
        {BaseError::CANT_CREATE_NOTESHAREDNOTEATTR_TABLE, BaseError::CANT_INSERT_NOTESHAREDNOTEATTR_TABLE,
         BaseError::CANT_UPDATE_NOTESHAREDNOTEATTR_TABLE, BaseError::CANT_DELETE_NOTESHAREDNOTEATTR_TABLE,
         BaseError::CANT_SELECT_NOTESHAREDNOTEATTR_TABLE, BaseError::CANT_CREATE_NOTESHAREDNOTEATTR_TABLE_INDEX},
        0,
        u"* shared note attributes table rebuilt",
    });
    return schema;
}
