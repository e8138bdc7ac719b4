// The image indexes of notebooks by type, of workspaces by the registered
// workspace mode, and of the pickers' pseudo entries, over a real note
// database.

#include "qbclient/notes/icons/NotebookIconProvider.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

class NotebookIconProviderTest : public attrtest::CAttrTablesTest {
protected:
    void TearDown() override
    {
        SetWorkspaceModeSource(nullptr);
        CAttrTablesTest::TearDown();
    }
    UINT NotebookWithFlags(UINT flags)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Book"); },
                      [&](CTran&, CItem& notebook) { notebook.SetUIntAttr(Aid(AttrDict::FLAGS), flags); });
    }
    int Index(UINT uid, bool first, bool second = false)
    {
        return m_provider.GetIconIndexIn(&m_base, uid, first, second);
    }
    CNotebookIconProvider m_provider;
};

TEST_F(NotebookIconProviderTest, NotebooksByTypeFlags)
{
    const struct {
        UINT flags;
        int first;
        int other;
    } cases[] = {{0, 4, 5}, {2, 2, 3}, {4, 6, 7}, {8, 6, 7}, {12, 6, 7}, {6, 5, 5}, {10, 5, 5}, {14, 5, 5}};
    for (const auto& c : cases) {
        const UINT notebook = NotebookWithFlags(c.flags);
        EXPECT_EQ(Index(notebook, true), c.first) << c.flags;
        EXPECT_EQ(Index(notebook, false), c.other) << c.flags;
    }
}

TEST_F(NotebookIconProviderTest, WorkspacesOnlyInWorkspaceMode)
{
    const UINT workspace = Create([&](CTran& t) { return m_base.CreateWorkspaceItem(t, u"Team"); });
    EXPECT_EQ(Index(workspace, true), -1);
    SetWorkspaceModeSource([] { return 1; });
    EXPECT_EQ(Index(workspace, true), 10);
    EXPECT_EQ(Index(workspace, false), 11);
    EXPECT_EQ(Index(workspace, true, true), 12);
    EXPECT_EQ(Index(workspace, false, true), 13);
    SetWorkspaceModeSource([] { return 2; });
    EXPECT_EQ(Index(workspace, true), -1);
}

TEST_F(NotebookIconProviderTest, BackingNotebookShowsItsWorkspaceInWorkspaceMode)
{
    const UINT workspace = Create([&](CTran& t) { return m_base.CreateWorkspaceItem(t, u"Team"); });
    const UINT backing = NotebookWithFlags(6);
    const UINT member = NotebookWithFlags(0);
    Commit([&](CTran& t) {
        CItem* space = t.GetItem(workspace);
        ASSERT_NE(space, nullptr);
        ASSERT_TRUE(t.AddLink(space, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0x50, backing, true));
        ASSERT_TRUE(t.AddLink(space, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0x50, member, true));
        ASSERT_TRUE(t.AddLink(space, Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), 0x10, backing, true));
    });
    EXPECT_EQ(Index(backing, true), 5);
    SetWorkspaceModeSource([] { return 1; });
    EXPECT_EQ(Index(backing, true), 10);
    EXPECT_EQ(Index(backing, false, true), 13);
    // Another notebook of the workspace keeps its own image.
    EXPECT_EQ(Index(member, true), 4);
}

TEST_F(NotebookIconProviderTest, PseudoEntriesAndOtherItems)
{
    const auto pseudo = [](int uid) { return static_cast<UINT>(uid); };
    EXPECT_EQ(Index(pseudo(-7), true), 14);
    EXPECT_EQ(Index(pseudo(-6), false), 15);
    EXPECT_EQ(Index(pseudo(-5), true), 10);
    EXPECT_EQ(Index(pseudo(-5), false), 11);
    EXPECT_EQ(Index(pseudo(-4), true), 4);
    EXPECT_EQ(Index(pseudo(-3), true), -1);
    EXPECT_EQ(Index(0, true), 0);
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); });
    EXPECT_EQ(Index(note, true), -1);
}

}  // namespace
