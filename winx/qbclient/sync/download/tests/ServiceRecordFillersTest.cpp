// Service records filled from local items: only what the caller left unset,
// types mapped to the service's values, blanks trimmed.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/download/ServiceRecordFillers.h"

namespace {

using namespace accountsynctest;
using namespace qbsync;

class ServiceRecordFillersTest : public CAccountSyncTest {
protected:
    UINT LocalWorkspace(const char16_t* name, UINT type, UINT privilege)
    {
        return Create([&](CTran& t) { return m_base.CreateWorkspaceItem(t, name); },
                      [&](CTran&, CItem& item) {
                          ASSERT_TRUE(SetItemUIntAttr(&item, Aid(AttrDict::WORKSPACE_TYPE), type));
                          ASSERT_TRUE(SetItemUIntAttr(&item, Aid(AttrDict::WORKSPACE_DEFAULTPRIVILEGELEVEL), privilege));
                          ASSERT_TRUE(SetItemTextAttr(&item, Aid(AttrDict::DESCRIPTION), u"   "));
                      });
    }
};

TEST_F(ServiceRecordFillersTest, WorkspacesAreSentWithTheServicesTypesAndANameAlways)
{
    struct Case {
        const char16_t* name;
        UINT type;
        UINT privilege;
        std::string sentName;
        int32_t sentType;
        bool privilegeSent;
        int32_t sentPrivilege;
    };
    const Case cases[] = {
        {u"Design", 7, 0, "Design", 1, false, 0},
        {u"Lab", 3, 9, "Lab", 3, true, 1},
        {u"", 2, 2, "<no name>", 2, false, 0},
    };
    for (const Case& test : cases) {
        quillbox::orbis::Workspace workspace;
        ASSERT_TRUE(FillWorkspaceFromLocal(m_base, workspace, LocalWorkspace(test.name, test.type, test.privilege)));
        EXPECT_EQ(workspace.name, test.sentName);
        EXPECT_EQ(workspace.workspaceType, test.sentType);
        EXPECT_EQ(workspace.__isset.defaultPrivilegeLevel, test.privilegeSent);
        if (test.privilegeSent)
            EXPECT_EQ(workspace.defaultPrivilegeLevel, test.sentPrivilege);
        EXPECT_FALSE(workspace.__isset.descriptionText) << "a description of blanks is not sent";
        EXPECT_FALSE(workspace.__isset.guid);
    }

    quillbox::orbis::Workspace chosen;
    chosen.__set_name("Chosen");
    ASSERT_TRUE(FillWorkspaceFromLocal(m_base, chosen, LocalWorkspace(u"Stored", 1, 0)));
    EXPECT_EQ(chosen.name, "Chosen") << "the caller's value wins";
}

TEST_F(ServiceRecordFillersTest, RecipientSettingsComeOnlyFromLinkedNotebooks)
{
    const UINT own = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Mine"); });
    quillbox::orbis::NotebookRecipientSettings settings;
    EXPECT_FALSE(FillRecipientSettingsFromLocal(m_base, settings, own));
    EXPECT_FALSE(settings.__isset.recipientStatus) << "left untouched";

    const UINT linked = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Team"); },
                               [&](CTran&, CItem& item) {
                                   ASSERT_TRUE(SetItemTextAttr(&item, Aid(AttrDict::NOTEBOOK_STACK), u"Work"));
                                   ASSERT_TRUE(SetItemUIntAttr(&item, Aid(AttrDict::REMINDER_NOTIFYINAPP), 2));
                               });
    ASSERT_TRUE(FillRecipientSettingsFromLocal(m_base, settings, linked));
    EXPECT_EQ(settings.stack, "Work");
    EXPECT_TRUE(settings.__isset.reminderNotifyEmail);
    EXPECT_FALSE(settings.reminderNotifyEmail);
    ASSERT_TRUE(settings.__isset.reminderNotifyInApp);
    EXPECT_FALSE(settings.reminderNotifyInApp);
    EXPECT_EQ(settings.recipientStatus, 2);
}

}  // namespace
