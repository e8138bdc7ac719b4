// Sharing notes and notebooks with chat recipients against the stand-in
// service and a real database: the templates the service receives, the
// log lines, GUIDs that name nothing, and what a refusal changes locally.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"
#include "qbclient/sync/single/tests/SingleNoteFixture.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/messaging/ChatSharing.h"

namespace {

using namespace accountsynctest;
using namespace quillbox::orbis;

constexpr const char* kNotebookGuid = "5ba7ed00-0000-4000-8000-000000000001";
constexpr const char* kNoteGuid = "5ba7ed00-0000-4000-8000-000000000002";

std::vector<Contact> Contacts(std::initializer_list<const char*> names)
{
    std::vector<Contact> contacts;
    for (const char* name : names) {
        Contact contact;
        contact.__set_name(name);
        contact.__set_id(std::string(name) + "@example.com");
        contacts.push_back(contact);
    }
    return contacts;
}

class ChatSharingTest : public CAccountSyncTest {
protected:
    UINT LocalNotebook()
    {
        const GUID guid = ParseGuid(std::string(kNotebookGuid));
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Travel", &guid); });
    }
    UINT LocalNote(UINT listKind)
    {
        const GUID guid = ParseGuid(std::string(kNoteGuid));
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"Plans", &guid, listKind); });
    }
    qbsync::ShareContext Context() { return qbsync::ShareContext{&m_base, nullptr, 0}; }
    SharedNoteTemplate NoteTemplate(std::initializer_list<const char*> names)
    {
        SharedNoteTemplate shareTemplate;
        shareTemplate.__set_noteGuid(kNoteGuid);
        shareTemplate.__set_recipientContacts(Contacts(names));
        shareTemplate.__set_privilege(1);
        return shareTemplate;
    }
};

TEST_F(ChatSharingTest, ANotebookIsSharedWithContactsOrAThread)
{
    LocalNotebook();
    NotebookShareTemplate shareTemplate;
    shareTemplate.__set_notebookGuid(kNotebookGuid);
    shareTemplate.__set_recipientContacts(Contacts({"bob", "carol"}));
    auto context = Context();
    ASSERT_TRUE(qbsync::ShareNotebookWithRecipients(context, shareTemplate));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Sharing notebook \"Travel\" with 2 recipients"));
    EXPECT_TRUE(syncLog.AnyLineContains("* updateSequenceNum="));

    NotebookShareTemplate toThread;
    toThread.__set_notebookGuid(kNotebookGuid);
    toThread.__set_recipientThreadId(77);
    ASSERT_TRUE(qbsync::ShareNotebookWithRecipients(context, toThread));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Sharing notebook with all recipients in a thread with id=77"));
    const auto shares = service.NotebookShares();
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].recipientContacts.size(), 2u);
    EXPECT_EQ(shares[1].recipientThreadId, 77);
    EXPECT_EQ(context.status, 0);
}

TEST_F(ChatSharingTest, AGuidThatNamesNothingFailsBeforeAnyCall)
{
    NotebookShareTemplate notebook;
    notebook.__set_notebookGuid("5ba7ed00-0000-4000-8000-0000000000ff");
    auto context = Context();
    EXPECT_FALSE(qbsync::ShareNotebookWithRecipients(context, notebook));
    EXPECT_FALSE(qbsync::ShareNoteWithRecipients(context, NoteTemplate({"bob"})));
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(ChatSharingTest, ANoteSharedWithThreeRecipientsLogsEachIdentity)
{
    LocalNote(0);
    auto context = Context();
    ASSERT_TRUE(qbsync::ShareNoteWithRecipients(context, NoteTemplate({"bob", "carol", "dave"})));
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Sharing note \"Plans\" with 3 recipients"));
    for (const char* line : {"* \"bob\", identityId=1", "* \"carol\", identityId=2", "* \"dave\", identityId=3"})
        EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, line)) << line;
    ASSERT_EQ(service.NoteShares().size(), 1u);
    EXPECT_EQ(service.NoteShares()[0].privilege, 1);
}

TEST_F(ChatSharingTest, ANoteSharedWithTheUserNeedsItsShard)
{
    LocalNote(4);  // in SHARED_NOTES, without SHAREDNOTE_SHARDID
    auto context = Context();
    EXPECT_FALSE(qbsync::ShareNoteWithRecipients(context, NoteTemplate({"bob"})));
    EXPECT_TRUE(service.NoteShares().empty());
}

TEST_F(ChatSharingTest, RefusalsChangeTheLocalNoteOnlyWhereTheyShould)
{
    auto denied = [] {
        OrbisUserException failure;
        failure.errorCode = 3;
        failure.__set_parameter("authenticationToken");
        throw failure;
    };
    const UINT own = LocalNote(0);
    service.InjectException("createOrUpdateSharedNotes", denied);
    auto context = Context();
    EXPECT_FALSE(qbsync::ShareNoteWithRecipients(context, NoteTemplate({"bob"})));
    EXPECT_NE(context.status, 0);
    EXPECT_EQ(m_base.GetFlags(own, Aid(AttrDict::NOTE_RESTRICTIONS)) & 0x20, 0u);  // in ACTIVE_NOTES: unchanged

    // The same note, now in the trash (outside ACTIVE_NOTES).
    ASSERT_TRUE(m_base.SetText(own, Aid(AttrDict::SHAREDNOTE_SHARDID), u"s1"));
    Change(own, [&](CTran& t, CItem& note) {
        ASSERT_TRUE(t.RemoveLink(&note, Aid(AttrDict::ACTIVE_NOTES), 0xA0));
        ASSERT_TRUE(t.AddLink(&note, Aid(AttrDict::SHARED_NOTES), 0xA0, Aid(AttrDict::SHARED_NOTES)));
    });
    service.InjectException("createOrUpdateSharedNotes", denied);
    EXPECT_FALSE(qbsync::ShareNoteWithRecipients(context, NoteTemplate({"bob"})));
    EXPECT_EQ(m_base.GetFlags(own, Aid(AttrDict::NOTE_RESTRICTIONS)) & 0x20, 0x20u);

    service.InjectException("createOrUpdateSharedNotes", [] {
        OrbisNotFoundException missing;
        missing.__set_identifier("Note.guid");
        throw missing;
    });
    EXPECT_FALSE(qbsync::ShareNoteWithRecipients(context, NoteTemplate({"bob"})));
    EXPECT_EQ(UidOf(kNoteGuid), 0u);
    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, "Note \"Plans\" was deleted. Deleting local copy."));
}

// After a share the note is synced once per recipient the service
// returned, so that they find it as it is here.
class ChatSharingNoteSyncTest : public singlenotetest::CSingleNoteTest {};

TEST_F(ChatSharingNoteSyncTest, TheNoteIsSyncedAfterAShare)
{
    const UINT inbox = Notebook(u"Inbox");
    const UINT note = Note(inbox, u"Plans", "base");
    ASSERT_TRUE(SyncOne(note));
    Change(note, [&](CTran&, CItem& item) {
        ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, singlenotetest::Qbml("edited here").c_str()));
    });
    syncLog.Clear();

    SharedNoteTemplate shareTemplate;
    shareTemplate.__set_noteGuid(GuidOf(note));
    shareTemplate.__set_recipientContacts(Contacts({"bob", "carol"}));
    shareTemplate.__set_privilege(1);
    qbsync::ShareContext context{&m_base, nullptr, 0};
    ASSERT_TRUE(qbsync::ShareNoteWithRecipients(context, shareTemplate));

    EXPECT_NE(service.NotesOf(kUserId).at(0).content.find("edited here"), std::string::npos);
    EXPECT_EQ(CallCount("updateNote"), 1u) << "the second sync finds nothing left to send";
    EXPECT_FALSE(m_base.IsNoteModified(note));
    size_t syncs = 0;
    for (const std::string& line : syncLog.Lines(qbsync::SYNC_LOG_DEBUG))
        syncs += line.rfind("CSyncNote::ctor:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(syncs, 2u);
    for (const char* line : {"* \"bob\", identityId=1", "* \"carol\", identityId=2"})
        EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO, line)) << line;
}

}  // namespace
