// The messaging writer tasks on a real database file: fixture threads,
// messages, thread changes and identities as the sqlite3 tool reads them
// from the typed tables, identity stubs completed by the identity writer,
// attachments reused, and the expunge of deleted messages.

#include "qbclient/sync/messaging/MessagingWriters.h"

#include "qbclient/api/tests/StandInFixture.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace quillbox::orbis;

constexpr int64_t kSentAt = 1767225600000;  // 2026-01-01

UserThread Thread(int64_t id, const std::string& name, std::vector<int64_t> participants, int64_t maxMessage,
                  int64_t maxDeleted = 0)
{
    UserThread thread;
    thread.thread.id = id;
    thread.thread.field2 = std::move(participants);
    thread.thread.__set_field3("snippet of " + name);
    if (maxMessage)
        thread.thread.__set_field4(maxMessage);
    thread.thread.__set_field6(name);
    thread.thread.__set_field8(thread.thread.field2.size() > 2);
    if (maxDeleted)
        thread.__set_field3(maxDeleted);
    return thread;
}

Message Msg(int64_t id, int64_t thread, const std::string& body, int attachments = 0)
{
    Message message;
    message.__set_id(id);
    message.__set_messageThreadId(thread);
    message.__set_senderId(9);
    message.__set_sentAt(kSentAt);
    message.__set_body(body);
    for (int i = 0; i < attachments; ++i) {
        MessageAttachment attachment;
        attachment.__set_guid("0b1e7c2a-0000-4000-8000-00000000000" + std::to_string(i));
        attachment.__set_shardId("s2");
        attachment.__set_type(1);
        attachment.__set_title("note " + std::to_string(i));
        message.attachments.push_back(attachment);
    }
    message.__isset.attachments = attachments > 0;
    return message;
}

class MessagingWritersTest : public attrtest::CAttrTablesTest {
protected:
    template <class Task, class Records>
    bool Write(Records records)
    {
        Task task(&m_base, nullptr, std::move(records));
        return task.Execute();
    }
    std::string Sql(const std::string& sql) { return storetest::RunSqliteTool(notedbtest::DatabaseFile(), sql); }

    standin_test::CSyncLogLines log;
};

TEST_F(MessagingWritersTest, FixtureRecordsLandInTheTypedTables)
{
    ASSERT_TRUE(Write<qbsync::CSyncThreadWriterTask>(std::vector<UserThread>{
        Thread(100, "Launch", {7, 8, 9}, 1002), Thread(200, "Old", {7}, 0)}));
    ASSERT_TRUE(Write<qbsync::CSyncMessageWriterTask>(
        std::vector<Message>{Msg(1001, 100, "hello"), Msg(1005, 100, "with notes", 2), Msg(3000, 999, "lost")}));
    MessageThreadChange change;
    change.__set_id(55);
    change.__set_changeType(7);
    change.__set_field3(100);
    change.__set_field7("renamed");
    Identity changer;
    changer.__set_id(8);
    change.__set_identity(changer);
    ASSERT_TRUE(Write<qbsync::CSyncThreadChangeWriterTask>(std::vector<MessageThreadChange>{change}));
    Identity alice;
    alice.__set_id(7);
    Contact contact;
    contact.__set_name("Alice");
    alice.__set_contact(contact);
    ASSERT_TRUE(Write<qbsync::CSyncIdentityWriterTask>(std::vector<Identity>{alice}));

    // Thread 200 has neither mark: it is filed as deleted.
    EXPECT_EQ(Sql("SELECT id, name, ifnull(max_message_id, 0), ifnull(is_deleted, 0), ifnull(is_group, 0) "
                  "FROM thread_attr ORDER BY id;"),
              "100|Launch|1005|0|1\n200|Old|0|1|0\n");
    // Message 3000's thread is not stored: no thread link.
    EXPECT_EQ(Sql("SELECT id, ifnull(thread_id, 'none'), sender_id, body, ifnull(attachments_count, 0) "
                  "FROM message_attr ORDER BY id;"),
              "1001|100|9|hello|0\n1005|100|9|with notes|2\n3000|none|9|lost|0\n");
    // The stubs of 8 and 9 carry only their id; 7 was completed in place.
    EXPECT_EQ(Sql("SELECT id, contact_name FROM identity_attr ORDER BY id;"), "7|Alice\n8|\n9|\n");
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_INFO, "[ThreadSaver] Created identity stub with id=8"));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_INFO, "Synchronizing 2 message threads"));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_INFO, "Creating theard change \"change.id=55 type=UNKNOWN\""));
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_INFO, "[IdentitySaver] Updating local identity \"Alice\""));
}

TEST_F(MessagingWritersTest, ContactParticipantsGiveWayToIdentitiesThatTakeTheirUser)
{
    Identity bob;
    bob.__set_id(8);
    Contact contact;
    contact.__set_name("Bob");
    contact.__set_id("bob@example.com");
    contact.__set_type(2);
    bob.__set_contact(contact);
    ASSERT_TRUE(Write<qbsync::CSyncIdentityWriterTask>(std::vector<Identity>{bob}));
    ASSERT_TRUE(Write<qbsync::CSyncThreadWriterTask>(std::vector<UserThread>{Thread(100, "Launch", {}, 5)}));
    const UINT identity = static_cast<UINT>(std::stoul(Rows("SELECT uid FROM identity_attr")));
    const UINT thread = static_cast<UINT>(std::stoul(Rows("SELECT uid FROM thread_attr")));
    const UINT contactType = static_cast<UINT>(std::stoul(Rows("SELECT contact_type FROM identity_attr")));

    // The thread's participant so far: a contact linked to a local user.
    const UINT user = Create([&](CTran& t) { return m_base.CreateUserItem(t, u"bob"); });
    const UINT formerContact = Create([&](CTran& t) { return m_base.CreateContactItem(t, u"Bob"); },
                                      [&](CTran& t, CItem& item) {
                                          SetItemUIntAttr(&item, Aid(AttrDict::CONTACT_TYPE), contactType);
                                          SetItemTextAttr(&item, Aid(AttrDict::CONTACT_ID), u"bob@example.com");
                                          ASSERT_TRUE(m_base.SetLinksOfItemInTran(t, &item, Aid(AttrDict::CONTACT_USER),
                                                                                  0x90, {user}));
                                      });
    Change(thread, [&](CTran& t, CItem& item) {
        ASSERT_TRUE(m_base.SetLinksOfItemInTran(t, &item, Aid(AttrDict::THREAD_PARTICIPANTS), 0xD0, {formerContact}));
    });

    ASSERT_TRUE(Write<qbsync::CSyncThreadWriterTask>(std::vector<UserThread>{Thread(100, "Launch", {8}, 5)}));
    EXPECT_EQ(m_base.GetFirstLink(identity, Aid(AttrDict::CONTACT_USER), 0x90), user);
    EXPECT_EQ(m_base.GetFirstLink(thread, Aid(AttrDict::THREAD_PARTICIPANTS), 0xD0), identity);
    EXPECT_EQ(Rows("SELECT count(*) FROM contact_attr"), "0");
}

TEST_F(MessagingWritersTest, ASavedMessageReusesItsAttachmentItemsInOrder)
{
    ASSERT_TRUE(Write<qbsync::CSyncThreadWriterTask>(std::vector<UserThread>{Thread(100, "Launch", {}, 10)}));
    ASSERT_TRUE(Write<qbsync::CSyncMessageWriterTask>(std::vector<Message>{Msg(10, 100, "five", 5)}));
    const std::string before = Sql("SELECT uid FROM attachment_attr ORDER BY uid LIMIT 3;");
    Message fewer = Msg(10, 100, "three", 3);
    fewer.__isset.reshareMessage = false;
    ASSERT_TRUE(Write<qbsync::CSyncMessageWriterTask>(std::vector<Message>{fewer}));
    EXPECT_EQ(Sql("SELECT body, attachments_count FROM message_attr;"), "three|3\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM attachment_attr;"), "5\n");  // the last two stay, unlinked
    EXPECT_EQ(Sql("SELECT uid FROM attachment_attr ORDER BY uid LIMIT 3;"), before);
}

TEST_F(MessagingWritersTest, TheExpungeRemovesCoveredMessagesButNotUnsentOnes)
{
    qbsync::CSyncMessageExpungeWriterTask idle(&m_base, nullptr);
    EXPECT_TRUE(idle.Execute());  // no threads: nothing to do

    ASSERT_TRUE(Write<qbsync::CSyncThreadWriterTask>(std::vector<UserThread>{Thread(100, "Launch", {}, 30, 20)}));
    ASSERT_TRUE(Write<qbsync::CSyncMessageWriterTask>(
        std::vector<Message>{Msg(10, 100, "old"), Msg(20, 100, "edge"), Msg(30, 100, "new")}));
    // A message written here and not sent yet: no service id.
    const UINT thread = static_cast<UINT>(std::stoul(Sql("SELECT uid FROM thread_attr;")));
    Create([&](CTran& t) { return m_base.CreateMessageItem(t, u"draft"); },
           [&](CTran& t, CItem& message) {
               ASSERT_TRUE(m_base.SetLinksOfItemInTran(t, &message, Aid(AttrDict::MESSAGE_THREAD), 0x90, {thread}));
           });

    qbsync::CSyncMessageExpungeWriterTask expunge(&m_base, nullptr);
    ASSERT_TRUE(expunge.Execute());
    EXPECT_EQ(Sql("SELECT ifnull(id, 'unsent'), body FROM message_attr ORDER BY id;"), "unsent|draft\n30|new\n");
    EXPECT_TRUE(log.HasLine(qbsync::SYNC_LOG_INFO, "Expunging 2 messages"));
}

}  // namespace
