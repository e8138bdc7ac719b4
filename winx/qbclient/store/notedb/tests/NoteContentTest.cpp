// A note's content stored with its character count and digest, read back
// from whichever index holds it, measured with its resources, compared by
// digest, and the ink test; the small note setters.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/core/crypto/Md5.h"

#include <array>

namespace {

using attrtest::CAttrTablesTest;

using Digest = std::array<BYTE, 16>;

Digest Md5Of(const std::string& bytes)
{
    CMd5 md5;
    md5.Compute(bytes.data(), bytes.size());
    Digest digest;
    std::copy(md5.GetDigest(), md5.GetDigest() + 16, digest.begin());
    return digest;
}

const char kInk[] = "<qb-note><qb-media type=\"application/vnd.quillbox.ink\" hash=\"00\"/></qb-note>";

class NoteContentTest : public CAttrTablesTest {
protected:
    UINT NoteWith(const std::function<void(CTran&, CItem&)>& fill)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); }, fill);
    }
    UINT NoteWithContent(const std::string& utf8)
    {
        return NoteWith([&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, utf8.c_str())); });
    }
};

TEST_F(NoteContentTest, ContentIsCountedDigestedAndReadBack)
{
    struct Case {
        const char* name;
        std::string content;
        UINT length;
        int type;
    };
    const Case cases[] = {
        {"ascii", "<qb-note>abc</qb-note>", 22, 1},
        {"two-byte", "<qb-note>caf\xC3\xA9</qb-note>", 23, 1},
        {"malformed", "<qb-note>\xC3(</qb-note>", 0, 1},
        {"ink", kInk, 76, 4},
        {"long ink", std::string("<qb-note>") + std::string(260, ' ') + kInk + "</qb-note>", 355, 1},
    };
    for (const Case& c : cases) {
        const UINT note = NoteWithContent(c.content);
        EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::CONTENT_LENGTH)), c.length) << c.name;
        EXPECT_EQ(m_base.GetNoteContentType(note), c.type) << c.name;
        const Digest digest = Md5Of(c.content);
        EXPECT_TRUE(m_base.IsNoteContentMd5(note, digest.data())) << c.name;
        std::string back;
        EXPECT_TRUE(m_base.GetNoteContentUtf8(note, back)) << c.name;
        EXPECT_EQ(back, c.content) << c.name;
        EXPECT_EQ(m_base.GetNoteContentSize(note), c.content.size()) << c.name;
        {
            CSharedLockGuard hold(&m_base.GetLock());
            CTran tran(&m_base);
            EXPECT_EQ(m_base.GetNoteContentSizeInTran(tran, note), c.content.size()) << c.name;
        }
    }
    EXPECT_EQ(m_base.GetNoteContentType(0), -1);
}

TEST_F(NoteContentTest, InkContentIsAShortNoteWithAnInkMediaChild)
{
    struct Case {
        std::string qbml;
        bool ink;
    };
    const Case cases[] = {
        {kInk, true},
        {"<qb-note><div><qb-media type=\"application/vnd.quillbox.ink\"/></div></qb-note>", false},
        {"<qb-note><qb-media type=\"image/png\"/><qb-media type=\"application/vnd.quillbox.ink\"/></qb-note>", true},
        {"<qb-note><qb-media type=\"application/VND.quillbox.ink\"/></qb-note>", false},
        {std::string(257 - 9, ' ') + "<qb-note/>", false},
        {"<qb-note>", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CQBBase::IsInkNoteContentUtf8(c.qbml), c.ink) << c.qbml;
        EXPECT_EQ(CQBBase::IsInkNoteContent(CString(c.qbml.c_str())), c.ink) << c.qbml;
    }
}

TEST_F(NoteContentTest, SizesReadersAndDigestEdges)
{
    // No CONTENT: the recorded length stands for the content.
    const UINT recorded = NoteWith([&](CTran& t, CItem& note) {
        note.SetUIntAttr(Aid(AttrDict::CONTENT_LENGTH), 5000);
        m_base.CreateResource(t, &note, u"r", "12345", 5);
    });
    EXPECT_EQ(m_base.GetNoteSize(recorded), 5005u);
    BYTE any[16] = {};
    EXPECT_FALSE(m_base.IsNoteContentMd5(recorded, any));
    // Empty content: size 0 whatever the resources.
    const UINT empty = NoteWith([&](CTran& t, CItem& note) {
        m_base.SetNoteContentUtf8(&note, "");
        m_base.CreateResource(t, &note, u"r", "12345", 5);
    });
    EXPECT_EQ(m_base.GetNoteSize(empty), 0u);
    // An empty index 1 beside an index 4: the store form stops at index 1.
    const UINT both = NoteWith([&](CTran&, CItem& note) {
        note.SetTextAttr(Aid(AttrDict::CONTENT), u"", 1);
        note.SetTextAttr(Aid(AttrDict::CONTENT), u"ink", 4);
    });
    CString text;
    m_base.GetNoteContent(text, both);
    EXPECT_EQ(text, CString());
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        m_base.GetItemNoteContent(text, tran.GetItem(both));
        EXPECT_EQ(text, CString(u"ink"));
        EXPECT_TRUE(m_base.GetNoteContentTextInTran(tran, both, text));
    }
    // A 15-byte CONTENT_MD5 is not a digest: the content is hashed.
    const std::string content = "<qb-note>x</qb-note>";
    const UINT shortDigest = NoteWithContent(content);
    Change(shortDigest, [&](CTran&, CItem& note) { note.SetBlobAttr(Aid(AttrDict::CONTENT_MD5), "123456789012345", 15); });
    EXPECT_TRUE(m_base.IsNoteContentMd5(shortDigest, Md5Of(content).data()));
    EXPECT_FALSE(m_base.IsContentMd5AtLastSync(shortDigest, Md5Of(content).data()));
    Change(shortDigest, [&](CTran&, CItem& note) { m_base.SetContentMd5AtLastSync(&note, Md5Of(content).data()); });
    EXPECT_TRUE(m_base.IsContentMd5AtLastSync(shortDigest, Md5Of(content).data()));
    // Switching to ink content drops the ordinary content.
    Change(shortDigest, [&](CTran&, CItem& note) { ASSERT_TRUE(m_base.SetNoteContentUtf8(&note, kInk)); });
    std::string back;
    ASSERT_TRUE(m_base.GetNoteContentUtf8(shortDigest, back));
    EXPECT_EQ(back, kInk);
}

TEST_F(NoteContentTest, RecognitionDataAndAlternateResources)
{
    UINT resource = 0;
    const UINT note = NoteWith([&](CTran& t, CItem& item) {
        CItem* main = m_base.CreateResource(t, &item, u"main", "abc", 3);
        resource = main->GetUid();
        m_base.CreateAltResource(t, &item, u"alt", "alternate", 9);
        ASSERT_TRUE(m_base.SetItemRecoData(main, "<recoIndex/>", 0));
    });
    EXPECT_TRUE(m_base.HasRecoData(resource));
    EXPECT_TRUE(m_base.IsRecoDataMd5(resource, Md5Of("<recoIndex/>").data()));
    EXPECT_TRUE(m_base.NoteHasAltResourceWithMd5(note, Md5Of("alternate").data()));
    EXPECT_FALSE(m_base.NoteHasAltResourceWithMd5(note, Md5Of("abc").data()));
    Change(resource, [&](CTran&, CItem& item) {
        item.DeleteAttrs(Aid(AttrDict::RECODATA_MD5));
        EXPECT_TRUE(m_base.IsItemRecoDataMd5(item, Md5Of("<recoIndex/>").data()));
        ASSERT_TRUE(m_base.SetItemRecoData(&item, "", 0));
        EXPECT_FALSE(m_base.ItemHasRecoData(item));
    });
    EXPECT_FALSE(m_base.HasRecoData(resource));
}

TEST_F(NoteContentTest, SmallSetters)
{
    const UINT note = NoteWithContent("<qb-note/>");
    // The commit derived the note's details; only quality 2 to 4 adds the bit.
    m_base.ModifyFlags(note, Aid(AttrDict::FLAGS), 0x10000000, 0);
    ASSERT_TRUE(m_base.SetTitleQuality(note, 1));
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::FLAGS)) & 0x10000000u, 0u);
    ASSERT_TRUE(m_base.SetTitleQuality(note, 3));
    EXPECT_EQ(m_base.GetUInt(note, Aid(AttrDict::FLAGS)) & 0x10000000u, 0x10000000u);
    ASSERT_TRUE(m_base.SetGeoLocation(note, 1.5, 0, 12));
    EXPECT_EQ(m_base.GetText(note, Aid(AttrDict::LATITUDE)), CString(u"1.50000000000000"));
    double latitude = 0, longitude = 0, altitude = 0;
    EXPECT_TRUE(m_base.GetNoteLocation(note, latitude, longitude, altitude));
    ASSERT_TRUE(m_base.SetGeoLocation(note, 0, 0, 12));
    EXPECT_FALSE(m_base.GetNoteLocation(note, latitude, longitude, altitude));
    EXPECT_EQ(ParseDouble(u"12.5abc"), 12.5);
    EXPECT_EQ(ParseDouble(u"abc"), 0.0);
    // Touching within a second of the creation leaves DATE_UPDATED unset.
    Change(note, [&](CTran& t, CItem& item) {
        EXPECT_TRUE(m_base.TouchNoteAt(t, &item, GetItemDoubleAttr(&item, Aid(AttrDict::DATE_CREATED))));
    });
    EXPECT_EQ(m_base.GetDate(note, Aid(AttrDict::DATE_UPDATED)), 0.0);
    ASSERT_TRUE(m_base.SetNoteReminder(note, 1, 2, 3));
    EXPECT_EQ(m_base.GetDate(note, Aid(AttrDict::REMINDER_TIME)), 2.0);
    Commit([&](CTran& t) { EXPECT_FALSE(m_base.SetNoteListInTran(t, t.GetItem(note), 6)); });
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::ACTIVE_NOTES)));
}

}  // namespace
