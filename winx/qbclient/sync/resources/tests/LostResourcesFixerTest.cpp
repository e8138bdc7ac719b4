// Notes whose qb-media elements reference resources the note database lacks
// are repaired from the stand-in service; those that stay incomplete are
// tagged. The judgement of each element is logged to the application log.

#include "qbclient/sync/resources/LostResourcesFixer.h"
#include "qbclient/sync/resources/tests/ResourceFixture.h"

namespace {

using namespace resourcetest;

class CRecordingCallback : public qbsync::ILostResourcesFixerCallback {
public:
    std::vector<std::string> events;
    bool cancelFirst = false;

    void OnStart(qbsync::CLostResourcesFixer&) override { events.push_back("start"); }
    void OnProgress(qbsync::CLostResourcesFixer&, UINT, UINT handled, UINT total, bool& cancel) override
    {
        events.push_back("progress " + std::to_string(handled) + "/" + std::to_string(total));
        cancel = cancelFirst;
    }
    void OnFinish(qbsync::CLostResourcesFixer&) override { events.push_back("finish"); }
};

class LostResourcesFixerTest : public CResourceTest {
protected:
    static std::u16string Media(const std::string& hash, const char* type)
    {
        return winx::Utf8ToUtf16("<qb-media hash=\"" + hash + "\" type=\"" + type + "\"/>");
    }
    static CString Note(const std::u16string& body)
    {
        return CString((u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><qb-note>" + body + u"</qb-note>").c_str());
    }
    bool Logged(const std::string& line) const
    {
        for (const CString& entry : appLog.Lines(LOG_LEVEL_INFO)) {
            if (entry.ToUtf8() == line)
                return true;
        }
        return false;
    }
    UINT TagOf(UINT note)
    {
        return m_base.GetFirstLink(note, Aid(AttrDict::CATEGORY), 0xD0);
    }
};

TEST_F(LostResourcesFixerTest, EmptyListReportsStartAndFinishOnly)
{
    CRecordingCallback callback;
    qbsync::CLostResourcesFixer fixer(m_base, &callback);
    EXPECT_FALSE(fixer.FixLostResources(CUidVector()));
    EXPECT_EQ(callback.events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_TRUE(Logged("[LostResourcesFixer] Scanned 0 notes for lost resources, found 0 notes"));
}

TEST_F(LostResourcesFixerTest, UpperCaseHashIsRepairedFromTheServiceAndNotTagged)
{
    const std::string hash = ServiceResource("7e5a0c11-0000-4000-8000-0000000000aa", "lost bytes", "image/png");
    std::string upper = Hex(hash);
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const UINT note = NewNote(kNoteGuid, Note(Media(upper, "image/png")).GetString());
    qbsync::CLostResourcesFixer fixer(m_base);
    CUidVector notes;
    notes.Insert(note);
    EXPECT_FALSE(fixer.FixLostResources(notes));
    EXPECT_TRUE(Logged("Missing note " + std::to_string(note) + " resource '" + Hex(hash) + "', type 'image/png'"));
    std::vector<UINT> resources;
    m_base.GetNoteResources(note, resources);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_TRUE(m_base.IsResourceDataAvailable(resources[0]));
    EXPECT_EQ(fixer.GetTagUid(), 0u);
    EXPECT_EQ(m_base.FindTagByName(u"[Notes with lost resoures]"), 0u);
    EXPECT_EQ(fixer.GetScannedCount(), 1u);
}

TEST_F(LostResourcesFixerTest, NoteThatStaysIncompleteIsTagged)
{
    const std::string known = ServiceResource("7e5a0c11-0000-4000-8000-0000000000aa", "found", "text/plain");
    const std::string gone(32, 'e');
    // The missing hash twice: asked for once, logged twice.
    const UINT note = NewNote(kNoteGuid, Note(Media(Hex(known), "text/plain") + Media(gone, "image/gif") +
                                              Media(gone, "image/gif") + u"<qb-media type=\"x/y\"/>")
                                             .GetString());
    qbsync::CLostResourcesFixer fixer(m_base);
    CUidVector notes;
    notes.Insert(note);
    EXPECT_TRUE(fixer.FixLostResources(notes));
    EXPECT_TRUE(fixer.GetFlaggedNotes().Contains(note));
    ASSERT_NE(fixer.GetTagUid(), 0u);
    EXPECT_EQ(TagOf(note), fixer.GetTagUid());
    EXPECT_EQ(m_base.FindTagByName(u"[Notes with lost resoures]"), fixer.GetTagUid());
    EXPECT_EQ(service.CallsOf("getResourceByHash").size(), 2u);
    const auto lines = appLog.Lines(LOG_LEVEL_INFO);
    const std::string missing = "Missing note " + std::to_string(note) + " resource '" + gone + "', type 'image/gif'";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const CString& l) { return l.ToUtf8() == missing; }), 2);
    EXPECT_TRUE(Logged("Missing note " + std::to_string(note) + " resource hash, type 'x/y'"));
    EXPECT_TRUE(Logged("[LostResourcesFixer] Scanned 1 notes for lost resources, found 1 notes"));
}

TEST_F(LostResourcesFixerTest, MismatchingTypeWithDataPresentIsNotRetrieved)
{
    const std::string body = "present";
    const UINT note = NewNote();
    Create([&](CTran& t) {
        CItem* resource = m_base.CreateResourceForNote(t, note, nullptr, body.data(), static_cast<UINT>(body.size()));
        if (resource)
            resource->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/jpeg");
        return resource;
    });
    Change(note, [&](CTran&, CItem& item) {
        ASSERT_TRUE(m_base.SetNoteContent(&item, Note(Media(Hex(Md5Bytes(body)), "image/png")).GetString()));
    });
    qbsync::CLostResourcesFixer fixer(m_base);
    CUidVector notes;
    notes.Insert(note);
    EXPECT_FALSE(fixer.FixLostResources(notes));
    EXPECT_TRUE(Logged("Mismatching note " + std::to_string(note) + " resource '" + Hex(Md5Bytes(body)) +
                       "' type 'image/png', stored type 'image/jpeg'"));
    EXPECT_TRUE(service.CallsOf("getResourceByHash").empty());
}

TEST_F(LostResourcesFixerTest, CancelInTheFirstProgressStopsAfterOneNote)
{
    CRecordingCallback callback;
    callback.cancelFirst = true;
    qbsync::CLostResourcesFixer fixer(m_base, &callback);
    CUidVector notes;
    notes.Insert(NewNote(kNoteGuid, Note(u"<div>a</div>").GetString()));
    notes.Insert(NewNote("0b1e7c2a-0000-4000-8000-000000000002", Note(u"<div>b</div>").GetString()));
    EXPECT_FALSE(fixer.FixLostResources(notes));
    EXPECT_EQ(fixer.GetScannedCount(), 1u);
    EXPECT_EQ(callback.events, (std::vector<std::string>{"start", "progress 1/2", "finish"}));
}

TEST_F(LostResourcesFixerTest, InkNoteIsNeverScanned)
{
    const std::string missing(32, 'a');
    const UINT note = NewNote(kNoteGuid, Note(Media(missing, "application/vnd.quillbox.ink")).GetString());
    ASSERT_EQ(m_base.GetNoteContentType(note), 4);
    qbsync::CLostResourcesFixer fixer(m_base);
    CUidVector notes;
    notes.Insert(note);
    EXPECT_FALSE(fixer.FixLostResources(notes));
    EXPECT_EQ(fixer.GetScannedCount(), 1u);
    EXPECT_FALSE(appLog.Contains("Missing note"));
    EXPECT_TRUE(service.CallsOf("getResourceByHash").empty());
}

TEST_F(LostResourcesFixerTest, BrokenContentIsLoggedAndSkipped)
{
    const UINT note = NewNote(kNoteGuid, u"<qb-note><div a=b></div></qb-note>");
    qbsync::CLostResourcesFixer fixer(m_base);
    CUidVector notes;
    notes.Insert(note);
    EXPECT_FALSE(fixer.FixLostResources(notes));
    EXPECT_TRUE(Logged("[LostResourcesFixer] Error parsing note " + std::to_string(note) + " QBML content"));
}

}  // namespace
