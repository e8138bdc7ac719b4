#include "qbclient/store/tables/AttrTableRegistry.h"

#include "qbclient/store/tables/chat/AttachmentAttr.h"
#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/tables/chat/ExtUserAttr.h"
#include "qbclient/store/tables/spaces/GroupspaceAttr.h"
#include "qbclient/store/tables/chat/IdentityAttr.h"
#include "qbclient/store/tables/spaces/MaterialAttr.h"
#include "qbclient/store/tables/chat/MessageAttr.h"
#include "qbclient/store/tables/NoteAttr.h"
#include "qbclient/store/tables/NoteSharedNoteAttr.h"
#include "qbclient/store/tables/NotebookAttr.h"
#include "qbclient/store/tables/ResourceAttr.h"
#include "qbclient/store/tables/spaces/SharedNotebookAttr.h"
#include "qbclient/store/tables/TagAttr.h"
#include "qbclient/store/tables/chat/ThreadAttr.h"
#include "qbclient/store/tables/UserAttr.h"
#include "qbclient/store/tables/spaces/WorkspaceAttr.h"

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
    {AttrTableId::SharedNotebook, u"sharednotebook", &Create<CSharedNotebookAttr>},
    {AttrTableId::Message, u"message", &Create<CMessageAttr>},
    {AttrTableId::ThreadChange, u"threadchange", &Create<CThreadChangeAttr>},
    {AttrTableId::Thread, u"thread", &Create<CThreadAttr>},
    {AttrTableId::User, u"user", &Create<CUserAttr>},
    {AttrTableId::Identity, u"identity", &Create<CIdentityAttr>},
    {AttrTableId::Contact, u"contact", &Create<CContactAttr>},
    {AttrTableId::ExtUser, u"extUser", &Create<CExtUserAttr>},
    {AttrTableId::Attachment, u"attachment", &Create<CAttachmentAttr>},
    {AttrTableId::Workspace, u"workspace", &Create<CWorkspaceAttr>},
    {AttrTableId::WorkspaceMembership, u"workspacemembership", &Create<CWorkspaceMembershipAttr>},
    {AttrTableId::WorkspaceInvitation, u"workspaceinvitation", &Create<CWorkspaceInvitationAttr>},
    {AttrTableId::Groupspace, u"groupspace", &Create<CGroupspaceAttr>},
    {AttrTableId::GroupspaceMembership, u"groupspacemembership", &Create<CGroupspaceMembershipAttr>},
    {AttrTableId::GroupspaceInvitation, u"groupspaceinvitation", &Create<CGroupspaceInvitationAttr>},
    {AttrTableId::NotebookGroupspaceNotebook, u"notebookgroupspacenotebook", &Create<CNotebookGroupspaceNotebookAttr>},
    {AttrTableId::NoteGroupspaceNote, u"notegroupspacenote", &Create<CNoteGroupspaceNoteAttr>},
    {AttrTableId::Material, u"material", &Create<CMaterialAttr>},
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
