#include "qbclient/store/tables/AttrTableRegistry.h"

#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/tables/NoteAttr.h"
#include "qbclient/store/tables/NoteSharedNoteAttr.h"
#include "qbclient/store/tables/NotebookAttr.h"
#include "qbclient/store/tables/ResourceAttr.h"
#include "qbclient/store/tables/TagAttr.h"
#include "qbclient/store/tables/UserAttr.h"

namespace {

template <class Table>
std::unique_ptr<CAttrTable> Create(CQBBase* base)
{
    return std::make_unique<Table>(base);
}

const std::array<AttrTableRegistration, ATTR_TABLE_COUNT> kRegistrations = {{
    {AttrTableId::Tag, u"tag", &Create<CTagAttr>},
    {AttrTableId::Note, u"note", &Create<CNoteAttr>},
    {AttrTableId::NoteSharedNote, u"notesharednote", &Create<CNoteSharedNoteAttr>},
    {AttrTableId::Resource, u"resource", &Create<CResourceAttr>},
    {AttrTableId::Notebook, u"notebook", &Create<CNotebookAttr>},
    {AttrTableId::SharedNotebook, u"sharednotebook", nullptr},
    {AttrTableId::Message, u"message", nullptr},
    {AttrTableId::ThreadChange, u"threadchange", nullptr},
    {AttrTableId::Thread, u"thread", nullptr},
    {AttrTableId::User, u"user", &Create<CUserAttr>},
    {AttrTableId::Identity, u"identity", nullptr},
    {AttrTableId::Contact, u"contact", nullptr},
    {AttrTableId::ExtUser, u"extUser", nullptr},
    {AttrTableId::Attachment, u"attachment", nullptr},
    {AttrTableId::Workspace, u"workspace", nullptr},
    {AttrTableId::WorkspaceMembership, u"workspacemembership", nullptr},
    {AttrTableId::WorkspaceInvitation, u"workspaceinvitation", nullptr},
    {AttrTableId::Groupspace, u"groupspace", nullptr},
    {AttrTableId::GroupspaceMembership, u"groupspacemembership", nullptr},
    {AttrTableId::GroupspaceInvitation, u"groupspaceinvitation", nullptr},
    {AttrTableId::NotebookGroupspaceNotebook, u"notebookgroupspacenotebook", nullptr},
    {AttrTableId::NoteGroupspaceNote, u"notegroupspacenote", nullptr},
    {AttrTableId::Material, u"material", nullptr},
}};

}  // namespace

const std::array<AttrTableRegistration, ATTR_TABLE_COUNT>& GetAttrTableRegistrations()
{
    return kRegistrations;
}

CAttrTableRegistry::CAttrTableRegistry(CQBBase* base) : m_base(base)
{
    for (size_t i = 0; i < kRegistrations.size(); ++i) {
        if (kRegistrations[i].create)
            m_tables[i] = kRegistrations[i].create(base);
    }
}

CAttrTableRegistry::~CAttrTableRegistry() = default;

std::unique_ptr<CAttrTable> CAttrTableRegistry::CreateTemporary(AttrTableId id) const
{
    const auto& registration = kRegistrations[static_cast<size_t>(id)];
    return registration.create ? registration.create(m_base) : nullptr;
}
