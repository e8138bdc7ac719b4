// The note saver with a client: a note saved by its GUID alone comes with
// its body, its resource data and its shared-note records fetched from the
// stand-in service; without a client nothing is fetched.

#include "qbclient/sync/download/NoteSaver.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/tests/StandInFixture.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using qbsync::OrbisNoteSaver;
using quillbox::orbis::Note;
using quillbox::orbis::Resource;
using resourcetest::Md5Bytes;

constexpr DWORD kSyncCommit = 0x800F;
constexpr const char* kNoteGuid = "1a000000-0000-4000-8000-000000000077";
constexpr const char* kResourceGuid = "3c000000-0000-4000-8000-000000000077";
constexpr const char* kNotebookGuid = "2b000000-0000-4000-8000-000000000077";
constexpr int64_t kBobIdentity = 9001;

class NoteSaverFetchTest : public accountsynctest::CAccountSyncTest {
protected:
    // The note on the service: content, a resource with its body and a
    // share with bob.
    void PutNote()
    {
        Resource resource;
        resource.__set_guid(kResourceGuid);
        resource.__set_noteGuid(kNoteGuid);
        resource.__set_mime("image/png");
        resource.data.__set_body(m_body);
        resource.data.__set_size(static_cast<int32_t>(m_body.size()));
        resource.data.__set_bodyHash(Md5Bytes(m_body));
        resource.__isset.data = true;
        resource.__isset.attributes = true;
        quillbox::orbis::SharedNote share;
        share.__set_sharerUserID(accountsynctest::kUserId);
        quillbox::orbis::Identity bob;
        bob.__set_id(kBobIdentity);
        share.__set_recipientIdentity(bob);
        share.__set_privilege(1);
        share.__set_serviceCreated(1767225600000);
        Note note;
        note.__set_guid(kNoteGuid);
        note.__set_title("Fetched");
        note.__set_notebookGuid(kNotebookGuid);
        note.__set_created(1767225600000);
        note.__set_updated(1767225600000);
        note.__set_active(true);
        note.__set_updateSequenceNum(12);
        note.__set_contentHash(Md5Bytes(m_content));
        note.__set_contentLength(static_cast<int32_t>(m_content.size()));
        note.__set_resources({resource});
        note.__set_sharedNotes({share});
        service.AddNote(note, m_content);
    }

    // Runs `use` with a saver whose client is connected to the account.
    void WithClient(const std::function<void(OrbisNoteSaver&)>& use)
    {
        qbsync::CQBBaseNoteDatabase database(m_base);
        standin_test::CNoteStoreRun delegate([&](qbsync::CNoteStoreClient& client) {
            qbsync::CSyncConflictChecker policy(m_base);
            OrbisNoteSaver saver(m_base, &policy, 0, &client);
            use(saver);
            return true;
        });
        qbsync::CNoteStoreClient client;
        ASSERT_TRUE(client.Connect(&database, &delegate, "s1"));
    }

    size_t CallsOf(const std::string& method) const
    {
        size_t calls = 0;
        for (const auto& request : service.Requests())
            calls += static_cast<size_t>(std::count(request.methods.begin(), request.methods.end(), method));
        return calls;
    }

    const std::string m_content = "<qb-note>fetched by its GUID alone</qb-note>";
    const std::string m_body = std::string(2048, 'R');
};

TEST_F(NoteSaverFetchTest, WithoutAClientSavingByGuidFetchesNothing)
{
    PutNote();
    OrbisNoteSaver saver(m_base, nullptr);
    EXPECT_EQ(saver.SaveNoteByGuid(kNoteGuid, qbsync::kAccountNoteContext, kSyncCommit), 0u);
    EXPECT_EQ(CallsOf("getNoteWithResultSpec"), 0u);
    EXPECT_EQ(UidOf(kNoteGuid), 0u);
}

TEST_F(NoteSaverFetchTest, ANoteSavedByGuidComesWithItsBodyResourceDataAndShares)
{
    PutNote();
    UINT uid = 0;
    WithClient([&](OrbisNoteSaver& saver) { uid = saver.SaveNoteByGuid(kNoteGuid, qbsync::kAccountNoteContext, kSyncCommit); });
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(uid, UidOf(kNoteGuid));
    // One call for the note's record, one for the bodies of the new note.
    EXPECT_EQ(CallsOf("getNoteWithResultSpec"), 2u);

    std::string content;
    ASSERT_TRUE(m_base.GetNoteContentUtf8(uid, content));
    EXPECT_EQ(content, m_content);
    const UINT resource = UidOf(kResourceGuid);
    ASSERT_NE(resource, 0u);
    EXPECT_TRUE(m_base.IsResourceDataAvailable(resource));
    const std::string hash = Md5Bytes(m_body);
    EXPECT_TRUE(m_base.IsResourceMd5(resource, reinterpret_cast<const BYTE*>(hash.data())));

    // The share with bob is a record linked to the note and to bob's
    // identity, with the local privilege.
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* note = tran.GetItem(uid);
    ASSERT_NE(note, nullptr);
    std::vector<UINT> records;
    note->GetLinks(m_base.Aid(AttrDict::NOTE_SHAREDNOTE), 0x50, records);
    ASSERT_EQ(records.size(), 1u);
    CItem* record = tran.GetItem(records.front());
    ASSERT_NE(record, nullptr);
    UINT privilege = 0;
    EXPECT_TRUE(record->GetUIntAttr(m_base.Aid(AttrDict::NOTE_SHAREDNOTE_PRIVILEGE), privilege));
    EXPECT_EQ(privilege, 2u);
    std::vector<UINT> recipients;
    record->GetLinks(m_base.Aid(AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY), 0x90, recipients);
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(m_base.GetLong(recipients.front(), m_base.Aid(AttrDict::IDENTITY_ID)), kBobIdentity);
}

TEST_F(NoteSaverFetchTest, ASecondSaveKeepsOneShareAndAnUnsharedNoteLosesIt)
{
    PutNote();
    UINT uid = 0;
    WithClient([&](OrbisNoteSaver& saver) { uid = saver.SaveNoteByGuid(kNoteGuid, qbsync::kAccountNoteContext, kSyncCommit); });
    ASSERT_NE(uid, 0u);
    const auto shares = [&] {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        std::vector<UINT> records;
        if (CItem* note = tran.GetItem(uid))
            note->GetLinks(m_base.Aid(AttrDict::NOTE_SHAREDNOTE), 0x50, records);
        return records.size();
    };
    WithClient([&](OrbisNoteSaver& saver) { saver.SaveNoteByGuid(kNoteGuid, qbsync::kAccountNoteContext, kSyncCommit); });
    EXPECT_EQ(shares(), 1u);

    // The shared-note writer's call: a note without shares loses its record.
    Note unshared;
    unshared.__set_guid(kNoteGuid);
    unshared.__set_title("Fetched");
    OrbisNoteSaver saver(m_base, nullptr);
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        ASSERT_NE(saver.SaveSharedNotesOfNote(tran, unshared), nullptr);
        ASSERT_TRUE(tran.Commit(kSyncCommit));
    }
    EXPECT_EQ(shares(), 0u);
}

}  // namespace
