#include "qbclient/store/readers/IdentityLoader.h"
#include "qbclient/store/readers/UserLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"
#include "qbclient/store/values/UidVector.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class PeopleLoadersTest : public CReaderTest {
protected:
    void SetUp() override
    {
        CReaderTest::SetUp();
        Exec("INSERT INTO identity_attr (uid, id, contact_name, contact_id, contact_type, user_id, blocked) VALUES "
             "(11, 5000000000, 'Ann', 'Ärger@example.com', 4, 0, 1), (12, 7, 'Bob', 'bob', 1, 42, NULL), "
             "(13, 8, 'Cy', 'cy', 1, 43, 0)");
        // Person 42 has a business row and a personal row; 43 only a
        // personal one; 99 is the account itself.
        Exec("INSERT INTO user_attr (uid, id, name, email, full_name, is_business, business_status, shard_id) VALUES "
             "(21, 42, 'bob', 'bob@example.com', 'Bob B', 1, 3, 's1'), (22, 42, 'bobby', 'bob@home', NULL, 0, 0, 's2'), "
             "(23, 43, 'Cy', 'cy@example.com', NULL, 0, 0, NULL), (24, 99, 'me', 'me@example.com', NULL, 1, 3, NULL), "
             "(25, 44, 'alf', 'alf@example.com', NULL, NULL, NULL, NULL)");
        SetBaseUInt(AttrDict::SYNC_USERID, 99);
    }
    template <class Set>
    static std::vector<UINT> Uids(const Set& records)
    {
        std::vector<UINT> uids;
        for (const auto& record : records)
            uids.push_back(record->uid);
        return uids;
    }

    CIdentityLoader m_identities{&m_base};
    CUserLoader m_users{&m_base};
};

TEST_F(PeopleLoadersTest, IdentityReadersAndTheirStatements)
{
    CIdentityLoader::IdentityInfo ann;
    ASSERT_TRUE(m_identities.LoadIdentity(11, ann, 0));
    EXPECT_EQ(ann.id, 5000000000LL);
    EXPECT_EQ(Utf8(ann.contactId), "Ärger@example.com");
    EXPECT_TRUE(ann.blocked);

    CIdentityLoader::IdentitySet blocked;
    EXPECT_TRUE(m_identities.LoadBlockedIdentities(blocked, 0));
    EXPECT_EQ(LastSql("identity_attr"), "SELECT * FROM identity_attr WHERE blocked > 0");
    EXPECT_EQ(Uids(blocked), std::vector<UINT>{11});

    // The column's collation matches the UTF-8 form without regard to case.
    CIdentityLoader::IdentitySet byContact;
    EXPECT_TRUE(m_identities.LoadIdentitiesByContactId(u"ärger@EXAMPLE.com", 4, byContact, 0));
    EXPECT_EQ(LastSql("identity_attr"), "SELECT * FROM identity_attr WHERE contact_id = ? AND contact_type = ?");
    EXPECT_EQ(Uids(byContact), std::vector<UINT>{11});

    // A uid already in the set keeps its own record.
    CIdentityLoader::IdentitySet set;
    auto mine = std::make_unique<CIdentityLoader::IdentityInfo>(12);
    const CIdentityLoader::IdentityInfo* kept = mine.get();
    set.insert(std::move(mine));
    EXPECT_TRUE(m_identities.LoadIdentitiesByUserId(42, set, 0));
    EXPECT_EQ(LastSql("identity_attr"), "SELECT * FROM identity_attr WHERE user_id = ?");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->get(), kept);

    CIdentityLoader::IdentitySet zeroUser;
    EXPECT_TRUE(m_identities.LoadIdentitiesByUserId(0, zeroUser, 0));
    EXPECT_EQ(Uids(zeroUser), std::vector<UINT>{11});
    CIdentityLoader::IdentitySet byId;
    EXPECT_TRUE(m_identities.LoadIdentitiesById(5000000000LL, byId, 0));
    EXPECT_EQ(Uids(byId), std::vector<UINT>{11});

    CIdentityLoader::IdentityInfo missing;
    missing.contactName = u"stale";
    EXPECT_FALSE(m_identities.LoadIdentity(77, missing, 0));
    EXPECT_EQ(missing.uid, 77u);
    EXPECT_TRUE(missing.contactName.IsEmpty());
}

TEST_F(PeopleLoadersTest, LoadUsersKeepsTheBusinessRowOfEachPerson)
{
    CUserLoader::UserSet users;
    EXPECT_TRUE(m_users.LoadUsers(users, true, 0));
    EXPECT_EQ(LastSql("isBiz"),
              "SELECT * FROM user_attr AS t1 INNER JOIN (SELECT id, max(is_business) AS isBiz FROM user_attr WHERE id "
              "!= ? GROUP BY id) AS t2 ON t2.id = t1.id AND (t2.isBiz IS NULL OR t2.isBiz = t1.is_business)");
    EXPECT_EQ(Uids(users), (std::vector<UINT>{21, 23, 25}));
    EXPECT_TRUE((*users.begin())->isBusiness);
    EXPECT_EQ((*users.begin())->businessStatus, 0);  // not read by this query

    CUserLoader::UserSet everyone;
    EXPECT_TRUE(m_users.LoadUsers(everyone, false, 0));
    EXPECT_EQ(Uids(everyone), (std::vector<UINT>{21, 23, 24, 25}));
}

TEST_F(PeopleLoadersTest, UserReadersByIdsUidsAndEmail)
{
    CUserLoader::UserList byIds;
    EXPECT_FALSE(m_users.LoadUsersByIds({}, byIds, 0));
    EXPECT_TRUE(m_users.LoadUsersByIds({43, 99}, byIds, 0));
    EXPECT_EQ(LastSql("id IN"), "SELECT * FROM user_attr WHERE id IN (?, ?)");
    EXPECT_EQ(Uids(byIds), (std::vector<UINT>{23, 24}));

    CUidVector uids;
    ASSERT_TRUE(uids.Assign({21, 23, 25}));
    CUserLoader::UserList byName;
    EXPECT_TRUE(m_users.LoadUsersByUidsOrderedByName(uids, byName, 0));
    EXPECT_EQ(LastSql("ORDER BY"), "SELECT * FROM user_attr WHERE UIDIN(uid, ?) ORDER BY name");
    EXPECT_EQ(Uids(byName), (std::vector<UINT>{25, 21, 23}));  // alf, bob, Cy
    CUserLoader::UserList byUid;
    EXPECT_TRUE(m_users.LoadUsersByUidsOrderedByUid(uids, byUid, 0));
    EXPECT_EQ(Uids(byUid), (std::vector<UINT>{21, 23, 25}));
    CUserLoader::UserList none;
    EXPECT_FALSE(m_users.LoadUsersByUidsOrderedByUid(CUidVector(), none, 0));

    CUserLoader::UserList byEmail;
    EXPECT_TRUE(m_users.LoadUsersByEmail(u"BOB@example.com", byEmail, 0));
    EXPECT_EQ(Uids(byEmail), std::vector<UINT>{21});

    CUserLoader::UserSet business;
    EXPECT_TRUE(m_users.LoadBusinessUsers(business, true, 0));
    EXPECT_EQ(LastSql("is_business = 1"), "SELECT * FROM user_attr WHERE is_business = 1 AND id != ? GROUP BY id");
    EXPECT_EQ(Uids(business), std::vector<UINT>{21});
}

TEST_F(PeopleLoadersTest, SingleUserReadsAndTheShortForm)
{
    CUserLoader::UserInfo user(555);
    user.name = u"stale";
    EXPECT_FALSE(m_users.LoadUserByUid(555, user, 0));
    EXPECT_EQ(user.uid, 555u);
    EXPECT_TRUE(user.name.IsEmpty());
    EXPECT_FALSE(m_users.LoadUserById(1234, user, 0));
    EXPECT_EQ(user.uid, 0u);

    CUserLoader::UserInfo reused;
    reused.shardId = u"kept";
    ASSERT_TRUE(m_users.LoadUserById(42, reused, USER_LOAD_SHORT));
    EXPECT_EQ(LastSql("user_attr"), "SELECT * FROM user_attr WHERE id = ?");
    EXPECT_EQ(Utf8(reused.email), "bob@example.com");
    // Reset to uid 0 first, so the short form starts from an empty record.
    EXPECT_TRUE(reused.shardId.IsEmpty());
    CUserLoader::UserInfo full;
    ASSERT_TRUE(m_users.LoadUserByUid(21, full, 0));
    EXPECT_EQ(Utf8(full.shardId), "s1");
    EXPECT_EQ(full.businessStatus, 3);
}

}  // namespace

namespace {

TEST_F(PeopleLoadersTest, ThePhotoComesOnRequestInTheFullFormOnly)
{
    const UINT uid = Create([&](CTran& t) { return m_base.CreateUserItem(t, u"pic", nullptr); },
                            [&](CTran&, CItem& user) {
                                ASSERT_TRUE(m_base.SetItemBlobAttr(&user, Aid(AttrDict::USER_IMAGEDATA), "png!", 4));
                            });
    CUserLoader::UserInfo user;
    ASSERT_TRUE(m_users.LoadUserByUid(uid, user, USER_LOAD_PHOTO));
    EXPECT_EQ(user.photo.GetSize(), 4u);
    ASSERT_TRUE(m_users.LoadUserByUid(uid, user, USER_LOAD_PHOTO | USER_LOAD_SHORT));
    EXPECT_EQ(user.photo.GetSize(), 0u);
    ASSERT_TRUE(m_users.LoadUserByUid(uid, user, 0));
    EXPECT_EQ(user.photo.GetSize(), 0u);
}

}  // namespace
