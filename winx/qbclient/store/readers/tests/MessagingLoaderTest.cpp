// The chat and people readers over their attribute tables, and the name on
// a thread change's stored identity.

#include "qbclient/store/readers/MessagingLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/api/wire/StructBuffer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace readertest;

namespace {

class MessagingLoaderTest : public CReaderTest {
protected:
    void SetUp() override
    {
        CReaderTest::SetUp();
        Exec("INSERT INTO thread_attr (uid, id, name, message_count, has_unread, is_group) VALUES "
             "(31, 9000000000, 'Team', 4, 1, 1), (32, 2, 'Bob', 1, 0, 0)");
        Exec("INSERT INTO message_attr (uid, thread_uid, id, body, special_tag) VALUES "
             "(41, 31, 1, 'hi', NULL), (42, 31, 2, 'hidden', 1), (43, 32, 3, 'yo', 2)");
        Exec("INSERT INTO user_attr (uid, id, name, full_name) VALUES "
             "(21, 42, 'zed', NULL), (22, 43, 'bob', 'Anna Bell'), (23, 44, 'carl', NULL)");
        Exec("INSERT INTO identity_attr (uid, id, contact_id, contact_type, user_id, blocked, deactivated) VALUES "
             "(11, 1, 'bob@example.com', 4, 43, 1, 0), (12, 2, 'x', 1, 44, 1, 1), (13, 3, 'y', 1, NULL, 0, 0)");
        Exec("INSERT INTO contact_attr (uid, name, id, type) VALUES (51, 'Bob', 'bob@example.com', 4), "
             "(52, 'Other', 'bob@example.com', 1)");
    }

    // A thread change item holding `bytes` as its stored identity.
    UINT ThreadChangeWith(const CBuffer& bytes)
    {
        const UINT uid = Create([](CTran& t) { return t.CreateItem(GUID{}, 55); });
        EXPECT_TRUE(m_base.SetBlob(uid, Aid(AttrDict::THREADCHANGE_IDENTITY), bytes.GetData(), bytes.GetSize()));
        return uid;
    }

    static CBuffer Encoded(const quillbox::orbis::Identity& identity)
    {
        CBuffer bytes;
        EXPECT_TRUE(qbsync::WriteStructToBuffer(identity, bytes));
        return bytes;
    }

    CMessagingLoader m_loader{&m_base};
};

TEST_F(MessagingLoaderTest, ThreadsAndMessagesReadWholeRows)
{
    CMessagingLoader::ThreadInfo thread;
    ASSERT_TRUE(m_loader.GetThread(31, thread));
    EXPECT_EQ(thread.id, 9000000000LL);
    EXPECT_EQ(Utf8(thread.name), "Team");
    EXPECT_EQ(thread.messageCount, 4);
    EXPECT_TRUE(thread.hasUnread && thread.isGroup && !thread.isDeleted);
    EXPECT_FALSE(m_loader.GetThread(99, thread));
    EXPECT_EQ(thread.uid, 99u);
    EXPECT_TRUE(thread.name.IsEmpty());

    CMessagingLoader::ThreadSet set;
    set.insert(std::make_unique<CMessagingLoader::ThreadInfo>(32));
    set.insert(std::make_unique<CMessagingLoader::ThreadInfo>(77));
    m_loader.FillThreads(set);
    EXPECT_EQ(Utf8((*set.find(32u))->name), "Bob");
    EXPECT_TRUE((*set.find(77u))->name.IsEmpty());

    // Tag 1 is left out; NULL reads as 0 and stays. Rows that all fall to
    // the filter still count as found.
    CMessagingLoader::MessageList messages;
    EXPECT_TRUE(m_loader.GetMessages({41, 42, 43}, messages, 1));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->uid, 41u);
    EXPECT_EQ(messages[1]->specialTag, 2);
    CMessagingLoader::MessageList hidden;
    EXPECT_TRUE(m_loader.GetMessages({42}, hidden, 1));
    EXPECT_TRUE(hidden.empty());
}

TEST_F(MessagingLoaderTest, IdentitiesContactsAndUsers)
{
    std::vector<UINT> users;
    EXPECT_TRUE(m_loader.GetUsersOfIdentities({11, 12, 13}, users));
    EXPECT_EQ(users, (std::vector<UINT>{22, 23}));

    std::map<int, UINT> blocked;
    EXPECT_TRUE(m_loader.GetBlockedIdentities(blocked));
    EXPECT_EQ(blocked, (std::map<int, UINT>{{43, 11}}));

    EXPECT_EQ(m_loader.FindContactOfIdentity(11, {51, 52}), 51u);
    EXPECT_EQ(m_loader.FindContactOfIdentity(11, {52}), 0u);
    const size_t before = Sql("contact_attr").size();
    EXPECT_EQ(m_loader.FindContactOfIdentity(0, {51}), 0u);
    EXPECT_EQ(Sql("contact_attr").size(), before) << "identity 0 runs no query";

    CMessagingLoader::ContactInfo contact;
    ASSERT_TRUE(m_loader.GetContact(52, contact));
    EXPECT_EQ(contact.type, 1);
}

TEST_F(MessagingLoaderTest, SortUsersByTheKeysColumn)
{
    // Key 5: the full name, else the name ("Anna Bell", "carl", "zed").
    std::vector<UINT> uids = {21, 23, 22, 99};
    EXPECT_TRUE(m_loader.SortUsers(uids, 5, false));
    EXPECT_EQ(uids, (std::vector<UINT>{22, 23, 21})) << "a uid without a row drops out";
    EXPECT_EQ(LastSql("user_attr"),
              "SELECT uid FROM user_attr WHERE UIDIN(uid, ?) ORDER BY coalesce(full_name, name)");
    EXPECT_TRUE(m_loader.SortUsers(uids, 2, true));
    EXPECT_EQ(uids, (std::vector<UINT>{21, 23, 22}));
    EXPECT_EQ(LastSql("user_attr"), "SELECT uid FROM user_attr WHERE UIDIN(uid, ?) ORDER BY name DESC");

    const size_t before = Sql("user_attr").size();
    std::vector<UINT> one = {23};
    EXPECT_TRUE(m_loader.SortUsers(one, 9, false));
    EXPECT_EQ(Sql("user_attr").size(), before) << "one uid runs no SQL";
    EXPECT_FALSE(m_loader.SortUsers(uids, 8, false));
    std::vector<UINT> unknown = {98, 97};
    EXPECT_FALSE(m_loader.SortUsers(unknown, 1, false));
    EXPECT_EQ(unknown, (std::vector<UINT>{97, 98}));
}

TEST_F(MessagingLoaderTest, ContactTypesAndSourceNames)
{
    EXPECT_EQ(ContactTypeFromSource(u"Outlook"), 4);
    EXPECT_EQ(ContactTypeFromSource(u"Google"), 4);
    EXPECT_EQ(ContactTypeFromSource(u"google"), 0);
    EXPECT_EQ(Utf8(SourceFromContactType(4)), "Email");
    EXPECT_TRUE(SourceFromContactType(7).IsEmpty());
}

TEST_F(MessagingLoaderTest, TheNameOnAThreadChangesIdentity)
{
    quillbox::orbis::Identity identity;
    identity.__set_id(5);
    identity.__set_userId(43);
    quillbox::orbis::Contact contact;
    contact.__set_id("bob@example.com");
    identity.__set_contact(contact);
    const UINT byId = ThreadChangeWith(Encoded(identity));
    contact.__set_name("Bob Bell");
    identity.__set_contact(contact);
    const UINT byName = ThreadChangeWith(Encoded(identity));

    CString name;
    int userId = 0;
    EXPECT_TRUE(m_loader.GetThreadChangeIdentityName(byName, name, userId));
    EXPECT_EQ(Utf8(name), "Bob Bell");
    EXPECT_EQ(userId, 43);
    EXPECT_TRUE(m_loader.GetThreadChangeIdentityName(byId, name, userId));
    EXPECT_EQ(Utf8(name), "bob@example.com");

    // Torn bytes and a string that claims more bytes than are stored.
    CBuffer torn = Encoded(identity);
    torn.SetSize(torn.GetSize() - 4);
    const BYTE oversized[] = {0x0C, 0x00, 0x02, 0x0B, 0x00, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 'a'};
    CBuffer huge;
    huge.Append(oversized, sizeof oversized);
    for (const CBuffer* bad : {&torn, &huge}) {
        const UINT uid = ThreadChangeWith(*bad);
        EXPECT_FALSE(m_loader.GetThreadChangeIdentityName(uid, name, userId));
    }
    quillbox::orbis::Identity nobody;
    nobody.__set_id(6);
    EXPECT_FALSE(m_loader.GetThreadChangeIdentityName(ThreadChangeWith(Encoded(nobody)), name, userId));
}

}  // namespace
