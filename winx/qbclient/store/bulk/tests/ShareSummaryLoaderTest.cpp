// Who edited linked notebooks and a notebook's notes last, and whether each
// is shared.

#include "qbclient/store/bulk/ShareSummaryLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class ShareSummaryLoaderTest : public CReaderTest {
protected:
    void SetUp() override
    {
        CReaderTest::SetUp();
        SetBaseUInt(AttrDict::BUSINESS_ID, 7);
        // 61 a linked notebook of another business nobody else has; 62 one
        // of our business shared with user 5; 63 ours, shared only with us.
        Exec("INSERT INTO notebook_attr (uid, is_linked, business_id, date_created) VALUES "
             "(61, 1, 8, 10.0), (62, 1, 7, 10.0), (63, 1, 7, 10.0), (64, 0, NULL, 10.0)");
        Exec("INSERT INTO sharednotebook_attr (uid, notebook_uid, recipient_user_id) VALUES "
             "(71, 62, 5), (72, 63, 99)");
        Exec("INSERT INTO note_attr (uid, notebook_uid, date_created, date_updated, last_editor_id, last_edited_by) "
             "VALUES (81, 61, 11.0, 12.0, 5, 'Eve'), (82, 61, 11.0, 15.0, 6, 'Fay'), (9083, 64, 11.0, NULL, NULL, NULL), "
             "(9084, 64, 11.0, NULL, 5, 'Eve')");
        // Note 9084 is shared with our own identity only, 9083 with someone else.
        Exec("INSERT INTO identity_attr (uid, id, user_id) VALUES (91, 1, 99), (92, 2, 5)");
        Exec("INSERT INTO notesharednote_attr (uid, note_uid, recipient_identity_uid) VALUES (95, 9084, 91), "
             "(96, 9083, 92)");
    }

    CShareSummaryLoader m_loader{&m_base};
};

TEST_F(ShareSummaryLoaderTest, LinkedNotebooksWithoutASignedInUserKeepTheirEditors)
{
    ItemStatsMap summaries;
    EXPECT_FALSE(m_loader.GetLinkedNotebookSummaries(summaries));
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[61].editor_id, 6u);
    EXPECT_EQ(Utf8(summaries[61].edited_by), "Fay");
    EXPECT_EQ(summaries[61].date_edited, 15.0);
    EXPECT_TRUE(summaries[61].shared) << "a notebook of another business";
    EXPECT_FALSE(summaries[62].shared);
}

TEST_F(ShareSummaryLoaderTest, LinkedNotebooksSharedWithSomeoneElse)
{
    SetBaseUInt(AttrDict::SYNC_USERID, 99);
    ItemStatsMap summaries;
    EXPECT_TRUE(m_loader.GetLinkedNotebookSummaries(summaries));
    EXPECT_TRUE(summaries[61].shared);
    EXPECT_TRUE(summaries[62].shared);
    EXPECT_FALSE(summaries[63].shared) << "shared only with the user";
    EXPECT_EQ(summaries.count(64), 0u);
}

TEST_F(ShareSummaryLoaderTest, NotesOfANotebook)
{
    ItemStatsMap summaries;
    EXPECT_FALSE(m_loader.GetNotebookNoteSummaries(0, summaries));
    EXPECT_FALSE(m_loader.GetNotebookNoteSummaries(64, summaries)) << "shares need a user";
    SetBaseUInt(AttrDict::SYNC_USERID, 99);
    summaries.clear();
    EXPECT_TRUE(m_loader.GetNotebookNoteSummaries(64, summaries));
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[9083].editor_id, 99u) << "never synced, no editor: the user";
    EXPECT_EQ(summaries[9083].date_edited, 11.0);
    EXPECT_TRUE(summaries[9083].shared);
    EXPECT_FALSE(summaries[9084].shared) << "shared with the user's own identity only";
}

TEST_F(ShareSummaryLoaderTest, NotesOfAWorkspaceNotebookAreSharedWithItsOtherMembers)
{
    SetBaseUInt(AttrDict::SYNC_USERID, 99);
    UINT workspace = 0;
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Team"); },
                                 [&](CTran& t, CItem& item) {
                                     CItem* space = m_base.CreateWorkspaceItem(t, u"Space");
                                     ASSERT_NE(space, nullptr);
                                     workspace = space->GetUid();
                                     ASSERT_NE(t.AddLink(&item, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0xA0, workspace),
                                               nullptr);
                                 });
    Exec("INSERT INTO note_attr (uid, notebook_uid, date_created) VALUES (9091, " + std::to_string(notebook) +
         ", 11.0)");
    Exec("INSERT INTO workspacemembership_attr (uid, workspace_uid, recipient_id) VALUES (9095, " +
         std::to_string(workspace) + ", 99)");
    ItemStatsMap summaries;
    EXPECT_TRUE(m_loader.GetNotebookNoteSummaries(notebook, summaries));
    EXPECT_FALSE(summaries[9091].shared) << "the user is the only member";

    Exec("INSERT INTO workspacemembership_attr (uid, workspace_uid, recipient_id) VALUES (9096, " +
         std::to_string(workspace) + ", 5)");
    EXPECT_TRUE(m_loader.GetNotebookNoteSummaries(notebook, summaries));
    EXPECT_TRUE(summaries[9091].shared);
}

}  // namespace
