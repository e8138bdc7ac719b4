#include "qbclient/store/readers/MessageLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

// Thread 300 (service id 30) has three messages: one tagged, one from the
// account (99) and one from 42 with an id above 2^32. Thread 301 (31) holds
// only a tagged message.
class MessageLoaderTest : public CReaderTest {
protected:
    void SetUp() override
    {
        CReaderTest::SetUp();
        SetBaseUInt(AttrDict::SYNC_USERID, 99);
        Exec("INSERT INTO thread_attr (uid, id, name, last_read_message_id) VALUES (300, 30, 'Plans', NULL), "
             "(301, 31, 'Tagged', NULL)");
        Exec("INSERT INTO message_attr (uid, thread_uid, id, thread_id, sender_id, date_created, sent_date, body, "
             "special_tag) VALUES (401, 300, 10, 30, 42, 1.0, 1.0, 'hello', NULL), (402, 300, 11, 30, 99, 2.0, 2.0, "
             "'mine', 0), (403, 300, 5000000000, 30, 42, 3.0, 3.0, 'newest', NULL), (404, 300, 12, 30, 42, 4.0, 4.0, "
             "'tagged', 1), (405, 301, 13, 31, 43, 5.0, 5.0, 'only tagged', 1)");
    }

    CMessageLoader m_loader{&m_base};
};

TEST_F(MessageLoaderTest, TheNewestMessageKeepsItsWholeId)
{
    CMessageLoader::LastMessage message;
    ASSERT_TRUE(m_loader.LoadLastMessage(300, 1, message));
    EXPECT_EQ(LastSql("message_attr"),
              "SELECT id, sender_id, body, date_created FROM message_attr WHERE thread_uid = ? and (special_tag != ? "
              "or special_tag is NULL) ORDER BY date_created DESC LIMIT 1");
    EXPECT_EQ(message.id, 5000000000LL);
    EXPECT_EQ(Utf8(message.body), "newest");
    EXPECT_EQ(Utf8(m_loader.GetLastMessageBody(300)), "newest");
}

TEST_F(MessageLoaderTest, TaggedMessagesAreLeftOutOfSnippetsAndCounts)
{
    CMessageLoader::LastMessage message;
    EXPECT_FALSE(m_loader.LoadLastMessage(301, 1, message));
    EXPECT_TRUE(m_loader.GetLastMessageBody(301).IsEmpty());
    EXPECT_EQ(m_loader.CountThreadMessagesWithoutTag(301), 0u);
    EXPECT_EQ(m_loader.CountThreadMessages(301), 1u);
    EXPECT_EQ(LastSql("COUNT"), "SELECT COUNT(DISTINCT uid) from message_attr WHERE thread_uid = ? ");
    EXPECT_EQ(m_loader.CountThreadMessagesWithoutTag(300), 3u);
}

TEST_F(MessageLoaderTest, UnreadStateOfThreads)
{
    // No last-read id: every message from someone else counts.
    EXPECT_TRUE(m_loader.HasUnreadMessages(300, 1));
    EXPECT_FALSE(m_loader.HasUnreadMessages(301, 1));
    EXPECT_EQ(m_loader.CountUnreadThreads(1), 1u);
    EXPECT_EQ(LastSql("TA.id"),
              "SELECT COUNT(DISTINCT TA.id) FROM thread_attr TA, message_attr MA  WHERE TA.id = MA.thread_id  AND "
              "MA.sender_id != ?  AND (TA.max_deleted_message_id IS NULL OR MA.id > TA.max_deleted_message_id)  AND "
              "(TA.last_read_message_id IS NULL OR MA.id > TA.last_read_message_id)  AND (MA.special_tag != ? or "
              "MA.special_tag is NULL)");
    Exec("UPDATE thread_attr SET last_read_message_id = 5000000000 WHERE uid = 300");
    EXPECT_EQ(m_loader.CountUnreadThreads(1), 0u);
}

TEST_F(MessageLoaderTest, SendersThreadsAndLatestMessages)
{
    std::vector<int> senders;
    EXPECT_TRUE(m_loader.LoadRecentSenders(300, senders, 3, true));
    EXPECT_EQ(LastSql("sender_id FROM"),
              "SELECT sender_id FROM message_attr WHERE thread_uid = ? AND sender_id != ? GROUP BY sender_id ORDER BY "
              "MAX(sent_date) DESC LIMIT ?");
    EXPECT_EQ(senders, std::vector<int>{42});
    senders.clear();
    EXPECT_TRUE(m_loader.LoadRecentSenders(300, senders, 0, false));
    EXPECT_EQ(senders, (std::vector<int>{42, 99}));

    std::vector<UINT> threads{7};
    EXPECT_FALSE(m_loader.FindThreadsByName(u"nothing", threads));
    EXPECT_TRUE(threads.empty());
    EXPECT_TRUE(m_loader.FindThreadsByName(u"plans", threads));
    EXPECT_EQ(threads, std::vector<UINT>{300});
    EXPECT_TRUE(m_loader.LoadThreadUids(threads));
    EXPECT_EQ(threads, (std::vector<UINT>{300, 300, 301}));

    std::vector<UINT> recent;
    EXPECT_TRUE(m_loader.LoadRecentThreadUids(recent, 1));
    EXPECT_EQ(LastSql("DISTINCT thread_uid"),
              "SELECT DISTINCT thread_uid FROM message_attr WHERE thread_id IS NOT NULL ORDER BY date_created DESC "
              "LIMIT ?");
    EXPECT_EQ(recent, std::vector<UINT>{301});

    UINT latest = 0;
    EXPECT_TRUE(m_loader.GetLatestMessageUid(latest));
    EXPECT_EQ(latest, 405u);
    Exec("DELETE FROM message_attr");
    latest = 77;
    EXPECT_FALSE(m_loader.GetLatestMessageUid(latest));
    EXPECT_EQ(latest, 77u);
}

TEST_F(MessageLoaderTest, AttachmentsAndThreadChanges)
{
    Exec("INSERT INTO attachment_attr (uid, message_uid, item_guid) VALUES (601, 401, 'g1'), (602, 403, 'g1'), "
         "(603, 404, 'g2')");
    std::vector<UINT> attachments;
    EXPECT_TRUE(m_loader.LoadThreadAttachmentUids(300, 1, attachments));
    EXPECT_EQ(attachments, (std::vector<UINT>{601, 602}));
    EXPECT_EQ(m_loader.CountThreadAttachments(300, 1), 1u);

    CMessageLoader::ThreadChange change;
    EXPECT_FALSE(m_loader.LoadLastThreadChange(300, change));
    Exec("INSERT INTO user_attr (uid, id, full_name) VALUES (21, 42, 'Bob B')");
    Exec("INSERT INTO threadchange_attr (uid, thread_uid, id, user_id, event_id, type, change_date) VALUES "
         "(701, 300, 6000000000, 42, 2, 3, 9.5), (702, 300, 8, 42, 1, 4, 8.5), (703, 300, 9, 77, 5, 4, 7.5)");
    ASSERT_TRUE(m_loader.LoadLastThreadChange(300, change));
    EXPECT_EQ(change.uid, 701u);  // 703 has no user row
    EXPECT_EQ(change.id, 6000000000LL);
    EXPECT_EQ(Utf8(change.userFullName), "Bob B");
}

}  // namespace
