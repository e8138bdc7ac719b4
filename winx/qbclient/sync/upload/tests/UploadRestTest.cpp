// The rest of the upload against the stand-in service and real database
// files: expunges in batches and the postponed last notebook, resources
// sent by themselves with their search text and recognition data, notes
// created under a local GUID through the utility service, the fallback of
// a stale rich-editor update, relocation of refused and orphan notes, and
// the business pass.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include <thrift/transport/TTransportException.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace accountsynctest;
using qbsync::CSyncSendChanges;
using quillbox::orbis::Note;
using quillbox::orbis::OrbisNotFoundException;
using quillbox::orbis::OrbisUserException;

constexpr const char* kQbml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE qb-note SYSTEM \"qbml.dtd\"><qb-note>text</qb-note>";

std::string NumberedGuid(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "7e57a000-0000-4000-8000-%012d", number);
    return text;
}

size_t CountOf(const std::string& joined)
{
    return joined.empty() ? 0 : static_cast<size_t>(std::count(joined.begin(), joined.end(), ',')) + 1;
}

class UploadRestTest : public CAccountSyncTest {
protected:
    void SetUp() override
    {
        CAccountSyncTest::SetUp();
        coralink::testing::StandInUser alice;
        alice.id = kUserId;
        alice.username = "alice";
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        alice.businessId = 5;
        alice.businessName = "Acme";
        alice.businessShardId = "b1";
        alice.businessAuthToken = standin_test::kBusinessToken;
        service.AddUser(alice);
    }

    UINT LocalNotebook(const char16_t* name)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); });
    }
    UINT LocalNote(UINT notebook, const char16_t* title)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran& t, CItem& note) {
                          ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, kQbml));
                          if (notebook != 0) {
                              ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &note, notebook, nullptr));
                          }
                      });
    }
    // A resource named by its data's MD5, as the store names resources.
    UINT ResourceOf(UINT note, const std::string& data, const char16_t* mime)
    {
        const CString hash = Utf8StringToCString(resourcetest::Hex(resourcetest::Md5Bytes(data)));
        const UINT uid = Create([&](CTran& t) { return m_base.CreateResourceItem(t, hash.GetString()); },
                                [&](CTran&, CItem& resource) {
                                    if (!data.empty()) {
                                        ASSERT_TRUE(m_base.SetResourceDataInline(resource, data.data(),
                                                                                 static_cast<UINT>(data.size())));
                                    }
                                    resource.SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), mime);
                                });
        Change(note, [&](CTran& t, CItem& item) { ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::RESOURCE), 0x50, uid)); });
        return uid;
    }
    // An expunge row for each GUID, written with the sqlite3 tool.
    void ExpungeRows(const std::vector<std::string>& guids, UINT type)
    {
        std::string sql = "INSERT INTO expunged_items (guid, type, csn) VALUES ";
        for (size_t index = 0; index < guids.size(); ++index) {
            const GUID guid = ParseGuid(guids[index]);
            sql += (index ? ",(x'" : "(x'") +
                   resourcetest::Hex(std::string(reinterpret_cast<const char*>(&guid), sizeof guid)) + "'," +
                   std::to_string(type) + ",1)";
        }
        Sql(sql + ";");
    }
    std::string ExpungeRowCount() { return Sql("SELECT count(*) FROM expunged_items WHERE csn > 0;"); }
    std::string GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return guid == GUID_NULL ? std::string() : GuidToStdString(guid);
    }
    template <class Work>
    void WithSender(Work&& work, bool business = false)
    {
        qbsync::CNoteStoreClient client;
        qbsync::CQBBaseNoteDatabase database(m_base);
        ASSERT_TRUE(business ? client.ConnectToBusinessShard(&database) : client.ConnectToAccountShard(&database));
        CSyncSendChanges sender(&m_base, nullptr, &client);
        work(sender);
    }
    bool SendChanges()
    {
        bool result = false;
        WithSender([&](CSyncSendChanges& sender) { result = sender.SendChanges(); });
        return result;
    }
};

// ---- expunges ----

TEST_F(UploadRestTest, ExpungedNotesGoInBatchesOfAHundredAndAGuidTheServiceLacksIsDropped)
{
    std::vector<std::string> guids;
    for (int number = 1; number <= 250; ++number) {
        guids.push_back(NumberedGuid(number));
        if (number != 7) {
            Note note;
            note.__set_guid(guids.back());
            service.AddUploadedNote(kUserId, note);
        }
    }
    ExpungeRows(guids, qbsync::kNoteKind);
    EXPECT_TRUE(SendChanges());
    const auto batches = service.ArgumentsOf("expungeNotes");
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(CountOf(batches[0]), 100u);
    EXPECT_EQ(CountOf(batches[1]), 99u);
    EXPECT_EQ(batches[1].find(NumberedGuid(7)), std::string::npos);
    EXPECT_EQ(CountOf(batches[2]), 100u);
    EXPECT_EQ(CountOf(batches[3]), 50u);
    EXPECT_EQ(ExpungeRowCount(), "0\n");
    EXPECT_TRUE(service.NotesOf(kUserId).empty());
    EXPECT_TRUE(syncLog.AnyLineContains("* CSyncSendChanges::OrbisNotFoundException: id=\"Note.guid\""));
}

TEST_F(UploadRestTest, ANotFoundKeyOutsideTheBatchEndsThePassInsteadOfResendingForEver)
{
    Note note;
    note.__set_guid(NumberedGuid(1));
    service.AddUploadedNote(kUserId, note);
    ExpungeRows({NumberedGuid(1)}, qbsync::kNoteKind);
    service.InjectException("expungeNotes", [] {
        OrbisNotFoundException missing;
        missing.__set_identifier("Note.guid");
        missing.__set_key("00000000-0000-4000-8000-0000000000ff");
        throw missing;
    });
    EXPECT_THROW(SendChanges(), OrbisNotFoundException);
    EXPECT_EQ(service.CallsOf("expungeNotes").size(), 1u);
    EXPECT_EQ(ExpungeRowCount(), "1\n");
}

TEST_F(UploadRestTest, TheOnlyNotebookIsPostponedThenEndsTheRunWithCodeFiveAndKeepsItsRow)
{
    const std::string only = service.PutNotebook(kUserId, Notebook("Only"));
    ExpungeRows({only}, qbsync::kNotebookKind);
    try {
        SendChanges();
        FAIL() << "the run did not end";
    } catch (const qbsync::CSyncException& stop) {
        EXPECT_EQ(stop.GetCode(), 5);
    }
    EXPECT_TRUE(syncLog.AnyLineContains("[SyncSendChanges] Server notebook \"" + only + "\" expunge postponed"));
    EXPECT_TRUE(service.CallsOf("expungeNotebook").empty());
    EXPECT_EQ(ExpungeRowCount(), "1\n");
}

TEST_F(UploadRestTest, TagsSearchesAndNotebooksAreExpungedOneByOneAndRefusalsSettleTheirRows)
{
    const std::string keep = service.PutNotebook(kUserId, Notebook("Keep"));
    const std::string gone = service.PutNotebook(kUserId, Notebook("Gone"));
    const std::string search = service.PutSearch(kUserId, Search("Recent", "created:day"));
    const std::string unknownTag = NumberedGuid(900);
    ExpungeRows({gone}, qbsync::kNotebookKind);
    ExpungeRows({search}, qbsync::kSearchKind);
    ExpungeRows({unknownTag}, qbsync::kTagKind);
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(service.ArgumentsOf("expungeNotebook"), std::vector<std::string>{gone});
    EXPECT_EQ(service.ArgumentsOf("expungeSavedSearch"), std::vector<std::string>{search});
    EXPECT_EQ(service.NotebooksOf(kUserId).size(), 1u);
    EXPECT_EQ(service.NotebooksOf(kUserId)[0].guid, keep);
    EXPECT_EQ(ExpungeRowCount(), "0\n");
}

TEST_F(UploadRestTest, ALimitReachedPostponesTheRestOfTheSet)
{
    ExpungeRows({NumberedGuid(1), NumberedGuid(2)}, qbsync::kTagKind);
    service.InjectException("expungeTag", [] {
        OrbisUserException refusal;
        refusal.__set_errorCode(static_cast<quillbox::orbis::OrbisErrorCode::type>(6));
        refusal.__set_parameter("Tag");
        throw refusal;
    });
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(service.CallsOf("expungeTag").size(), 1u);
    EXPECT_TRUE(syncLog.AnyLineContains("* server notebook expunge postponed"));
    EXPECT_EQ(ExpungeRowCount(), "2\n");
}

TEST(ExpungedNotebookNameTest, AClashingNameIsCutSoThatTheSuffixFits)
{
    const CString suffix = qbsync::ExpungedNotebookSuffix();
    EXPECT_EQ(suffix.GetLength(), 34);
    EXPECT_EQ(suffix.Left(14), CString(u" (Expunged on "));
    const CString ninety(std::u16string(90, u'n').c_str());
    const struct {
        CString name;
        int maxLength;
        int kept;
    } cases[] = {
        {ninety, 100, 66},
        {CString(u"Short"), 100, 5},
        {ninety, 30, 90},  // no positive length left: kept whole
    };
    for (const auto& test : cases) {
        const CString renamed = qbsync::ExpungedNotebookName(test.name, suffix, test.maxLength);
        EXPECT_EQ(renamed, test.name.Left(test.kept) + suffix);
    }
}

TEST_F(UploadRestTest, AToBeExpungedNotebookWhoseNameClashesIsRenamedWhileNotesAreSent)
{
    const std::string ninety(90, 'w');
    const std::string gone = service.PutNotebook(kUserId, Notebook(ninety));
    service.PutNotebook(kUserId, Notebook("Other"));
    ExpungeRows({gone}, qbsync::kNotebookKind);
    const UINT local = LocalNotebook(Utf8StringToCString(ninety).GetString());
    LocalNote(local, u"pending");
    EXPECT_TRUE(SendChanges());
    ASSERT_EQ(service.CallsOf("updateNotebook").size(), 1u);
    EXPECT_TRUE(syncLog.AnyLineContains("[SyncSendChanges] Renaming to be expunged server notebook"));
    // The renamed notebook went at the end of the pass.
    EXPECT_EQ(service.ArgumentsOf("expungeNotebook"), std::vector<std::string>{gone});
    EXPECT_EQ(ExpungeRowCount(), "0\n");
}

// ---- resources, search text, recognition ----

TEST_F(UploadRestTest, AChangedResourceAloneGoesUpWithUpdateResourceAndATransportErrorKeepsItsSearchText)
{
    const UINT notebook = LocalNotebook(u"Papers");
    const UINT note = LocalNote(notebook, u"with a pdf");
    const UINT pdf = ResourceOf(note, "%PDF-1.4 a small document", u"application/pdf");
    ASSERT_TRUE(SendChanges());
    const std::string resourceGuid = GuidOf(pdf);
    ASSERT_FALSE(resourceGuid.empty());

    service.SetResourceSearchText(resourceGuid, "small document");
    Change(pdf, [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::FILE_NAME), u"renamed.pdf"); });
    const size_t noteUpdates = service.CallsOf("updateNote").size();
    ASSERT_TRUE(SendChanges());
    EXPECT_EQ(service.ArgumentsOf("updateResource"), std::vector<std::string>{resourceGuid});
    EXPECT_EQ(service.CallsOf("updateNote").size(), noteUpdates);
    EXPECT_EQ(Sql("SELECT has_search_text FROM resource_attr WHERE uid = " + std::to_string(pdf) + ";"), "1\n");
    std::string text;
    ASSERT_TRUE(m_base.GetTextAttrUtf8(pdf, Aid(AttrDict::SEARCHTEXT), text));
    EXPECT_EQ(text, "small document");

    Change(pdf, [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::FILE_NAME), u"again.pdf"); });
    service.InjectException("getResourceSearchText", [] {
        throw apache::thrift::transport::TTransportException(apache::thrift::transport::TTransportException::TIMED_OUT,
                                                             "timed out");
    });
    ASSERT_TRUE(SendChanges());
    EXPECT_EQ(service.ArgumentsOf("updateResource").size(), 2u);
    ASSERT_TRUE(m_base.GetTextAttrUtf8(pdf, Aid(AttrDict::SEARCHTEXT), text));
    EXPECT_EQ(text, "small document");
}

TEST_F(UploadRestTest, AResourceOfAnUnsyncedNoteKeepsItsCountersAndANewResourceIsTouchedOnly)
{
    const UINT notebook = LocalNotebook(u"Papers");
    const UINT note = LocalNote(notebook, u"never sent");
    const UINT pdf = ResourceOf(note, "%PDF-1.4 unsent", u"application/pdf");
    WithSender([&](CSyncSendChanges& sender) {
        sender.LoadChangedItems(qbsync::kAccountScope);
        sender.SendChangedResource(pdf);
        EXPECT_FALSE(sender.SkippedItems().Contains(pdf));
    });
    EXPECT_TRUE(syncLog.AnyLineContains("[SyncSendChanges] Skipping resource"));
    EXPECT_TRUE(service.CallsOf("updateResource").empty());
}

TEST_F(UploadRestTest, RecognitionTheServiceMadeOfANewResourceIsStoredWhenThePassEnds)
{
    std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR picture", 24);
    const std::string recognition = "<recoIndex objType=\"image\"><item><t w=\"87\">receipt</t></item></recoIndex>";
    service.SetRecognition(resourcetest::Md5Bytes(png), recognition);
    const UINT notebook = LocalNotebook(u"Scans");
    const UINT note = LocalNote(notebook, u"scan");
    const UINT image = ResourceOf(note, png, u"image/png");
    ASSERT_TRUE(SendChanges());
    std::string stored;
    ASSERT_TRUE(m_base.GetTextAttrUtf8(image, Aid(AttrDict::RECODATA), stored));
    EXPECT_EQ(stored.substr(0, recognition.size()), recognition);
    EXPECT_EQ(Sql("SELECT count(*) FROM attrs WHERE uid = " + std::to_string(image) +
                  " AND aid = " + std::to_string(Aid(AttrDict::RECODATA_MD5)) + ";"),
              "1\n");
    EXPECT_EQ(service.CallsOf("getNoteWithResultSpec").size(), 1u);
}

TEST_F(UploadRestTest, RecognitionAlreadyStoredNeedsNoFetchAndRecognitionTheServiceLacksFailsTheTask)
{
    const UINT notebook = LocalNotebook(u"Scans");
    const GUID noteGuid = ParseGuid(std::string("0a7a0a7a-0000-4000-8000-0000000000f1"));
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"scan", &noteGuid, 0); },
                             [&](CTran& t, CItem& item) {
                                 ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, kQbml));
                                 ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &item, notebook, nullptr));
                             });
    const UINT image = ResourceOf(note, "picture bytes", u"image/png");
    const std::string recognition = "<recoIndex/>";
    Change(image, [&](CTran&, CItem& item) { ASSERT_TRUE(m_base.SetItemRecoData(&item, recognition, 0)); });

    quillbox::orbis::Resource resource;
    resource.__set_guid("0a7a0a7a-0000-4000-8000-0000000000f2");
    quillbox::orbis::Data data;
    data.__set_bodyHash(resourcetest::Md5Bytes(recognition));
    data.__set_size(static_cast<int32_t>(recognition.size()));
    resource.__set_recognition(data);
    CRefCountPtr<qbsync::CSyncResourceRecoDataWriterTask> task(
        new qbsync::CSyncResourceRecoDataWriterTask(&m_base, nullptr));
    task->AddResource(image, resource);
    EXPECT_TRUE(task->Execute());
    EXPECT_TRUE(service.CallsOf("getNoteWithResultSpec").empty());

    // New recognition the service's note does not hold: the task fails.
    resource.recognition.__set_bodyHash(resourcetest::Md5Bytes("<recoIndex>newer</recoIndex>"));
    task->AddResource(image, resource);
    EXPECT_FALSE(task->Execute());
    EXPECT_EQ(service.CallsOf("getNoteWithResultSpec").size(), 1u);
    EXPECT_TRUE(syncLog.AnyLineContains("Failed to get recognition resource data. The data is not ready yet."));
}

TEST_F(UploadRestTest, MissingSearchTextIsRetrievedOnceAndAnEmptyAnswerIsStoredAsABlank)
{
    const UINT notebook = LocalNotebook(u"Papers");
    const UINT note = LocalNote(notebook, u"two documents");
    const UINT first = ResourceOf(note, "%PDF-1.4 first", u"application/pdf");
    const UINT second = ResourceOf(note, "%PDF-1.4 second", u"application/pdf");
    ASSERT_TRUE(SendChanges());
    service.SetResourceSearchText(GuidOf(first), "");
    service.SetResourceSearchText(GuidOf(second), "second words");
    Sql("UPDATE resource_attr SET has_search_text = 0;");
    for (UINT uid : {first, second})
        Change(uid, [&](CTran&, CItem& item) { item.DeleteAttrs(Aid(AttrDict::SEARCHTEXT)); });
    qbsync::CNoteStoreClient client;
    qbsync::CQBBaseNoteDatabase database(m_base);
    ASSERT_TRUE(client.ConnectToAccountShard(&database));
    EXPECT_TRUE(qbsync::RetrieveMissingSearchText({&m_base, nullptr, &client}, 0));
    std::string text;
    ASSERT_TRUE(m_base.GetTextAttrUtf8(first, Aid(AttrDict::SEARCHTEXT), text));
    EXPECT_EQ(text, " ");
    ASSERT_TRUE(m_base.GetTextAttrUtf8(second, Aid(AttrDict::SEARCHTEXT), text));
    EXPECT_EQ(text, "second words");
    // Nothing is missing any more; a business scope finds none either.
    EXPECT_FALSE(qbsync::RetrieveMissingSearchText({&m_base, nullptr, &client}, 0));
    EXPECT_FALSE(qbsync::RetrieveMissingSearchText({&m_base, nullptr, &client}, -1));
}

TEST(SearchTextWriterTaskTest, FortyTextsOfOneMebibyteFillTwoTasks)
{
    qbsync::CSyncResourceSearchTextWriterTask first(nullptr, nullptr);
    unsigned handedOver = 0;
    for (UINT uid = 1; uid <= 40; ++uid) {
        first.AddText(uid, std::string(1 << 20, 'x'));
        if (handedOver == 0 && first.TextSize() > qbsync::kResourceWriterTaskLimit)
            handedOver = uid;
    }
    EXPECT_EQ(handedOver, 33u);
    first.AddText(1, "short");
    EXPECT_EQ(first.TextSize(), 39ull * (1 << 20) + 5);
}


// ---- notes through the utility service ----

TEST_F(UploadRestTest, ANewNoteWithALocalGuidIsCreatedUnderItAndItsResourcesWithDataFollowOneByOne)
{
    const UINT notebook = LocalNotebook(u"Inbox");
    const UINT note = LocalNote(notebook, u"three attachments");
    const std::string localGuid = "1c0ca1a0-0000-4000-8000-000000000042";
    ASSERT_TRUE(m_base.SetGuid(note, Aid(AttrDict::NOTE_LOCAL_GUID), ParseGuid(localGuid)));
    const std::string first = "%PDF-1.4 first attachment";
    const std::string second = "%PDF-1.4 second attachment";
    ResourceOf(note, first, u"application/pdf");
    ResourceOf(note, second, u"application/pdf");
    const UINT withoutData = ResourceOf(note, "", u"application/pdf");
    EXPECT_TRUE(SendChanges());

    const auto created = service.ArgumentsOf("createNote");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(CountOf(created[0]), 2u);
    EXPECT_NE(created[0].find(resourcetest::Hex(resourcetest::Md5Bytes(first))), std::string::npos);
    EXPECT_NE(created[0].find(resourcetest::Hex(resourcetest::Md5Bytes(second))), std::string::npos);
    EXPECT_EQ(service.ArgumentsOf("addResourceToNote").size(), 2u);
    EXPECT_EQ(GuidOf(note), localGuid);
    EXPECT_FALSE(m_base.HasAttr(note, Aid(AttrDict::NOTE_LOCAL_GUID)));
    const auto notes = service.NotesOf(kUserId);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].guid, localGuid);
    EXPECT_EQ(notes[0].resources.size(), 2u);
    EXPECT_EQ(GuidOf(withoutData), std::string());
    // A second pass sends the note no more.
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(service.ArgumentsOf("createNote").size(), 1u);
}

TEST_F(UploadRestTest, ARefusedCreateUnderALocalGuidIsRecordedAndNeverMarkedSent)
{
    const UINT notebook = LocalNotebook(u"Inbox");
    const UINT note = LocalNote(notebook, u"refused");
    ASSERT_TRUE(m_base.SetGuid(note, Aid(AttrDict::NOTE_LOCAL_GUID),
                               ParseGuid(std::string("1c0ca1a0-0000-4000-8000-000000000043"))));
    service.InjectException("createNote", [] {
        OrbisUserException refusal;
        refusal.__set_errorCode(static_cast<quillbox::orbis::OrbisErrorCode::type>(7));
        refusal.__set_parameter("Accounting.uploadLimit");
        throw refusal;
    });
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(GuidOf(note), std::string());
    EXPECT_EQ(m_base.GetText(note, Aid(AttrDict::SYNC_ERRORINFO), 2), CString(u"Accounting.uploadLimit"));
    EXPECT_TRUE(m_base.HasAttr(note, Aid(AttrDict::NOTE_LOCAL_GUID)));
    // Still changed: the next pass offers it again.
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(service.CallsOf("createNote").size(), 2u);
    EXPECT_FALSE(GuidOf(note).empty());
}

TEST_F(UploadRestTest, ARichEditorUpdateWithAStaleUsnFallsBackToUpdateNote)
{
    const UINT notebook = LocalNotebook(u"Inbox");
    const UINT note = LocalNote(notebook, u"rich");
    ASSERT_TRUE(SendChanges());
    ASSERT_FALSE(GuidOf(note).empty());
    Change(note, [&](CTran&, CItem& item) {
        item.SetTextAttr(Aid(AttrDict::CONTENT_CLASS), RTE_NOTE_CONTENT_CLASS);
        item.SetTextAttr(0, u"rich, edited");
    });
    // The service moved on since: the USN held here is stale.
    ASSERT_TRUE(m_base.SetUInt(note, Aid(AttrDict::USN), 1));
    const size_t updates = service.CallsOf("updateNote").size();
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(service.CallsOf("updateNoteIfUsnMatches").size(), 1u);
    EXPECT_EQ(service.CallsOf("updateNote").size(), updates + 1);
    EXPECT_EQ(service.NotesOf(kUserId)[0].title, "rich, edited");
}

TEST_F(UploadRestTest, ARichEditorUpdateWithAMatchingUsnGoesThroughTheUtilityServiceAlone)
{
    const UINT notebook = LocalNotebook(u"Inbox");
    const UINT note = LocalNote(notebook, u"rich");
    ASSERT_TRUE(SendChanges());
    Change(note, [&](CTran&, CItem& item) {
        item.SetTextAttr(Aid(AttrDict::CONTENT_CLASS), RTE_NOTE_CONTENT_CLASS);
        item.SetTextAttr(0, u"rich, current");
    });
    const size_t updates = service.CallsOf("updateNote").size();
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(service.CallsOf("updateNoteIfUsnMatches").size(), 1u);
    EXPECT_EQ(service.CallsOf("updateNote").size(), updates);
    EXPECT_EQ(service.NotesOf(kUserId)[0].title, "rich, current");
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::USN)),
              static_cast<UINT>(service.NotesOf(kUserId)[0].updateSequenceNum));
}

TEST_F(UploadRestTest, WithUtilityUpdatesOnAPlainNoteUpdateAlsoGoesThroughTheUtilityService)
{
    const UINT notebook = LocalNotebook(u"Inbox");
    const UINT note = LocalNote(notebook, u"plain");
    ASSERT_TRUE(SendChanges());
    Change(note, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"plain, edited"); });
    qbsync::SyncContext().m_useUtilityForNoteUpdates = true;
    const size_t updates = service.CallsOf("updateNote").size();
    const bool sent = SendChanges();
    qbsync::SyncContext().m_useUtilityForNoteUpdates = false;
    EXPECT_TRUE(sent);
    EXPECT_EQ(service.CallsOf("updateNoteIfUsnMatches").size(), 1u);
    EXPECT_EQ(service.CallsOf("updateNote").size(), updates);
    EXPECT_EQ(service.NotesOf(kUserId)[0].title, "plain, edited");
}

// ---- repair and relocation ----

TEST_F(UploadRestTest, APermissionDeniedNotebookGuidMovesANeverUploadedNoteToConflictingChanges)
{
    const UINT notebook = LocalNotebook(u"Read only");
    ASSERT_TRUE(SendChanges());
    // The owner takes away the right to create notes in it.
    quillbox::orbis::Notebook readOnly = Notebook("Read only");
    readOnly.__set_guid(GuidOf(notebook));
    quillbox::orbis::NotebookRestrictions restrictions;
    restrictions.__set_noCreateNotes(true);
    readOnly.__set_restrictions(restrictions);
    service.PutNotebook(kUserId, readOnly);
    const UINT note = LocalNote(notebook, u"refused here");
    EXPECT_TRUE(SendChanges());
    const UINT moved = m_base.GetNoteNotebook(note);
    EXPECT_NE(moved, notebook);
    EXPECT_EQ(m_base.GetItemLabel(moved), CString(u"Conflicting Changes"));
    EXPECT_TRUE(syncLog.AnyLineContains("[SyncSendChanges] Moved note \"refused here\" to notebook"));
    // The conflicting-changes notebook is kept here: the note waits there
    // for the user instead of being refused again every run.
    EXPECT_TRUE(SendChanges());
    EXPECT_TRUE(GuidOf(note).empty());
}

TEST_F(UploadRestTest, AnUpdateTheNotebookRefusesKeepsTheLocalEditsInACopyAndTakesTheServiceVersion)
{
    const UINT notebook = LocalNotebook(u"Shared plans");
    const UINT note = LocalNote(notebook, u"agreed");
    ASSERT_TRUE(SendChanges());
    quillbox::orbis::Notebook readOnly = Notebook("Shared plans");
    readOnly.__set_guid(GuidOf(notebook));
    quillbox::orbis::NotebookRestrictions restrictions;
    restrictions.__set_noUpdateNotes(true);
    readOnly.__set_restrictions(restrictions);
    service.PutNotebook(kUserId, readOnly);
    Change(note, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"agreed, with my edits"); });
    EXPECT_TRUE(SendChanges());
    EXPECT_EQ(m_base.GetItemLabel(note), CString(u"agreed"));
    EXPECT_EQ(m_base.GetNoteNotebook(note), notebook);
    std::vector<UINT> notes;
    m_base.GetForwardLinks(notes, Aid(AttrDict::ACTIVE_NOTES), Aid(AttrDict::ACTIVE_NOTES));
    bool copyKept = false;
    for (UINT other : notes) {
        copyKept |= other != note && m_base.GetItemLabel(other) == CString(u"agreed, with my edits") &&
                    m_base.GetItemLabel(m_base.GetNoteNotebook(other)) == CString(u"Conflicting Changes");
    }
    EXPECT_TRUE(copyKept);
}

TEST_F(UploadRestTest, ALinkedNoteInAPlainNotebookGetsItsNotebookLinkRewritten)
{
    const UINT notebook = LocalNotebook(u"Inbox");
    const UINT note = LocalNote(notebook, u"claims a linked notebook");
    Change(note, [&](CTran& t, CItem& item) {
        CItem* active = t.GetItem(Aid(AttrDict::ACTIVE_NOTES));
        ASSERT_NE(active, nullptr);
        t.RemoveLinkTarget(active, Aid(AttrDict::ACTIVE_NOTES), 0x50, item.GetUid());
        CItem* linked = t.GetItem(Aid(AttrDict::LINKED_NOTES));
        ASSERT_NE(linked, nullptr);
        ASSERT_TRUE(t.AddLink(linked, Aid(AttrDict::LINKED_NOTES), 0x50, item.GetUid()));
    });
    WithSender([&](CSyncSendChanges& sender) {
        sender.LoadChangedItems(qbsync::kAccountScope);
        EXPECT_FALSE(sender.ChangedNotes().Contains(note));
    });
    EXPECT_TRUE(syncLog.AnyLineContains("because its notebook->note link is broken."));
    EXPECT_TRUE(syncLog.AnyLineContains("* notebook to note link is valid"));
    EXPECT_EQ(m_base.GetNoteNotebook(note), notebook);
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::ACTIVE_NOTES)));
}

TEST_F(UploadRestTest, AnOrphanLinkedNoteLandsInConflictingChangesWithANullGuid)
{
    const GUID noteGuid = ParseGuid(std::string("0a7a0a7a-0000-4000-8000-000000000001"));
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"orphan", &noteGuid, 0); },
                             [&](CTran& t, CItem& item) {
                                 ASSERT_TRUE(m_base.SetNoteContentUtf8(&item, kQbml));
                                 CItem* list = t.GetItem(Aid(AttrDict::ACTIVE_NOTES));
                                 ASSERT_NE(list, nullptr);
                                 t.RemoveLinkTarget(list, Aid(AttrDict::ACTIVE_NOTES), 0x50, item.GetUid());
                                 CItem* linked = t.GetItem(Aid(AttrDict::LINKED_NOTES));
                                 ASSERT_NE(linked, nullptr);
                                 ASSERT_TRUE(t.AddLink(linked, Aid(AttrDict::LINKED_NOTES), 0x50, item.GetUid()));
                             });
    ASSERT_TRUE(m_base.IsInList(note, Aid(AttrDict::LINKED_NOTES)));
    ASSERT_EQ(m_base.GetNoteNotebook(note), 0u);
    WithSender([&](CSyncSendChanges& sender) { sender.LoadChangedItems(qbsync::kAccountScope); });
    EXPECT_TRUE(syncLog.AnyLineContains("* no notebook"));
    EXPECT_EQ(m_base.GetItemLabel(m_base.GetNoteNotebook(note)), CString(u"Conflicting Changes"));
    EXPECT_EQ(GuidOf(note), std::string());
}

// ---- the linked-notebook pass ----

TEST_F(UploadRestTest, ALinkedNotebookPassSendsItsNotesOnItsShardAndWithoutChangesSendsNothing)
{
    service.AddSharedNotebook({standin_test::kShareKey, "s2", standin_test::kSharedToken, 42});
    const UINT linked = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Recipes"); },
                               [&](CTran&, CItem& item) {
                                   item.SetTextAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), u"s2");
                                   const GUID shared = ParseGuid(std::string("5babed00-0000-4000-8000-0000000000d1"));
                                   item.SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &shared);
                               });
    Sql("UPDATE attrs SET csn = 0;");
    bool sent = false;
    WithSender([&](CSyncSendChanges& sender) { sent = sender.SendLinkedNotebookChanges(linked); });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(service.CallsOf("createNote").empty());
    EXPECT_FALSE(syncLog.AnyLineContains("Updating linked notebook server items"));

    const UINT note = LocalNote(linked, u"shared recipe");
    WithSender([&](CSyncSendChanges& sender) { sent = sender.SendLinkedNotebookChanges(linked); });
    EXPECT_TRUE(sent);
    const auto creates = service.CallsOf("createNote");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].shardId, "s2");
    EXPECT_EQ(creates[0].token, standin_test::kSharedToken);
    EXPECT_FALSE(GuidOf(note).empty());
}

// ---- the business pass ----

class BusinessPassTest : public UploadRestTest {
protected:
    static constexpr const char* kSharedGuid = "5babed00-0000-4000-8000-0000000000b1";
    static constexpr const char* kWorkspaceGuid = "5babed00-0000-4000-8000-0000000000a1";

    void SetUp() override
    {
        UploadRestTest::SetUp();
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::BUSINESS_ID), 5));
    }
    UINT BusinessWorkspace(UINT restrictions)
    {
        const GUID guid = ParseGuid(std::string(kWorkspaceGuid));
        return Create([&](CTran& t) { return m_base.CreateWorkspaceItem(t, u"Team space", &guid); },
                      [&](CTran&, CItem& item) {
                          item.SetUIntAttr(Aid(AttrDict::WORKSPACE_BUSINESSID), 5);
                          item.SetUIntAttr(Aid(AttrDict::WORKSPACE_RESTRICTIONS), restrictions);
                      });
    }
    // A business notebook the service has (as its shared notebook), in
    // `workspace` when given; every change counter cleared afterwards.
    UINT BusinessNotebook(UINT restrictions, UINT workspace = 0)
    {
        quillbox::orbis::Notebook serviceNotebook = Notebook("Plans");
        serviceNotebook.__set_guid(kSharedGuid);
        if (workspace != 0)
            serviceNotebook.__set_workspaceGuid(kWorkspaceGuid);
        service.PutNotebook(kUserId, serviceNotebook);
        const GUID guid = ParseGuid(std::string("5babed00-0000-4000-8000-0000000000c1"));
        const UINT notebook = Create([&](CTran& t) { return m_base.CreateBusinessNotebookItem(t, u"Plans", &guid); },
                                     [&](CTran& t, CItem& item) {
                                         const GUID shared = ParseGuid(std::string(kSharedGuid));
                                         item.SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &shared);
                                         item.SetUIntAttr(Aid(AttrDict::NOTEBOOK_RESTRICTIONS), restrictions);
                                         if (workspace != 0) {
                                             CItem* space = t.GetItem(workspace);
                                             ASSERT_NE(space, nullptr);
                                             ASSERT_TRUE(t.AddLink(space, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0x50,
                                                                   item.GetUid()));
                                         }
                                     });
        Sql("UPDATE attrs SET csn = 0;");
        return notebook;
    }
    std::string ChangedAttrs(UINT uid)
    {
        return Sql("SELECT count(*) FROM attrs WHERE csn > 0 AND uid = " + std::to_string(uid) + ";");
    }
    bool SendBusiness()
    {
        bool result = false;
        WithSender([&](CSyncSendChanges& sender) { result = sender.SendBusinessChanges(); }, true);
        return result;
    }
};

TEST_F(BusinessPassTest, AForbiddenRenameSendsNothingAndClearsTheCounters)
{
    const UINT notebook = BusinessNotebook(0x80000);
    Change(notebook, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"Plans, renamed"); });
    ASSERT_NE(ChangedAttrs(notebook), "0\n");
    EXPECT_TRUE(SendBusiness());
    EXPECT_TRUE(service.CallsOf("renameNotebook").empty());
    EXPECT_TRUE(syncLog.AnyLineContains("which client is not allowed to rename"));
    EXPECT_EQ(ChangedAttrs(notebook), "0\n");
}

TEST_F(BusinessPassTest, ARenameGoesUpOnTheBusinessShardUnderTheSharedNotebookGuid)
{
    const UINT notebook = BusinessNotebook(0);
    Change(notebook, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"Plans 2027"); });
    EXPECT_TRUE(SendBusiness());
    EXPECT_EQ(service.ArgumentsOf("renameNotebook"), std::vector<std::string>{std::string(kSharedGuid) + "=Plans 2027"});
    EXPECT_EQ(service.CallsOf("renameNotebook")[0].shardId, "b1");
    EXPECT_EQ(ChangedAttrs(notebook), "0\n");
}

TEST_F(BusinessPassTest, ARenameRefusedForTheTokenPutsTheServicesNameBackAndCountsAsSent)
{
    const UINT notebook = BusinessNotebook(0);
    Change(notebook, [&](CTran&, CItem& item) { item.SetTextAttr(0, u"Plans, mine"); });
    service.InjectException("renameNotebook", [] {
        OrbisUserException refusal;
        refusal.__set_errorCode(static_cast<quillbox::orbis::OrbisErrorCode::type>(3));
        refusal.__set_parameter("authenticationToken");
        throw refusal;
    });
    EXPECT_TRUE(SendBusiness());
    EXPECT_TRUE(syncLog.AnyLineContains("Unable to rename business notebook \"Plans, mine\". Permission Denied."));
    EXPECT_EQ(m_base.GetItemLabel(notebook), CString(u"Plans"));
    EXPECT_EQ(ChangedAttrs(notebook), "0\n");
}

TEST_F(BusinessPassTest, ANotebookTakenOutOfItsWorkspaceIsSentWithAnEmptyWorkspaceGuid)
{
    const UINT workspace = BusinessWorkspace(0);
    const UINT notebook = BusinessNotebook(0, workspace);
    ASSERT_EQ(m_base.GetNotebookWorkspace(notebook, true), workspace);
    Change(notebook, [&](CTran& t, CItem& item) {
        t.RemoveLink(&item, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0xA0);
        item.SetUIntAttr(Aid(AttrDict::NOTEBOOK_MOVED_FROM_WORKSPACE), 1);
    });
    EXPECT_TRUE(SendBusiness());
    ASSERT_EQ(service.CallsOf("updateNotebook").size(), 1u);
    const auto notebooks = service.NotebooksOf(kUserId);
    ASSERT_EQ(notebooks.size(), 1u);
    EXPECT_TRUE(notebooks[0].__isset.workspaceGuid);
    EXPECT_EQ(notebooks[0].workspaceGuid, "");
    EXPECT_EQ(ChangedAttrs(notebook), "0\n");
}

TEST_F(BusinessPassTest, AMoveIntoAWorkspaceThatForbidsItIsRevertedAndNothingIsSent)
{
    const UINT workspace = BusinessWorkspace(0x8);
    const UINT notebook = BusinessNotebook(0);
    Change(workspace, [&](CTran& t, CItem& item) {
        ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::WORKSPACE_NOTEBOOKLINK), 0x50, notebook));
    });
    EXPECT_TRUE(SendBusiness());
    EXPECT_TRUE(service.CallsOf("updateNotebook").empty());
    EXPECT_TRUE(syncLog.AnyLineContains("because the workspace doesn't allow moving notebooks in"));
    EXPECT_EQ(m_base.GetNotebookWorkspace(notebook, true), 0u);
}

TEST_F(BusinessPassTest, OnlyAViewedTimeSendsOneEventAndTheWorkspaceCountsAsSent)
{
    const UINT workspace = BusinessWorkspace(0x1 | 0x20);
    Sql("UPDATE attrs SET csn = 0;");
    Change(workspace, [&](CTran&, CItem& item) {
        item.SetDateAttr(Aid(AttrDict::WORKSPACE_VIEWED_TIMESTAMP), 46000.5);
    });
    WithSender(
        [&](CSyncSendChanges& sender) {
            sender.SendChangedBusinessWorkspace(workspace);
            EXPECT_TRUE(sender.GetUploadedItems().Contains(workspace));
            EXPECT_TRUE(sender.FinishSend(qbsync::kBusinessScope));
        },
        true);
    EXPECT_EQ(service.CallsOf("sendWorkspaceViewedEvent").size(), 1u);
    EXPECT_TRUE(service.CallsOf("updateWorkspace").empty());
    EXPECT_EQ(ChangedAttrs(workspace), "0\n");
}

TEST_F(BusinessPassTest, AWorkspaceWhoseViewedEventFailsSendsNothingElseAndStaysChanged)
{
    const UINT workspace = BusinessWorkspace(0);
    Sql("UPDATE attrs SET csn = 0;");
    Change(workspace, [&](CTran&, CItem& item) {
        item.SetTextAttr(0, u"Team space, renamed");
        item.SetDateAttr(Aid(AttrDict::WORKSPACE_VIEWED_TIMESTAMP), 46000.5);
    });
    service.InjectException("sendWorkspaceViewedEvent", [] {
        OrbisUserException refusal;
        refusal.__set_errorCode(static_cast<quillbox::orbis::OrbisErrorCode::type>(3));
        refusal.__set_parameter("Workspace.guid");
        throw refusal;
    });
    WithSender(
        [&](CSyncSendChanges& sender) {
            sender.SendChangedBusinessWorkspace(workspace);
            EXPECT_FALSE(sender.GetUploadedItems().Contains(workspace));
        },
        true);
    EXPECT_TRUE(service.CallsOf("updateWorkspace").empty());
    // The name alone goes when the event can be sent.
    WithSender([&](CSyncSendChanges& sender) { sender.SendChangedBusinessWorkspace(workspace); }, true);
    EXPECT_EQ(service.ArgumentsOf("updateWorkspace"), std::vector<std::string>{kWorkspaceGuid});
    EXPECT_EQ(service.WorkspaceOf(kWorkspaceGuid)->name, "Team space, renamed");
}

TEST_F(BusinessPassTest, ExpungedWorkspacesAreLeftAndBusinessNotebooksTakenOffTheList)
{
    ExpungeRows({"00000000-0000-0000-0000-000000000000", kWorkspaceGuid}, qbsync::kWorkspaceKind);
    WithSender(
        [&](CSyncSendChanges& sender) {
            ASSERT_TRUE(sender.LoadExpungedBusinessItems());
            sender.LeaveBusinessWorkspaces();
            EXPECT_EQ(sender.WorkspacesLeft(), 1u);
        },
        true);
    EXPECT_EQ(service.ArgumentsOf("leaveWorkspace"), std::vector<std::string>{kWorkspaceGuid});
    EXPECT_EQ(service.CallsOf("leaveWorkspace")[0].shardId, "b1");
    // The null GUID is passed over; the left workspace's row goes.
    EXPECT_EQ(ExpungeRowCount(), "1\n");
}

TEST_F(BusinessPassTest, AnExpungedBusinessNotebookIsTakenOffTheMembersList)
{
    const std::string expunged = "5babed00-0000-4000-8000-0000000000e1";
    const GUID row = ParseGuid(expunged);
    const GUID shared = ParseGuid(std::string(kSharedGuid));
    const auto hexOf = [](const GUID& guid) {
        return resourcetest::Hex(std::string(reinterpret_cast<const char*>(&guid), sizeof guid));
    };
    // One record of kind 2: length 28, business 5, the shared notebook's GUID.
    Sql("INSERT INTO expunged_items (guid, type, csn, data) VALUES (x'" + hexOf(row) + "', 5, 1, x'020000001c00000005000000" +
        hexOf(shared) + "');");
    WithSender(
        [&](CSyncSendChanges& sender) {
            ASSERT_TRUE(sender.LoadExpungedBusinessItems());
            sender.RemoveBusinessNotebooksFromList();
        },
        true);
    const auto settings = service.RecipientSettings();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].first, kSharedGuid);
    EXPECT_TRUE(settings[0].second.__isset.inMyList);
    EXPECT_FALSE(settings[0].second.inMyList);
    EXPECT_FALSE(settings[0].second.__isset.stack);
    EXPECT_EQ(ExpungeRowCount(), "0\n");
}

TEST(TrimSpacesTest, OnlyBlanksAtBothEndsGo)
{
    const struct {
        const char* text;
        const char* trimmed;
        bool left;
    } cases[] = {{"  Stack  ", "Stack", true}, {"\tTab ", "\tTab", true}, {"   ", "", false}, {"", "", false}};
    for (const auto& test : cases) {
        std::string text = test.text;
        EXPECT_EQ(qbsync::TrimSpaces(text), test.left) << test.text;
        EXPECT_EQ(text, test.trimmed);
    }
}

}  // namespace
