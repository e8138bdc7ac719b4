#include "qbclient/store/readers/GroupspaceLoaders.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class GroupspaceLoadersTest : public CReaderTest {
protected:
    void SetUp() override
    {
        CReaderTest::SetUp();
        SetBaseUInt(AttrDict::SYNC_USERID, 99);
        Exec("INSERT INTO groupspacemembership_attr (uid, groupspace_uid, recipient_id, service_created, privilege) "
             "VALUES (31, 5, 99, 2.0, 2), (32, 5, 42, 1.0, 3), (33, 5, 43, 3.0, 1), (0, 5, 99, 4.0, 1), "
             "(34, 6, 99, 1.0, 3), (35, 6, 99, 2.0, 3)");
        Exec("INSERT INTO user_attr (uid, id, full_name) VALUES (21, 42, 'Bob B'), (23, 43, NULL)");
        Exec("INSERT INTO identity_attr (uid, user_id, contact_name, contact_photo_url) VALUES (11, 43, 'Cy', "
             "'https://photos/cy')");
    }

    CGroupspaceMembershipLoader m_memberships{&m_base};
};

TEST_F(GroupspaceLoadersTest, MembershipsSkipUidZeroAndMyMembershipNeedsExactlyOneRow)
{
    CGroupspaceMembershipLoader::MembershipVector memberships;
    EXPECT_TRUE(m_memberships.LoadMemberships(5, memberships, 0));
    EXPECT_EQ(LastSql("groupspacemembership_attr"),
              "SELECT * FROM groupspacemembership_attr WHERE groupspace_uid = ? ");
    EXPECT_EQ(memberships.size(), 3u);
    CGroupspaceMembershipLoader::MembershipVector none;
    EXPECT_FALSE(m_memberships.LoadMemberships(7, none, 0));

    CGroupspaceMembershipLoader::GroupspaceMembershipInfo mine;
    ASSERT_TRUE(m_memberships.LoadMyMembership(5, mine, 0));  // the uid-0 row does not count
    EXPECT_EQ(LastSql("recipient_id"),
              "SELECT * FROM groupspacemembership_attr WHERE groupspace_uid = ? AND recipient_id =  ? ");
    EXPECT_EQ(mine.uid, 31u);
    EXPECT_EQ(mine.GetPrivilegeLevel(), 3);

    CGroupspaceMembershipLoader::GroupspaceMembershipInfo untouched;
    untouched.privilege = 9;
    EXPECT_FALSE(m_memberships.LoadMyMembership(6, untouched, 0));  // two rows of the account
    EXPECT_EQ(untouched.privilege, 9);
    EXPECT_EQ(untouched.uid, 0u);
}

TEST(GroupspacePrivilegeTest, LevelsOfPrivileges)
{
    const std::pair<int, int> cases[] = {{2, 3}, {3, 1}, {0, 5}, {1, 5}, {4, 5}};
    for (const auto& [privilege, level] : cases) {
        CGroupspaceMembershipLoader::GroupspaceMembershipInfo membership;
        membership.privilege = privilege;
        EXPECT_EQ(membership.GetPrivilegeLevel(), level) << privilege;
    }
}

TEST_F(GroupspaceLoadersTest, MemberContactsCarryTheNamesTheAccountKnows)
{
    std::vector<CGroupspaceMembershipLoader::MemberContactInfo> members;
    EXPECT_FALSE(m_memberships.LoadMemberContacts(0, members, 0));
    EXPECT_FALSE(m_memberships.LoadMemberContacts(5, members, 9));
    EXPECT_TRUE(Sql("groupspacemembership_attr").empty());

    ASSERT_TRUE(m_memberships.LoadMemberContacts(5, members, CGroupspaceMembershipLoader::ORDER_BY_SERVICE_CREATED));
    const std::string sql = LastSql("LEFT JOIN");
    EXPECT_NE(sql.find("( \tSELECT X.uid"), std::string::npos);
    EXPECT_NE(sql.find("user_id ,contact_type"), std::string::npos);
    const std::string tail = "WHERE A.groupspace_uid = ? ORDER BY A.service_created";
    ASSERT_GT(sql.size(), tail.size());
    EXPECT_EQ(sql.substr(sql.size() - tail.size()), tail);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].userUid, 21u);  // service_created 1.0
    EXPECT_EQ(Utf8(members[0].contactName), "Bob B");
    EXPECT_EQ(members[1].userUid, 0u);   // the account has no user row here
    EXPECT_TRUE(members[1].contactName.IsEmpty());
    EXPECT_EQ(Utf8(members[2].contactName), "Cy");  // the identity's name
    EXPECT_EQ(Utf8(members[2].photoUrl), "https://photos/cy");
}

TEST_F(GroupspaceLoadersTest, NotebookAndNoteLinksOfAGroupspace)
{
    Exec("INSERT INTO notebookgroupspacenotebook_attr VALUES (41, 5, 700, zeroblob(15), 1, 8, 9, 1)");
    Exec("INSERT INTO notegroupspacenote_attr VALUES (51, 5, 700, zeroblob(16), 900, x'00112233445566778899AABBCCDDEEFF', "
         "1, 0, 9, 2.5, 1, 3), (0, 5, 700, NULL, 901, NULL, 1, 0, 9, 2.5, 1, 3), (52, 5, 700, NULL, 902, zeroblob(17), "
         "0, 1, 0, 0, 0, 0)");
    CNotebookGroupspaceNotebookLoader notebooks(&m_base);
    CNotebookGroupspaceNotebookLoader::NotebookGroupspaceNotebookInfo notebook;
    ASSERT_TRUE(notebooks.LoadByNotebook(700, notebook));
    EXPECT_EQ(notebook.uid, 41u);
    EXPECT_EQ(notebook.notebookGuid, GUID{});  // 15 bytes are no GUID
    EXPECT_EQ(notebook.createUserId, 8u);
    EXPECT_EQ(notebook.updateUserId, 9u);
    EXPECT_FALSE(notebooks.LoadByNotebook(701, notebook));
    EXPECT_EQ(notebook.uid, 701u);
    EXPECT_EQ(notebook.groupspaceUid, 0u);

    CNoteGroupspaceNoteLoader notes(&m_base);
    CNoteGroupspaceNoteLoader::NoteVector rows;
    EXPECT_TRUE(notes.LoadByNotebook(700, rows));
    EXPECT_EQ(LastSql("notegroupspacenote_attr"), "SELECT * FROM notegroupspacenote_attr WHERE notebook_uid = ? ");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->noteGuid, GUID{});  // 17 bytes are no GUID either

    CNoteGroupspaceNoteLoader::NoteGroupspaceNoteInfo note;
    ASSERT_TRUE(notes.LoadByNoteGuid(rows[0]->noteGuid, note));
    EXPECT_EQ(note.noteUid, 900u);
    EXPECT_DOUBLE_EQ(note.updateTimestamp, 2.5);
    EXPECT_EQ(note.externalUserCount, 3);
    EXPECT_FALSE(notes.LoadByNote(999, note));
    EXPECT_EQ(note.uid, 999u);
}

}  // namespace
