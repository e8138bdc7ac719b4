// The bulk readers over the attribute tables: loaders, sorts, uid
// selectors, note usage and workspace statistics, against fixture rows in a
// real note database.

#include "qbclient/store/bulk/AttrTableLoaders.h"
#include "qbclient/store/bulk/NoteUsage.h"
#include "qbclient/store/bulk/SpaceLoaders.h"
#include "qbclient/store/bulk/UidSelectors.h"
#include "qbclient/store/bulk/WorkspaceStatsLoader.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/UidVector.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class BulkReadersTest : public CReaderTest {};

TEST_F(BulkReadersTest, TagRowsNullColourAndLikePrefix)
{
    Exec("INSERT INTO tag_attr (uid, name, item_color, is_linked, business_id) VALUES "
         "(5, 'abc', NULL, 1, 7), (6, 'axc', 3, 0, NULL), (7, 'ab', 0, 1, NULL), (8, 'xyz', 1, 1, 0)");
    CTagLoader tags(&m_base);
    TagInfo info;
    ASSERT_TRUE(tags.Load(5, info));
    EXPECT_EQ(info.item_color, -1);
    EXPECT_TRUE(info.is_linked);
    TagInfo missing;
    EXPECT_FALSE(tags.Load(99, missing));
    EXPECT_EQ(missing.uid, 99u);
    EXPECT_EQ(missing.item_color, 0);

    // "_" stands for one character, so "a_c" matches abc and axc, not ab.
    RecordVector<TagInfo> prefixed;
    ASSERT_TRUE(tags.LoadByNamePrefix(u"a_c", prefixed));
    ASSERT_EQ(prefixed.size(), 2u);
    EXPECT_EQ(Utf8(prefixed[0]->name), "abc");
    EXPECT_EQ(Utf8(prefixed[1]->name), "axc");

    CString filter;
    tags.BuildFilter(filter, 4, false);
    EXPECT_EQ(Utf8(filter), "WHERE (is_linked == 1 AND (business_id IS NULL OR business_id == 0))");
    UidRecordSet<TagInfo> personalLinked;
    ASSERT_TRUE(tags.LoadAll(personalLinked, filter));
    EXPECT_EQ(personalLinked.size(), 2u);  // ab and xyz
    tags.BuildFilter(filter, 0, true);
    EXPECT_EQ(Utf8(filter), "AND (0)");  // no business: nothing matches
    SetBaseUInt(AttrDict::BUSINESS_ID, 7);
    tags.BuildFilter(filter, 1, false);
    EXPECT_EQ(Utf8(filter), "WHERE (is_linked == 1 AND business_id == 7)");
}

TEST_F(BulkReadersTest, CurrentUsersSharesBindOnePlaceholderPerIdentity)
{
    std::vector<UINT> identities;
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* userItem = m_base.CreateUserItem(tran, u"me");
        ASSERT_NE(userItem, nullptr);
        ASSERT_TRUE(SetItemUIntAttr(userItem, Aid(AttrDict::USER_ID), 99));
        for (int i = 0; i < 3; ++i) {
            CItem* identity = m_base.CreateIdentityItem(tran, u"id");
            ASSERT_NE(identity, nullptr);
            identities.push_back(identity->GetUid());
            ASSERT_TRUE(tran.AddLink(userItem, Aid(AttrDict::CONTACT_USER), 0x60, identity->GetUid()));
        }
        ASSERT_TRUE(tran.Commit());
    }
    SetBaseUInt(AttrDict::SYNC_USERID, 99);
    Exec("INSERT INTO notesharednote_attr (uid, note_uid, recipient_identity_uid, privilege) VALUES (301, 40, " +
         std::to_string(identities[1]) + ", 3), (302, 40, 9999, 2)");

    CNoteSharedNoteLoader shares(&m_base);
    CNoteSharedNoteLoader::Vector mine;
    ASSERT_TRUE(shares.LoadForNoteAndCurrentUser(40, mine));
    EXPECT_EQ(LastSql("notesharednote_attr"),
              "SELECT * FROM notesharednote_attr WHERE note_uid = ? AND recipient_identity_uid IN (?, ?, ?)");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]->uid, 301u);
    EXPECT_TRUE(shares.HasPrivilegeLevel3(40));
    EXPECT_TRUE(shares.HasMoreThanOneShare(40));
    EXPECT_FALSE(shares.HasMoreThanOneShare(0));
}

TEST_F(BulkReadersTest, SortsOrderBySqlAndDropUidsWithoutRows)
{
    Exec("INSERT INTO note_attr (uid, sync_required, partial_sync) VALUES (1, 1, 0), (2, 0, 1), (3, NULL, NULL), "
         "(4, 1, 1)");
    std::vector<UINT> notes{4, 1, 2, 3, 77};
    ASSERT_TRUE(m_base.SortNotes(notes, 31, false));
    EXPECT_EQ(notes, (std::vector<UINT>{3, 2, 1, 4}));
    std::vector<UINT> one{77};
    EXPECT_TRUE(m_base.SortNotes(one, 99, false));
    std::vector<UINT> none{77, 78};
    EXPECT_FALSE(m_base.SortNotes(none, 1, false));
    EXPECT_EQ(none, (std::vector<UINT>{77, 78}));
    EXPECT_FALSE(m_base.SortMaterials(none, 3, false));

    Exec("INSERT INTO thread_attr (uid) VALUES (10), (11), (12)");
    Exec("INSERT INTO message_attr (uid, thread_uid, sent_date) VALUES (20, 10, 5.0), (21, 11, 9.0), (22, 10, 7.0)");
    std::vector<UINT> threads{10, 11, 12};
    ASSERT_TRUE(m_base.SortThreads(threads, 8, true));
    EXPECT_EQ(threads, (std::vector<UINT>{11, 10}));

    // Kind 8: the update date, the creation date for a note never updated.
    Exec("UPDATE note_attr SET date_created = 5.0, date_updated = NULL WHERE uid = 1");
    Exec("UPDATE note_attr SET date_created = 1.0, date_updated = 9.0 WHERE uid = 2");
    Exec("UPDATE note_attr SET date_created = 7.0, date_updated = NULL WHERE uid = 3");
    std::vector<UINT> byEdit{1, 2, 3};
    ASSERT_TRUE(m_base.SortNotes(byEdit, 8, false));
    EXPECT_EQ(byEdit, (std::vector<UINT>{1, 3, 2}));

    const std::pair<UINT, UINT> todo[] = {{0x300, 3}, {0x100, 2}, {0x200, 1}, {0, 0}};
    for (const auto& [flags, state] : todo)
        EXPECT_EQ(CQBBase::TodoStateFromFlags(flags), state) << flags;
}

TEST_F(BulkReadersTest, PurgeCandidatesSkipProtectedClassesAndPdfsAtTheLimit)
{
    Exec("INSERT INTO notebook_attr (uid, full_sync) VALUES (50, 1)");
    Exec("INSERT INTO note_attr (uid, notebook_uid) VALUES (60, 50), (61, NULL)");
    Exec("INSERT INTO resource_attr (uid, note, mime, mime_flag, size) VALUES "
         "(70, 60, 'image/png', NULL, 10), (71, 60, 'image/png', 16, 10), (72, 60, 'audio/wav', 17, 10), "
         "(73, 60, 'x/ink', 64, 10), (74, 60, 'application/pdf', 1, 1000), (75, 60, 'application/pdf', 1, 999), "
         "(76, 61, 'image/png', NULL, 10)");
    CResourceSelector selector(&m_base);
    CResourceSelector::Candidates candidates;
    ASSERT_TRUE(selector.GetPurgeResources({60, 61}, candidates, 1000));
    std::vector<UINT> uids;
    for (const auto& candidate : candidates)
        uids.push_back(candidate->resource_uid);
    EXPECT_EQ(uids, (std::vector<UINT>{70, 75}));
    EXPECT_TRUE(candidates[0]->full_sync);
    EXPECT_EQ(candidates[0]->notebook_uid, 50u);

    CNoteUidSelector notes(&m_base);
    std::vector<UINT> trash;
    EXPECT_FALSE(notes.GetBusinessTrashNotes(trash));
    EXPECT_FALSE(notes.HasNoteWithSyncErrorInfo());

    // Every attached note is a deleted personal note: true, nothing appended.
    Exec("UPDATE note_attr SET is_deleted = 1 WHERE uid = 60");
    Exec("INSERT INTO attachment_attr (uid, type, item_uid) VALUES (85, 1, 60)");
    std::vector<UINT> shared;
    EXPECT_TRUE(notes.GetChatSharedNotes(shared, true));
    EXPECT_TRUE(shared.empty());
}

TEST_F(BulkReadersTest, NoteUsageKeepsTheLastUse)
{
    CNoteUsage usage(&m_base);
    ASSERT_TRUE(usage.Open());
    double oldest = -1;
    EXPECT_FALSE(usage.GetOldestNoteDate(oldest));
    EXPECT_EQ(oldest, -1);
    ASSERT_TRUE(usage.Update({{1, 10.0}, {2, 20.0}, {3, 30.0}}));
    ASSERT_TRUE(usage.Update({{1, 25.0}}));
    std::vector<UINT> newer;
    ASSERT_TRUE(usage.GetNotesNewerThan(20.0, newer));
    EXPECT_EQ(newer, (std::vector<UINT>{1, 3}));
    ASSERT_TRUE(usage.GetOldestNoteDate(oldest));
    EXPECT_EQ(oldest, 20.0);
    CUidVector gone;
    gone.InsertAll({2, 3});
    ASSERT_TRUE(usage.DeleteNotes(gone));
    newer.clear();
    ASSERT_TRUE(usage.GetNotesNewerThan(0, newer));
    EXPECT_EQ(newer, std::vector<UINT>{1});

    // A table of another schema is made again, empty.
    Exec("DROP TABLE note_usage");
    Exec("CREATE TABLE note_usage (uid INTEGER PRIMARY KEY, date INTEGER)");
    Exec("INSERT INTO note_usage VALUES (5, 5)");
    ASSERT_TRUE(usage.Open());
    EXPECT_FALSE(usage.GetOldestNoteDate(oldest));
}

TEST_F(BulkReadersTest, WorkspaceStatsWithoutMembers)
{
    Exec("INSERT INTO notebook_attr (uid, workspace_uid) VALUES (80, 9), (81, 9)");
    Exec("INSERT INTO notebook_attr (uid, workspace_uid, is_workspace_backing) VALUES (82, 9, 1)");
    Exec("INSERT INTO note_attr (uid, notebook_uid, date_created, date_updated, last_editor_id, last_edited_by) "
         "VALUES (90, 80, 1.0, 3.0, 5, 'Ann'), (91, 80, 2.0, NULL, 6, 'Bob')");
    Exec("INSERT INTO sharednotebook_attr (uid, notebook_uid, recipient_user_id) VALUES (95, 80, NULL)");
    CWorkspaceStatsLoader loader(&m_base);
    ItemStatsMap stats;
    EXPECT_FALSE(loader.LoadWorkspaceStats(0, stats));
    EXPECT_TRUE(stats.empty());
    ASSERT_TRUE(loader.LoadNotebookStats(9, stats));
    EXPECT_EQ(stats.count(82), 0u);
    ASSERT_EQ(stats.count(80), 1u);
    EXPECT_EQ(stats[80].date_edited, 3.0);
    EXPECT_FALSE(stats[80].shared);  // no members: nothing is compared
    ASSERT_TRUE(loader.LoadNoteStats(9, stats));
    EXPECT_EQ(stats[91].date_edited, 2.0);
    EXPECT_EQ(Utf8(stats[91].edited_by), "Bob");
    EXPECT_FALSE(loader.HasUserNoteInWorkspace(9, 0));
    EXPECT_TRUE(loader.HasUserNoteInWorkspace(9, 6));
}

TEST_F(BulkReadersTest, SpacesPartialAndFull)
{
    Exec("INSERT INTO workspace_attr (uid, name, type, is_user_member, item_color) VALUES (3, 'ws', 2, 1, NULL), "
         "(4, 'other', 1, 0, 5)");
    CWorkspaceLoader spaces(&m_base);
    CWorkspaceLoader::WorkspaceInfo partial;
    ASSERT_TRUE(spaces.Load(3, partial, 0));
    EXPECT_EQ(partial.type, 0u);
    CWorkspaceLoader::WorkspaceInfo full;
    ASSERT_TRUE(spaces.Load(3, full, kSpaceLoadFull));
    EXPECT_EQ(full.type, 2u);
    EXPECT_EQ(full.item_color, -1);
    CWorkspaceLoader::Vector members;
    ASSERT_TRUE(spaces.LoadAll(members, 0));
    EXPECT_EQ(members.size(), 1u);
    CWorkspaceLoader::Map all;
    ASSERT_TRUE(spaces.LoadAll(all, kSpaceLoadNonMember));
    EXPECT_EQ(all.size(), 2u);
    CWorkspaceLoader::Vector none;
    EXPECT_FALSE(spaces.LoadByUids(CUidVector(), none, 0));
}

}  // namespace
