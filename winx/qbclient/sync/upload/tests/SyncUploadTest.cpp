// The upload pass against the stand-in service and real database files:
// what one run sends of a seeded account and in which order, what it
// stores back, what a second run leaves alone, refusals, name clashes and
// a stop in the middle.

#include "qbclient/sync/run/tests/AccountSyncFixture.h"

#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using namespace accountsynctest;
using qbsync::CSyncSendChanges;
using qbsync::SyncTaskState;

constexpr const char* kQbml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE qb-note SYSTEM \"qbml.dtd\"><qb-note>text</qb-note>";

// A real PNG of the system when there is one, else the signature and header.
std::string PngBytes(std::string& path)
{
    for (const char* candidate : {"/usr/share/gitweb/static/git-logo.png", "/usr/share/pixmaps/debian-logo.png"}) {
        std::ifstream file(candidate, std::ios::binary);
        if (file) {
            path = candidate;
            return std::string(std::istreambuf_iterator<char>(file), {});
        }
    }
    return std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
}

// The hexadecimal digest md5sum gives for the file.
std::string Md5SumOf(const std::string& path)
{
    std::string output;
    if (FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r")) {
        char buffer[128] = {};
        if (fgets(buffer, sizeof buffer, pipe))
            output.assign(buffer, 32);
        pclose(pipe);
    }
    return output;
}

std::string Hex(const std::string& bytes)
{
    return BytesToHex(bytes.data(), static_cast<UINT>(bytes.size())).ToUtf8();
}

class SyncUploadTest : public CAccountSyncTest {
protected:
    UINT LocalNotebook(const char16_t* name, UINT flags = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); },
                      [&](CTran&, CItem& item) {
                          if (flags)
                              m_base.ModifyItemFlags(&item, Aid(AttrDict::FLAGS), 0, flags);
                      });
    }
    UINT LocalTag(const char16_t* name) { return Create([&](CTran& t) { return m_base.CreateTagItem(t, name); }); }
    UINT LocalNote(UINT notebook, const char16_t* title)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran& t, CItem& note) {
                          ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, kQbml));
                          ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &note, notebook, nullptr));
                      });
    }
    // A resource named by its data's MD5, as the store names resources.
    UINT ResourceOf(UINT note, const std::string& data)
    {
        CMd5 md5;
        md5.Compute(data.data(), data.size());
        const CString hash = BytesToHex(md5.GetDigest(), CMd5::kDigestSize);
        const UINT uid = Create([&](CTran& t) { return m_base.CreateResourceItem(t, hash.GetString()); },
                                [&](CTran&, CItem& resource) {
                                    ASSERT_TRUE(m_base.SetResourceDataInline(resource, data.data(),
                                                                             static_cast<UINT>(data.size())));
                                    resource.SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png");
                                });
        Change(note, [&](CTran& t, CItem& item) { ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::RESOURCE), 0x50, uid)); });
        return uid;
    }
    UINT Usn(UINT uid) { return m_base.GetUInt(uid, Aid(AttrDict::USN)); }
    std::string GuidOf(UINT uid)
    {
        GUID guid = GUID_NULL;
        m_base.GetItemGuid(uid, guid);
        return guid == GUID_NULL ? std::string() : GuidToStdString(guid);
    }
    size_t CallCount(const char* method) { return service.CallsOf(method).size(); }
    size_t ChangeCalls()
    {
        size_t count = 0;
        for (const char* method : {"createTag", "updateTag", "createNotebook", "updateNotebook", "createSearch",
                                   "updateSearch", "createNote", "updateNote"})
            count += CallCount(method);
        return count;
    }

    // One upload pass on a connected client, outside a whole run.
    template <class Work>
    void WithSender(Work&& work)
    {
        qbsync::CNoteStoreClient client;
        qbsync::CQBBaseNoteDatabase database(m_base);
        ASSERT_TRUE(client.ConnectToAccountShard(&database));
        CSyncSendChanges sender(&m_base, nullptr, &client);
        work(sender);
    }
};

TEST_F(SyncUploadTest, OneRunSendsTheSeededAccountAndASecondRunSendsNothing)
{
    const UINT inbox = LocalNotebook(u"Inbox");
    const UINT travel = LocalNotebook(u"Travel");
    const UINT local = LocalNotebook(u"Kept here", 0x2);
    // A > B > C, made in the order C, A, B.
    const UINT c = LocalTag(u"C");
    const UINT a = LocalTag(u"A");
    const UINT b = LocalTag(u"B");
    ASSERT_TRUE(m_base.SetTagParent(b, a));
    ASSERT_TRUE(m_base.SetTagParent(c, b));
    const UINT search = Create([&](CTran& t) { return m_base.CreateSavedSearchItem(t, u"Recent"); },
                               [&](CTran&, CItem& item) { item.SetTextAttr(Aid(AttrDict::QUERY), u"created:day-1"); });
    const UINT plain = LocalNote(inbox, u"plain");
    const UINT second = LocalNote(inbox, u"second");
    const UINT withPicture = LocalNote(travel, u"with picture");
    const UINT kept = LocalNote(local, u"kept here");
    std::string pngPath;
    const std::string png = PngBytes(pngPath);
    const UINT picture = ResourceOf(withPicture, png);

    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);

    // Parents first, whatever the order of making.
    const auto tags = service.TagsOf(kUserId);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].name, "A");
    EXPECT_EQ(tags[1].name, "B");
    EXPECT_EQ(tags[2].name, "C");
    EXPECT_EQ(tags[2].parentGuid, tags[1].guid);
    // Two notebooks, both before any note; nothing of the local notebook.
    const auto calls = service.Calls();
    size_t lastNotebook = 0, firstNote = calls.size();
    for (size_t index = 0; index < calls.size(); ++index) {
        if (calls[index].method == "createNotebook")
            lastNotebook = index;
        if (calls[index].method == "createNote" && firstNote == calls.size())
            firstNote = index;
    }
    EXPECT_EQ(CallCount("createNotebook"), 2u);
    EXPECT_LT(lastNotebook, firstNote);
    const auto notes = service.NotesOf(kUserId);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(GuidOf(kept).empty());
    EXPECT_TRUE(GuidOf(local).empty());

    // The picture went up whole, its hash that of md5sum.
    const auto sentPicture =
        std::find_if(notes.begin(), notes.end(), [](const auto& note) { return note.title == "with picture"; });
    ASSERT_NE(sentPicture, notes.end());
    ASSERT_EQ(sentPicture->resources.size(), 1u);
    EXPECT_EQ(sentPicture->resources[0].data.body, png);
    if (!pngPath.empty()) {
        EXPECT_EQ(Hex(sentPicture->resources[0].data.bodyHash), Md5SumOf(pngPath));
    }
    EXPECT_EQ(sentPicture->notebookGuid, GuidOf(travel));

    // Every sent item holds the service's USN.
    for (size_t index = 0; index < tags.size(); ++index)
        EXPECT_EQ(Usn(UidOf(tags[index].guid)), static_cast<UINT>(tags[index].updateSequenceNum));
    for (const auto& notebook : service.NotebooksOf(kUserId))
        EXPECT_EQ(Usn(UidOf(notebook.guid)), static_cast<UINT>(notebook.updateSequenceNum)) << notebook.name;
    for (const auto& note : notes)
        EXPECT_EQ(Usn(UidOf(note.guid)), static_cast<UINT>(note.updateSequenceNum)) << note.title;
    EXPECT_EQ(GuidOf(picture), sentPicture->resources[0].guid);
    EXPECT_EQ(Usn(picture), static_cast<UINT>(sentPicture->resources[0].updateSequenceNum));
    ASSERT_EQ(service.SearchesOf(kUserId).size(), 1u);
    EXPECT_EQ(Usn(search), static_cast<UINT>(service.SearchesOf(kUserId)[0].updateSequenceNum));
    EXPECT_NE(Usn(plain), 0u);
    EXPECT_NE(Usn(second), 0u);

    // Only the local notebook and its note still count as changed.
    EXPECT_EQ(Sql("select distinct a.uid from attrs a join items i using(uid) where a.csn>0 and i.type>0 and "
                  "(a.afl&4096)=0 order by a.uid"),
              std::to_string(std::min(local, kept)) + "\n" + std::to_string(std::max(local, kept)) + "\n");

    for (int level = qbsync::SYNC_LOG_ERROR; level <= qbsync::SYNC_LOG_DEBUG; ++level) {
        for (const std::string& line : syncLog.Lines(level))
            EXPECT_EQ(line.find(standin_test::kAccountToken), std::string::npos) << line;
    }

    syncLog.Clear();
    const size_t changeCalls = ChangeCalls();
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    EXPECT_FALSE(syncLog.AnyLineContains("[SyncSendChanges] Updating server items"));
    EXPECT_EQ(ChangeCalls(), changeCalls);
}

TEST_F(SyncUploadTest, AnOverlongTitleIsRefusedForGoodAndAQuotaRefusalIsSentAgain)
{
    // The title limit is the service's to enforce here.
    m_commitFlags = QBBASE_COMMIT_NO_LIMIT_CHECK;
    const UINT inbox = LocalNotebook(u"Inbox");
    // Notes go in uid order: the first create meets the quota fault.
    const UINT quota = LocalNote(inbox, u"over quota");
    const UINT overlong = LocalNote(inbox, CString(u'x', 300).GetString());
    service.InjectException("createNote", [] {
        quillbox::orbis::OrbisUserException refusal;
        refusal.__set_errorCode(static_cast<quillbox::orbis::OrbisErrorCode::type>(7));
        refusal.__set_parameter("Accounting.uploadLimit");
        throw refusal;
    });
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);

    const UINT errorAid = Aid(AttrDict::SYNC_ERRORINFO);
    EXPECT_EQ(m_base.GetText(overlong, errorAid, 0), CString(u"Note.title (LEN_TOO_LONG)"));
    EXPECT_EQ(m_base.GetText(overlong, errorAid, 1), CString(u"LEN_TOO_LONG"));
    EXPECT_EQ(m_base.GetText(overlong, errorAid, 2), CString(u"Note.title"));
    // The refusal mark is kept in the store's own form: the store's readers,
    // its note table and the next upload all see it.
    EXPECT_EQ(m_base.GetFlags(overlong, Aid(AttrDict::LOCAL_FLAGS)), 0x4u);
    EXPECT_EQ(Sql("select local_flags from note_attr where uid=" + std::to_string(overlong)), "4\n");
    EXPECT_FALSE(m_base.IsSyncableNote(overlong));
    EXPECT_EQ(m_base.GetText(quota, errorAid, 1), CString(u"QUOTA_REACHED"));
    EXPECT_EQ(m_base.GetFlags(quota, Aid(AttrDict::LOCAL_FLAGS)), 0u);
    EXPECT_TRUE(m_base.IsSyncableNote(quota));

    // The next run sends the quota note again, the overlong one not.
    const size_t creates = CallCount("createNote");
    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);
    const auto tries = service.CallsOf("createNote");
    EXPECT_EQ(tries.size(), creates + 1);
    EXPECT_FALSE(GuidOf(quota).empty());
    EXPECT_TRUE(GuidOf(overlong).empty());
}

TEST_F(SyncUploadTest, ANoteTheStoreMarksUnsyncableIsNotSent)
{
    const UINT inbox = LocalNotebook(u"Inbox");
    const UINT marked = LocalNote(inbox, u"kept here");
    // The mark as the store keeps it (LOCAL_FLAGS, local only), with no
    // refusal text beside it.
    Change(marked, [&](CTran&, CItem& note) { m_base.ModifyItemFlags(&note, Aid(AttrDict::LOCAL_FLAGS), 0, 0x2); });

    EXPECT_EQ(RunSync()->GetState(), SyncTaskState::Completed);

    EXPECT_TRUE(syncLog.HasLine(qbsync::SYNC_LOG_INFO,
                                "[SyncSendChanges] Skipping note \"kept here\" flagged as unsyncable (0x2)"));
    EXPECT_EQ(CallCount("createNote"), 0u);
    EXPECT_TRUE(GuidOf(marked).empty());
}

}  // namespace
