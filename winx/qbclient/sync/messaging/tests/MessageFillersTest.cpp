// The local message as the service's Message on a real database (fields
// preset by the caller win, blanks trimmed, attachment types) and the JSON
// of the recipients' permissions.

#include "qbclient/sync/messaging/MessageAttachmentRecipientsPermissions.h"
#include "qbclient/sync/messaging/MessageFillers.h"
#include "qbclient/sync/messaging/MessagingWriters.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace quillbox::orbis;
using qbsync::CMessageAttachmentRecipientsPermissions;

class MessageFillersTest : public attrtest::CAttrTablesTest {
protected:
    // A stored message of thread 100; its uid.
    UINT StoredMessage(const std::string& body, std::vector<int32_t> attachmentTypes = {})
    {
        UserThread thread;
        thread.thread.id = 100;
        thread.thread.__set_field4(1);
        qbsync::CSyncThreadWriterTask threads(&m_base, nullptr, {thread});
        EXPECT_TRUE(threads.Execute());
        Message message;
        message.__set_id(1);
        message.__set_messageThreadId(100);
        message.__set_senderId(9);
        message.__set_sentAt(1767225600000);
        message.__set_body(body);
        for (int32_t type : attachmentTypes) {
            MessageAttachment attachment;
            attachment.__set_guid("0b1e7c2a-0000-4000-8000-000000000001");
            attachment.__set_type(type);
            attachment.__set_title("Plans");
            attachment.__set_userId(42);
            message.attachments.push_back(attachment);
        }
        qbsync::CSyncMessageWriterTask messages(&m_base, nullptr, {message});
        EXPECT_TRUE(messages.Execute());
        return static_cast<UINT>(std::stoul(Rows("SELECT uid FROM message_attr")));
    }
};

TEST_F(MessageFillersTest, TheLocalMessageFillsOnlyWhatIsUnset)
{
    const UINT uid = StoredMessage("  hi  ", {7, 2});
    Message sent;
    ASSERT_TRUE(qbsync::FillMessageFromLocal(m_base, uid, sent));
    EXPECT_EQ(sent.body, "hi");
    EXPECT_EQ(sent.id, 1);
    EXPECT_EQ(sent.messageThreadId, 100);
    EXPECT_EQ(sent.senderId, 9);
    EXPECT_EQ(sent.sentAt, 1767225600000);
    EXPECT_FALSE(sent.__isset.reshareMessage);
    ASSERT_EQ(sent.attachments.size(), 2u);
    EXPECT_EQ(sent.attachments[0].type, 1);  // any type but a notebook's is a note
    EXPECT_EQ(sent.attachments[1].type, 2);
    EXPECT_EQ(sent.attachments[0].guid, "0b1e7c2a-0000-4000-8000-000000000001");
    EXPECT_EQ(sent.attachments[0].title, "Plans");
    EXPECT_EQ(sent.attachments[0].userId, 42);
    EXPECT_FALSE(sent.attachments[0].__isset.snippet);

    Message preset;
    preset.__set_body("kept");
    ASSERT_TRUE(qbsync::FillMessageFromLocal(m_base, uid, preset));
    EXPECT_EQ(preset.body, "kept");
    EXPECT_FALSE(qbsync::FillMessageFromLocal(m_base, 999999, preset));
}

TEST_F(MessageFillersTest, OnlyBlanksAreTrimmed)
{
    Message sent;
    ASSERT_TRUE(qbsync::FillMessageFromLocal(m_base, StoredMessage("\thi\n "), sent));
    EXPECT_EQ(sent.body, "\thi\n");
}

TEST(MessageAttachmentRecipientsPermissionsTest, JsonRoundTripAndRefusals)
{
    CMessageAttachmentRecipientsPermissions permissions;
    CString text;
    permissions.ToJson(text);
    EXPECT_EQ(text.ToUtf8(), "{\"RPS\":[]}");
    permissions.Set(7, 2);
    permissions.Set(3, 1);
    permissions.ToJson(text);
    EXPECT_EQ(text.ToUtf8(), "{\"RPS\":[{\"p\":1,\"userId\":3},{\"p\":2,\"userId\":7}]}");

    CMessageAttachmentRecipientsPermissions read;
    ASSERT_TRUE(read.FromJson(text));
    EXPECT_EQ(read.GetAll(), permissions.GetAll());
    EXPECT_FALSE(read.FromJson(u"not json"));
    EXPECT_EQ(read.GetAll().size(), 2u);  // left as it was
    ASSERT_TRUE(read.FromJson(u"{\"RPS\":[{\"userId\":5,\"p\":1},{\"userId\":5,\"p\":2},3,{\"p\":\"x\"}]}"));
    int32_t permission = -1;
    ASSERT_TRUE(read.Get(5, permission));
    EXPECT_EQ(permission, 2);
    ASSERT_TRUE(read.Get(0, permission));  // no user id, no number: both 0
    EXPECT_EQ(permission, 0);
    ASSERT_TRUE(read.FromJson(u"{}"));
    EXPECT_TRUE(read.GetAll().empty());
}

}  // namespace
