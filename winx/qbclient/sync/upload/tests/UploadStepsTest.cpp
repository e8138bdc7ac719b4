// The upload's steps one by one: expunge data records, numbered names,
// name clashes and count limits of containers against the stand-in, and a
// stop in the middle of the notes.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include <cstring>
#include <vector>

namespace {

using namespace accountsynctest;
using qbsync::CSyncSendChanges;
using qbsync::ExpungedItemRecord;
using qbsync::ParseExpungedItemData;

void PutU32(std::vector<BYTE>& data, size_t at, UINT value)
{
    for (int byte = 0; byte < 4; ++byte)
        data[at + byte] = static_cast<BYTE>(value >> (8 * byte));
}

// One record of `kind` and `length` at the start of `size` bytes.
std::vector<BYTE> Record(UINT kind, UINT length, size_t size)
{
    std::vector<BYTE> data(size, 0xAB);
    PutU32(data, 0, kind);
    PutU32(data, 4, length);
    return data;
}

TEST(ExpungedItemDataTest, RecordsThatDoNotFitTheirLengthOrFieldsGiveNoRecord)
{
    for (UINT length : {0u, 4u, 7u, 27u}) {
        const auto data = Record(2, length, 64);
        ExpungedItemRecord record;
        EXPECT_FALSE(ParseExpungedItemData(data.data(), data.size(), record)) << "length " << length;
    }
    // A record longer than the bytes left, and a blob shorter than a header.
    const auto beyond = Record(2, 80, 64);
    ExpungedItemRecord record;
    EXPECT_FALSE(ParseExpungedItemData(beyond.data(), beyond.size(), record));
    EXPECT_FALSE(ParseExpungedItemData(beyond.data(), 7, record));
}

TEST(ExpungedItemDataTest, TheNotebookGuidRecordWinsOverTheSharedNotebookId)
{
    std::vector<BYTE> data = Record(1, 24, 24 + 28);
    PutU32(data, 8, 77);
    PutU32(data, 16, 0x01020304);
    PutU32(data, 20, 0);
    PutU32(data, 24, 2);
    PutU32(data, 28, 28);
    PutU32(data, 32, 77);
    const GUID guid = ParseGuid("0a0b0c0d-0000-4000-8000-000000000042");
    std::memcpy(&data[36], &guid, sizeof guid);

    ExpungedItemRecord record;
    ASSERT_TRUE(ParseExpungedItemData(data.data(), data.size(), record));
    EXPECT_EQ(record.kind, 2u);
    EXPECT_EQ(record.businessId, 77u);
    EXPECT_EQ(record.notebookGuid, guid);

    ASSERT_TRUE(ParseExpungedItemData(data.data(), 24, record));
    EXPECT_EQ(record.kind, 1u);
    EXPECT_EQ(record.sharedNotebookId, 0x01020304);
}

TEST(NumberedNameTest, TheNameIsCutToFitTheSuffixButNeverInsideASurrogatePair)
{
    const CString ninetyNine(u'n', 99);
    EXPECT_EQ(qbsync::MakeNumberedName(ninetyNine, 2, 100), CString(u'n', 96) + u" [2]");
    EXPECT_EQ(qbsync::MakeNumberedName(u"Work", 2, 100), CString(u"Work [2]"));
    // 95 units, then a pair at units 96 and 97: a cut at 96 would split it.
    CString withPair(u'p', 95);
    withPair += u"\U0001F600xx";
    EXPECT_EQ(qbsync::MakeNumberedName(withPair, 3, 100), CString(u'p', 95) + u" [3]");
    // No room for any of the name: kept whole.
    EXPECT_EQ(qbsync::MakeNumberedName(u"abc", 2, 3), CString(u"abc [2]"));
}

class UploadStepsTest : public CAccountSyncTest {
protected:
    UINT LocalNotebook(const char16_t* name, const GUID* guid = nullptr)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name, guid); });
    }
    UINT LocalNote(UINT notebook, const char16_t* title)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran& t, CItem& note) {
                          ASSERT_TRUE(m_base.SetNoteContentUtf8(
                              &note, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qb-note>x</qb-note>"));
                          ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &note, notebook, nullptr));
                      });
    }
    template <class Work>
    void WithSender(Work&& work)
    {
        qbsync::CNoteStoreClient client;
        qbsync::CQBBaseNoteDatabase database(m_base);
        ASSERT_TRUE(client.ConnectToAccountShard(&database));
        CSyncSendChanges sender(&m_base, nullptr, &client);
        work(sender);
    }
    std::string GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return guid == GUID_NULL ? std::string() : GuidToStdString(guid);
    }
    UINT SyncFlags() { return m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::SYNC_FLAGS)); }
};

TEST_F(UploadStepsTest, ANewNotebookTakesOverTheServicesNotebookOfItsName)
{
    const std::string serviceWork = service.PutNotebook(kUserId, Notebook("work"));
    const UINT work = LocalNotebook(u"Work");
    WithSender([&](CSyncSendChanges& sender) { sender.SendChangedNotebook(work); });
    EXPECT_EQ(GuidOf(work), serviceWork);
    EXPECT_EQ(service.CallsOf("updateNotebook").size(), 1u);
    EXPECT_EQ(service.NotebooksOf(kUserId).size(), 1u);
}

TEST_F(UploadStepsTest, ANotebookWhoseServiceNamesakeIsExpungedHereIsCreatedAsWorkTwo)
{
    const std::string serviceWork = service.PutNotebook(kUserId, Notebook("Work"));
    // The service's Work was deleted here and that is not sent yet.
    const GUID serviceGuid = ParseGuid(serviceWork);
    const UINT gone = LocalNotebook(u"Old work", &serviceGuid);
    ASSERT_TRUE(m_base.DeleteItemNow(gone, nullptr));
    ASSERT_TRUE(m_base.HasPendingExpunge(ParseGuid(serviceWork)));
    const UINT work = LocalNotebook(u"Work");
    WithSender([&](CSyncSendChanges& sender) { sender.SendChangedNotebook(work); });
    EXPECT_EQ(m_base.GetItemLabel(work), CString(u"Work [2]"));
    const auto notebooks = service.NotebooksOf(kUserId);
    ASSERT_EQ(notebooks.size(), 2u);
    EXPECT_EQ(notebooks[1].name, "Work [2]");
    EXPECT_EQ(GuidOf(work), notebooks[1].guid);
}

TEST_F(UploadStepsTest, ARenameTakenOnTheServiceGoesUpNumberedAndTheLocalNameFollows)
{
    service.PutNotebook(kUserId, Notebook("Travel"));
    const std::string mine = service.PutNotebook(kUserId, Notebook("Trips"));
    const GUID mineGuid = ParseGuid(mine);
    const UINT trips = LocalNotebook(u"Travel", &mineGuid);
    WithSender([&](CSyncSendChanges& sender) {
        sender.SendChangedNotebook(trips);
        EXPECT_TRUE(sender.GetUploadedItems().Contains(trips));
    });
    EXPECT_EQ(service.CallsOf("updateNotebook").size(), 2u);
    EXPECT_EQ(service.NotebooksOf(kUserId)[1].name, "Travel [2]");
    EXPECT_EQ(m_base.GetItemLabel(trips), CString(u"Travel [2]"));
}

TEST_F(UploadStepsTest, ThreeClashesOfAnUpdateRecordTheConflictInsteadOfASend)
{
    for (const char* name : {"Travel", "Travel [2]", "Travel [3]", "Travel [4]"})
        service.PutNotebook(kUserId, Notebook(name));
    const std::string mine = service.PutNotebook(kUserId, Notebook("Trips"));
    const GUID mineGuid = ParseGuid(mine);
    const UINT trips = LocalNotebook(u"Travel", &mineGuid);
    WithSender([&](CSyncSendChanges& sender) {
        sender.SendChangedNotebook(trips);
        EXPECT_FALSE(sender.GetUploadedItems().Contains(trips));
        ASSERT_EQ(sender.FailedItems().count(trips), 1u);
        EXPECT_EQ(sender.FailedItems().at(trips).errorCode, 10);
        EXPECT_EQ(sender.FailedItems().at(trips).errorText, "Notebook.name");
    });
    EXPECT_EQ(service.CallsOf("updateNotebook").size(), 3u) << "no fourth call";
}

TEST_F(UploadStepsTest, AFullAccountIsListedFirstOnTheNextPassAndRefusedLocally)
{
    service.PutNotebook(kUserId, Notebook("Only"));
    service.SetCountLimit(kUserId, "Notebook", 1);
    // The account's limit as the download stored it.
    const UINT limitAid = Aid(AttrDict::USERNOTEBOOKCOUNTMAX);
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), limitAid, 1));
    const UINT extra = LocalNotebook(u"Extra");
    WithSender([&](CSyncSendChanges& sender) {
        try {
            sender.SendChangedNotebook(extra);
            ADD_FAILURE() << "the service's limit passes on";
        } catch (const quillbox::orbis::OrbisUserException& refusal) {
            EXPECT_EQ(refusal.errorCode, 6);
            EXPECT_EQ(refusal.parameter, "Notebook");
        }
    });
    EXPECT_EQ(SyncFlags() & 0x1, 0x1u);
    const size_t creates = service.CallsOf("createNotebook").size();
    WithSender([&](CSyncSendChanges& sender) {
        try {
            sender.SendChangedNotebook(extra);
            ADD_FAILURE() << "the local limit passes on";
        } catch (const quillbox::orbis::OrbisUserException& refusal) {
            EXPECT_EQ(refusal.parameter, "local: Notebook");
        }
    });
    EXPECT_EQ(service.CallsOf("createNotebook").size(), creates);
    // Room again: the flag is cleared and the notebook created.
    service.SetCountLimit(kUserId, "Notebook", 5);
    ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), limitAid, 5));
    WithSender([&](CSyncSendChanges& sender) { sender.SendChangedNotebook(extra); });
    EXPECT_EQ(SyncFlags() & 0x1, 0u);
    EXPECT_FALSE(GuidOf(extra).empty());
}

TEST_F(UploadStepsTest, AStopAmongTheNotesClearsOnlyWhatTheServiceAccepted)
{
    const UINT inbox = LocalNotebook(u"Inbox");
    const UINT first = LocalNote(inbox, u"first");
    const UINT second = LocalNote(inbox, u"second");
    // The stop is asked while the first note is on its way.
    service.InjectException("createNote", [] { qbsync::SyncContext().m_stop = true; });
    WithSender([&](CSyncSendChanges& sender) {
        EXPECT_THROW(sender.SendChanges(), qbsync::CSyncException);
    });
    qbsync::SyncContext().m_stop = false;
    EXPECT_FALSE(GuidOf(first).empty());
    EXPECT_TRUE(GuidOf(second).empty());
    const std::string changed = Sql("select distinct uid from attrs where csn>0 and (afl&4096)=0 and uid in (" +
                                    std::to_string(first) + "," + std::to_string(second) + ")");
    EXPECT_EQ(changed, std::to_string(second) + "\n");
}

TEST_F(UploadStepsTest, AChildTagWaitsForItsParentsGuid)
{
    const UINT parent = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"parent"); });
    const UINT child = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"child"); });
    ASSERT_TRUE(m_base.SetTagParent(child, parent));
    WithSender([&](CSyncSendChanges& sender) { sender.SendChangedTag(child); });
    EXPECT_TRUE(service.CallsOf("createTag").empty());
    EXPECT_TRUE(syncLog.AnyLineContains("[SyncSendChanges] Skipping tag \"child\" with yet unsynced parent tag "
                                        "\"parent\""));
}

TEST_F(UploadStepsTest, ANoteTheServiceLostKeepsItsUnsentEditsInACopyWithoutGuid)
{
    const std::string notebookGuid = service.PutNotebook(kUserId, Notebook("Inbox"));
    const GUID inboxGuid = ParseGuid(notebookGuid);
    const UINT inbox = LocalNotebook(u"Inbox", &inboxGuid);
    const UINT lost = LocalNote(inbox, u"edited offline");
    const GUID lostGuid = ParseGuid("0d0d0d0d-0000-4000-8000-00000000dead");
    ASSERT_TRUE(m_base.SetItemGuid(lost, lostGuid));
    WithSender([&](CSyncSendChanges& sender) {
        sender.LoadChangedItems(qbsync::kAccountScope);
        ASSERT_TRUE(sender.ChangedNotes().Contains(lost));
        sender.SendChangedNotes();
    });
    EXPECT_FALSE(m_base.ItemExists(lost));
    EXPECT_FALSE(m_base.HasPendingExpunge(lostGuid)) << "nothing is left to expunge on the service";
    std::vector<UINT> notes;
    m_base.GetNotebookNotesAndResources(inbox, notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(m_base.GetItemLabel(notes[0]), CString(u"edited offline"));
    EXPECT_TRUE(GuidOf(notes[0]).empty());
    // The copy is a local change: the next pass creates it.
    WithSender([&](CSyncSendChanges& sender) {
        sender.LoadChangedItems(qbsync::kAccountScope);
        EXPECT_TRUE(sender.ChangedNotes().Contains(notes[0]));
    });
}

TEST_F(UploadStepsTest, ATagParentCycleEndsTheDepthSort)
{
    const UINT a = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"a"); });
    const UINT b = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"b"); });
    ASSERT_TRUE(m_base.SetTagParent(b, a));
    // A damaged database: a's parent is b, written behind the store's back
    // (the store refuses a cycle): b's parent row, copied onto a with b's
    // uid as its target.
    const std::string parentAid = std::to_string(Aid(AttrDict::SUBCATEGORY));
    const auto uidHex = [](UINT uid) {
        char text[9];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X", uid & 0xFF, (uid >> 8) & 0xFF, (uid >> 16) & 0xFF,
                      uid >> 24);
        return std::string(text);
    };
    const std::string hexOfB = uidHex(b);
    ASSERT_EQ(Sql("select hex(data) from attrs where uid=" + std::to_string(b) + " and aid=" + parentAid),
              uidHex(a) + "\n");
    Sql("insert into attrs (uid, aid, afl, csn, data) select " + std::to_string(a) + ", aid, afl, csn, x'" + hexOfB +
        "' from attrs where uid=" + std::to_string(b) + " and aid=" + parentAid);
    ASSERT_EQ(m_base.GetTagParent(a), b);
    WithSender([&](CSyncSendChanges& sender) { EXPECT_NO_THROW(sender.SendChanges()); });
    EXPECT_EQ(service.CallsOf("createTag").size(), 0u) << "neither tag has a parent with a GUID";
}

}  // namespace
