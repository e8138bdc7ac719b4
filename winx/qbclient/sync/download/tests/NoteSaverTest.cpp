// Saving downloaded notes into a note database: creation with placeholder
// notebooks and tags, resources with their data, the merge of local edits
// (title, content, trash state, tags) against older and newer service
// versions, and resources the service no longer lists.

#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/sync/download/GetNotesTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include <gtest/gtest.h>

namespace {

using qbsync::OrbisNoteSaver;
using quillbox::orbis::Note;
using quillbox::orbis::Resource;

constexpr DWORD kSyncCommit = 0x800F;  // as the download's writer commits: no change numbers
constexpr int64_t kTime = 1767225600000;
constexpr const char* kNoteGuid = "11111111-aaaa-4000-8000-000000000001";
constexpr const char* kNotebookGuid = "22222222-bbbb-4000-8000-000000000002";
constexpr const char* kTagGuid = "33333333-cccc-4000-8000-000000000003";

std::string Md5Of(const std::string& bytes)
{
    CMd5 md5;
    md5.Compute(bytes.data(), bytes.size());
    return std::string(reinterpret_cast<const char*>(md5.GetDigest()), CMd5::kDigestSize);
}

std::string Qbml(const char* text)
{
    return std::string("<qb-note>") + text + "</qb-note>";
}

Resource ServiceResource(const char* guid, const std::string& body, const char* mime)
{
    Resource resource;
    resource.__set_guid(guid);
    resource.__set_noteGuid(kNoteGuid);
    resource.__set_mime(mime);
    resource.data.__set_body(body);
    resource.data.__set_size(static_cast<int32_t>(body.size()));
    resource.data.__set_bodyHash(Md5Of(body));
    resource.__isset.data = true;
    return resource;
}

Note ServiceNote(const char* title, const char* text, int64_t updated)
{
    Note note;
    note.__set_guid(kNoteGuid);
    note.__set_title(title);
    note.__set_content(Qbml(text));
    note.__set_contentHash(Md5Of(Qbml(text)));
    note.__set_contentLength(static_cast<int32_t>(Qbml(text).size()));
    note.__set_created(kTime);
    note.__set_updated(updated);
    note.__set_active(true);
    note.__set_notebookGuid(kNotebookGuid);
    note.__set_updateSequenceNum(7);
    return note;
}

class NoteSaverTest : public attrtest::CAttrTablesTest {
protected:
    NoteSaverTest() : m_checker(m_base) {}

    UINT Save(const Note& note)
    {
        OrbisNoteSaver saver(m_base, &m_checker);
        const UINT uid = saver.SaveNote(note, qbsync::kAccountNoteContext, kSyncCommit);
        saver.FixTagLinkCsns();
        return uid;
    }
    std::string Content(UINT note)
    {
        std::string content;
        m_base.GetNoteContentUtf8(note, content);
        return content;
    }
    CString Title(UINT uid) { return m_base.GetItemNameString(uid, false); }
    // A local edit: the change gets a change number as any user edit does.
    void Edit(UINT uid, const std::function<void(CTran&, CItem&)>& change) { Change(uid, change); }

    qbsync::CSyncConflictChecker m_checker;
};

TEST_F(NoteSaverTest, ANewNoteGetsPlaceholderNotebookTagsAndItsResources)
{
    Note note = ServiceNote("Plan", "Hello", kTime);
    note.__set_tagGuids({kTagGuid});
    const std::string image(5000, 'i');
    note.__set_resources({ServiceResource("44444444-dddd-4000-8000-000000000004", image, "image/png"),
                          ServiceResource("55555555-eeee-4000-8000-000000000005", "pdf bytes", "application/pdf")});
    note.attributes.__set_author("Ann");
    note.attributes.__set_latitude(52.5);
    note.__isset.attributes = true;

    const UINT uid = Save(note);
    ASSERT_NE(uid, 0u);
    EXPECT_EQ(Title(uid), CString(u"Plan"));
    EXPECT_EQ(Content(uid), Qbml("Hello"));
    EXPECT_TRUE(m_base.IsInList(uid, Aid(AttrDict::ACTIVE_NOTES)));
    const UINT notebook = m_base.GetNoteNotebook(uid);
    ASSERT_NE(notebook, 0u);
    EXPECT_EQ(Title(notebook), CString(u"<no name>"));
    std::vector<UINT> tags;
    m_base.GetLinks(uid, Aid(AttrDict::CATEGORY), 0xD0, tags);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(Title(tags[0]), CString(u"<no name>"));
    CString author;
    EXPECT_TRUE(m_base.GetTextAttr(uid, Aid(AttrDict::AUTHOR), author));
    EXPECT_EQ(author, CString(u"Ann"));
    CString latitude;
    EXPECT_TRUE(m_base.GetTextAttr(uid, Aid(AttrDict::LATITUDE), latitude));
    EXPECT_EQ(latitude, CString(u"52.50000000000000"));

    std::vector<UINT> resources;
    ASSERT_TRUE(m_base.GetNoteResources(uid, resources));
    ASSERT_EQ(resources.size(), 2u);
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(resources[0], data));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()), image);
    BYTE digest[16] = {};
    ASSERT_TRUE(m_base.GetResourceMd5(resources[0], digest));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest), 16), Md5Of(image));
    EXPECT_EQ(m_base.GetResourceMime(resources[1]), CString(u"application/pdf"));

    // Saved again unchanged: the same items, nothing duplicated.
    EXPECT_EQ(Save(note), uid);
    resources.clear();
    m_base.GetNoteResources(uid, resources);
    EXPECT_EQ(resources.size(), 2u);
}

TEST_F(NoteSaverTest, ALocalTitleEditSurvivesAnOlderServiceVersionNotANewerOne)
{
    const UINT uid = Save(ServiceNote("Service title", "Hello", kTime));
    ASSERT_NE(uid, 0u);
    double updated = 0;
    TimestampToDate(kTime + 60000, updated);
    Edit(uid, [&](CTran&, CItem& item) {
        item.SetTextAttr(0, u"Local title");
        item.SetDateAttr(Aid(AttrDict::DATE_UPDATED), updated);
    });

    EXPECT_EQ(Save(ServiceNote("Older service title", "Hello", kTime + 1000)), uid);
    EXPECT_EQ(Title(uid), CString(u"Local title"));
    EXPECT_EQ(Save(ServiceNote("Newer service title", "Hello", kTime + 120000)), uid);
    EXPECT_EQ(Title(uid), CString(u"Newer service title"));
}

TEST_F(NoteSaverTest, ALocalContentEditStaysUnlessTheServiceChangedTheNoteSinceTheLastSync)
{
    const UINT uid = Save(ServiceNote("Note", "Synced", kTime));
    Edit(uid, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, Qbml("Local").c_str())); });

    // The service still has the synced text: the local edit stays.
    Save(ServiceNote("Note", "Synced", kTime));
    EXPECT_EQ(Content(uid), Qbml("Local"));
    // The service's text changed too: the service's text is stored.
    Save(ServiceNote("Note", "Service", kTime + 1000));
    EXPECT_EQ(Content(uid), Qbml("Service"));
}

TEST_F(NoteSaverTest, EditsOnBothSidesLeaveTheServiceTextAndACopyWithTheLocalOne)
{
    const UINT uid = Save(ServiceNote("Note", "Synced", kTime));
    Edit(uid, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, Qbml("Local").c_str())); });

    qbsync::NoteList notes;
    Note newer = ServiceNote("Note", "Service", kTime + 1000);
    newer.__set_updateSequenceNum(8);  // a later version than the one stored
    notes.push_back(std::make_unique<Note>(newer));
    CRefCountPtr<qbsync::CSyncNoteWriterTask> writer(
        new qbsync::CSyncNoteWriterTask(&m_base, nullptr, std::move(notes), qbsync::kAccountNoteContext, 0));
    ASSERT_TRUE(writer->WriteNotes());

    EXPECT_EQ(Content(uid), Qbml("Service"));
    const std::string copies = storetest::RunSqliteTool(
        notedbtest::DatabaseFile(), "SELECT count(*) FROM note_attr WHERE uid <> " + std::to_string(uid) + ";");
    EXPECT_EQ(copies, "1\n");
    bool found = false;
    for (UINT candidate = uid + 1; candidate < uid + 50; ++candidate)
        if (m_base.IsNote(candidate) && Content(candidate) == Qbml("Local"))
            found = true;
    EXPECT_TRUE(found);
}

TEST_F(NoteSaverTest, TheWriterSkipsANoteWhoseVersionIsStoredAlready)
{
    const UINT uid = Save(ServiceNote("Note", "Synced", kTime));
    Edit(uid, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, Qbml("Local").c_str())); });

    // The same version again (USN 7): neither saved over the edit nor
    // copied as a conflict.
    qbsync::NoteList notes;
    notes.push_back(std::make_unique<Note>(ServiceNote("Note", "Other", kTime + 1000)));
    CRefCountPtr<qbsync::CSyncNoteWriterTask> writer(
        new qbsync::CSyncNoteWriterTask(&m_base, nullptr, std::move(notes), qbsync::kAccountNoteContext, 0));
    ASSERT_TRUE(writer->WriteNotes());
    EXPECT_EQ(Content(uid), Qbml("Local"));
    EXPECT_EQ(storetest::RunSqliteTool(notedbtest::DatabaseFile(), "SELECT count(*) FROM note_attr;"), "1\n");
}

TEST_F(NoteSaverTest, AServiceDeleteMovesAnUneditedNoteToTheTrashButKeepsAnEditedOne)
{
    Note deleted = ServiceNote("Note", "Hello", kTime);
    deleted.__set_active(false);
    deleted.__set_deleted(kTime + 5000);

    const UINT unedited = Save(ServiceNote("Note", "Hello", kTime));
    EXPECT_EQ(Save(deleted), unedited);
    EXPECT_TRUE(m_base.IsInList(unedited, Aid(AttrDict::DELETED_NOTES)));
    double date = 0;
    TimestampToDate(kTime + 5000, date);
    EXPECT_DOUBLE_EQ(m_base.GetDate(unedited, Aid(AttrDict::DATE_DELETED)), date);

    // Another note, edited here before the service deletes it.
    Note other = ServiceNote("Other", "Hello", kTime);
    other.__set_guid("88888888-aaaa-4000-8000-000000000008");
    const UINT edited = Save(other);
    ASSERT_NE(edited, 0u);
    Edit(edited, [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::AUTHOR), u"me"); });
    other.__set_active(false);
    other.__set_deleted(kTime + 5000);
    EXPECT_EQ(Save(other), edited);
    EXPECT_TRUE(m_base.IsInList(edited, Aid(AttrDict::ACTIVE_NOTES)));
    EXPECT_NE(m_base.GetNoteNotebook(edited), 0u);
}

TEST_F(NoteSaverTest, AResourceTheServiceDroppedIsDeletedUnlessMarkedToKeep)
{
    Note note = ServiceNote("Note", "Hello", kTime);
    note.__set_resources({ServiceResource("44444444-dddd-4000-8000-000000000004", "one", "text/plain"),
                          ServiceResource("55555555-eeee-4000-8000-000000000005", "two", "text/plain"),
                          ServiceResource("66666666-ffff-4000-8000-000000000006", "three", "text/plain")});
    const UINT uid = Save(note);
    std::vector<UINT> resources;
    m_base.GetNoteResources(uid, resources);
    ASSERT_EQ(resources.size(), 3u);
    Change(resources[2], [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::FLAGS), 0x1); });

    note.resources.erase(note.resources.begin() + 1, note.resources.end());
    Save(note);
    EXPECT_TRUE(m_base.ItemExists(resources[0]));
    EXPECT_FALSE(m_base.ItemExists(resources[1]));
    EXPECT_TRUE(m_base.ItemExists(resources[2]));
}

TEST_F(NoteSaverTest, TagsAddedOnBothSidesEndOnTheNoteAndTheLinkUploads)
{
    const GUID localId = ParseGuid("77777777-aaaa-4000-8000-000000000007");
    const UINT localTag = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"local", &localId); });
    Note note = ServiceNote("Note", "Hello", kTime);
    const UINT uid = Save(note);
    Edit(uid, [&](CTran& t, CItem& item) { ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::CATEGORY), 0xD0, localTag)); });

    note.__set_tagGuids({kTagGuid});
    note.__set_updated(kTime + 1000);
    OrbisNoteSaver saver(m_base, &m_checker);
    ASSERT_EQ(saver.SaveNote(note, qbsync::kAccountNoteContext, kSyncCommit), uid);
    EXPECT_TRUE(saver.FixTagLinkCsns());
    std::vector<UINT> tags;
    m_base.GetLinks(uid, Aid(AttrDict::CATEGORY), 0xD0, tags);
    EXPECT_EQ(tags.size(), 2u);
    EXPECT_TRUE(std::find(tags.begin(), tags.end(), localTag) != tags.end());
    EXPECT_NE(m_base.GetAttrCsn(uid, Aid(AttrDict::CATEGORY), 0xD0), 0u);
}

}  // namespace

namespace {

// Tags of business notes are named by the note's tag names when no client
// can fetch the tag; a linked notebook's tags need a client.
TEST_F(NoteSaverTest, ABusinessNoteNamesItsNewTagsFromTheNoteALinkedOneNeedsAClient)
{
    constexpr const char* kOtherNote = "11111111-aaaa-4000-8000-000000000009";
    constexpr const char* kOtherTag = "33333333-cccc-4000-8000-000000000009";
    const auto foreignNote = [](const char* guid, const char* tagGuid) {
        Note note = ServiceNote("Plan", "Hello", kTime);
        note.__set_guid(guid);
        note.__isset.notebookGuid = false;
        note.__set_tagGuids({tagGuid});
        note.__set_tagNames({"Roadmap"});
        return note;
    };
    OrbisNoteSaver saver(m_base, nullptr);
    ASSERT_NE(saver.SaveNote(foreignNote(kNoteGuid, kTagGuid), qbsync::kBusinessNoteContext, kSyncCommit), 0u);
    UINT tag = 0;
    ASSERT_TRUE(m_base.GetItemUid(ParseGuid(kTagGuid), tag));
    EXPECT_EQ(m_base.GetItemNameString(tag, false), CString(u"Roadmap"));
    EXPECT_TRUE(m_base.IsInList(tag, Aid(AttrDict::LINKED_TAGS)));

    const UINT linked = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Shared"); });
    ASSERT_NE(saver.SaveNote(foreignNote(kOtherNote, kOtherTag), static_cast<int>(linked), kSyncCommit), 0u);
    UINT missing = 0;
    EXPECT_FALSE(m_base.GetItemUid(ParseGuid(kOtherTag), missing));
}

}  // namespace

namespace {

// A note of a group space goes into the notebook its record names, and the
// record is linked to the stored note.
TEST_F(NoteSaverTest, AGroupspaceNoteGoesIntoItsRecordsNotebookAndTheRecordLinksIt)
{
    constexpr GUID kRecordNotebook = {0x2222aaaa, 0xbbbb, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x42}};
    const UINT notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Space notes", &kRecordNotebook); });
    const GUID noteGuid = ParseGuid(kNoteGuid);
    const UINT record = Create([&](CTran& t) {
        CItem* item = m_base.CreateItem(t, nullptr, 30);
        if (item && t.AddLink(item, Aid(AttrDict::NOTE_GROUPSPACENOTES), 0xA0, Aid(AttrDict::NOTE_GROUPSPACENOTES))) {
            item->SetGuidAttr(Aid(AttrDict::NOTE_GROUPSPACENOTE_NOTE_GUID), &noteGuid);
            item->SetGuidAttr(Aid(AttrDict::NOTE_GROUPSPACENOTE_NOTEBOOK_GUID), &kRecordNotebook);
        }
        return item;
    });

    qbsync::NoteList notes;
    notes.push_back(std::make_unique<Note>(ServiceNote("Space note", "Hello", kTime)));
    CRefCountPtr<qbsync::CSyncNoteWriterTask> writer(
        new qbsync::CSyncNoteWriterTask(&m_base, nullptr, std::move(notes), qbsync::kAccountNoteContext, 0));
    ASSERT_TRUE(writer->WriteNotes());

    UINT uid = 0;
    ASSERT_TRUE(m_base.GetItemUid(noteGuid, uid));
    EXPECT_EQ(m_base.GetNoteNotebook(uid), notebook);
    EXPECT_EQ(storetest::RunSqliteTool(notedbtest::DatabaseFile(), "SELECT note_uid FROM notegroupspacenote_attr WHERE uid = " +
                                                                       std::to_string(record) + ";"),
              std::to_string(uid) + "\n");
}

}  // namespace
