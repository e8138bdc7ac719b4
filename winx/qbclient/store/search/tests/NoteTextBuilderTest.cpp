// The index text of notes on a real note database: the QBML text with its
// line breaks, marker words and word separators, the recognised text of
// resources, PDF text through the registered filter, and the extraction
// switches. The text lives on the note in memory only.

#include "qbclient/store/search/NoteTextBuilder.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/core/buffers/Buffer.h"

#include <algorithm>

namespace {

using attrtest::CAttrTablesTest;

class CRecordingPdfFilter : public IPdfTextFilter {
public:
    bool AppendPdfText(CQBBase&, const CBuffer& data, const CString& key, CString& output) override
    {
        keys.push_back(key);
        output += u"pdf:";
        output.Append(CString(std::string_view(reinterpret_cast<const char*>(data.GetData()), data.GetSize())));
        return true;
    }
    std::vector<CString> keys;
};

class NoteTextBuilderTest : public CAttrTablesTest {
protected:
    void TearDown() override
    {
        SetPdfTextFilter(nullptr);
        SetTextExtractionFlags(0, ~0u);
        CAttrTablesTest::TearDown();
    }
    // Builds the text of the note in a transaction of its own, which is
    // committed so that the memory-only rule is seen by the store.
    CString Build(const std::function<void(CTran&, CItem&)>& make, UINT* resourceIndex = nullptr)
    {
        CString text;
        Commit([&](CTran& t) {
            CItem* note = m_base.CreateNote(t, u"title", nullptr, 0);
            ASSERT_NE(note, nullptr);
            make(t, *note);
            CNoteTextBuilder builder(m_base);
            EXPECT_TRUE(builder.BuildNoteText(t, *note));
            EXPECT_TRUE(note->GetTextAttr(Aid(AttrDict::CONTENT_PLAIN), text));
            if (resourceIndex && !note->GetUIntAttr(Aid(AttrDict::RESOURCE_INDEX), *resourceIndex))
                *resourceIndex = 0xFFFFFFFF;
        });
        return text;
    }
    CItem* Resource(CTran& t, CItem& note, const char16_t* mime, const char* reco = nullptr)
    {
        CItem* resource = m_base.CreateResource(t, &note, u"r", "pdfbytes", 8);
        resource->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), mime);
        if (reco) {
            EXPECT_TRUE(m_base.SetItemRecoData(resource, reco, 0));
        }
        return resource;
    }
};

TEST_F(NoteTextBuilderTest, QbmlTextHasLineBreaksMarkersAndCollapsedSeparators)
{
    const struct {
        const char16_t* qbml;
        const char16_t* text;
    } cases[] = {
        {u"<qb-note>a<br/>b</qb-note>", u"a\nb\n"},
        {u"<qb-note>x<qb-crypt>secret words</qb-crypt></qb-note>", u"x\n\n _qb_crypt"},
        {u"<qb-note><qb-todo/>a</qb-note>", u"\na\n _qb_todo_unchecked"},
        {u"<qb-note><qb-todo checked=\"1\"/>a</qb-note>", u"\na\n _qb_todo_checked"},
        {u"<qb-note><qb-todo checked=\"true\"/>a<qb-todo checked=\"false\"/>b</qb-note>",
         u"\na\nb\n _qb_todo_checked _qb_todo_unchecked"},
        {u"<qb-note>  a  b</qb-note>", u" a b\n"},
        {u"<qb-note><span>one\t\ttwo</span> three</qb-note>", u"one\ttwo three\n"},
    };
    for (const auto& c : cases) {
        UINT resourceIndex = 0;
        EXPECT_TRUE(Build([&](CTran&, CItem& note) { m_base.SetNoteContent(&note, c.qbml); }, &resourceIndex) == c.text)
            << winx::Utf16ToUtf8(c.qbml);
        EXPECT_EQ(resourceIndex, 0xFFFFFFFFu) << "no resource text leaves RESOURCE_INDEX alone";
    }
}

TEST_F(NoteTextBuilderTest, ResourceTextsFollowTheNoteTextAndAreNeverStored)
{
    const char* image = "<recoIndex><item><t>cat</t><t>cot</t></item><item><t>cat</t></item></recoIndex>";
    const char* ink = "<recoIndex><item><t>ink</t><t>inc</t></item></recoIndex>";
    UINT resourceIndex = 0;
    const CString text = Build(
        [&](CTran& t, CItem& note) {
            m_base.SetNoteContent(&note, u"<qb-note>body</qb-note>");
            Resource(t, note, u"image/png", image);
            CItem* inkResource = Resource(t, note, u"application/vnd.quillbox.ink", ink);
            m_base.SetItemSearchText(inkResource, u"searchable", 0);
        },
        &resourceIndex);
    EXPECT_TRUE(text == u"body\n\r\n cat cat cot\r\n ink inc\r\nsearchable") << winx::Utf16ToUtf8(text.View());
    EXPECT_EQ(resourceIndex, 5u);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM attrs WHERE aid IN (" + std::to_string(Aid(AttrDict::CONTENT_PLAIN)) + ", " +
                   std::to_string(Aid(AttrDict::RESOURCE_INDEX)) + ")"),
              "0");
}

TEST_F(NoteTextBuilderTest, ExtractionSwitchesLeaveOutRecognitionAndAlternativesButNeverPdfText)
{
    CRecordingPdfFilter filter;
    SetPdfTextFilter(&filter);
    SetTextExtractionFlags(TEXT_EXTRACT_NO_ALT_RESOURCES | TEXT_EXTRACT_NO_IMAGE_RECO, 0);
    const CString text = Build([&](CTran& t, CItem& note) {
        m_base.SetNoteContent(&note, u"<qb-note>n</qb-note>");
        Resource(t, note, u"image/png", "<recoIndex><item><t>hidden</t></item></recoIndex>");
        CItem* pdf = Resource(t, note, u"application/pdf");
        CItem* alternative = m_base.CreateResource(t, &note, u"alt", "x", 1);
        alternative->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"text/plain");
        m_base.SetItemSearchText(alternative, u"alternative", 0);
        ASSERT_NE(t.AddLink(pdf, Aid(AttrDict::ALT_RESOURCE), 0x50, alternative->GetUid()), nullptr);
    });
    // The alternative is also a resource of the note, so its text comes once,
    // from the note's own list.
    EXPECT_TRUE(text == u"n\n\r\npdf:pdfbytes\r\nalternative") << winx::Utf16ToUtf8(text.View());
    // Asked by the builder and again by the commit's index pass, each time
    // with the resource's MD5 as the cache key.
    ASSERT_FALSE(filter.keys.empty());
    for (const CString& key : filter.keys) {
        EXPECT_EQ(key.GetLength(), 32);
        EXPECT_TRUE(std::all_of(key.View().begin(), key.View().end(),
                                [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }));
    }

    SetTextExtractionFlags(0, TEXT_EXTRACT_NO_ALT_RESOURCES);
    const CString withAlternatives = Build([&](CTran& t, CItem& note) {
        CItem* pdf = Resource(t, note, u"application/pdf");
        CItem* alternative = m_base.CreateResource(t, &note, u"alt", "x", 1);
        alternative->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"text/plain");
        m_base.SetItemSearchText(alternative, u"alt", 0);
        ASSERT_TRUE(t.RemoveLinkTarget(&note, Aid(AttrDict::RESOURCE), 0x50, alternative->GetUid()));
        ASSERT_NE(t.AddLink(pdf, Aid(AttrDict::ALT_RESOURCE), 0x50, alternative->GetUid()), nullptr);
    });
    EXPECT_TRUE(withAlternatives == u"pdf:pdfbytes\r\nalt") << winx::Utf16ToUtf8(withAlternatives.View());
}

}  // namespace
