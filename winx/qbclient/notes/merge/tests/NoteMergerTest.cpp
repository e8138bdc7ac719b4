// Notes merged into one in a real note database: header options, the
// merged attributes and tags, header links, and merged contents that
// xmllint finds valid against the QBML DTD.

#include "qbclient/notes/merge/NoteMerger.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "testing/Programs.h"
#include "testing/TempHome.h"

#include <fstream>

namespace {

class NoteMergerTest : public attrtest::CAttrTablesTest {
protected:
    UINT Notebook()
    {
        if (m_notebook == 0)
            m_notebook = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Work"); });
        return m_notebook;
    }

    UINT Note(const char16_t* title, const char16_t* body, const std::function<void(CItem&)>& more = {})
    {
        const UINT notebook = Notebook();
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran& t, CItem& note) {
                          ASSERT_TRUE(m_base.MoveNoteToNotebook(t, &note, notebook, nullptr));
                          const CString content = CString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><qb-note>") +
                                                  body + u"</qb-note>";
                          ASSERT_TRUE(m_base.SetNoteContent(&note, content.GetString()));
                          if (more)
                              more(note);
                      });
    }

    std::string Content(UINT note)
    {
        CString content;
        m_base.GetNoteContent(content, note);
        return content.ToUtf8();
    }

    // xmllint's judgement of the note's content against the DTD.
    bool ValidAgainstDtd(UINT note)
    {
        const std::string path = coralink::testing::TestHome() + "/merged.xml";
        std::ofstream(path, std::ios::binary) << Content(note);
        std::string printed;
        return coralink::testing::RunProgram({"xmllint", "--noout", "--nonet", "--dtdvalid", CORALINK_QBML_DTD, path},
                                             &printed) == 0;
    }

    UINT Merge(const std::vector<UINT>& notes, UINT options)
    {
        CNoteMerger merger(m_base, options);
        return merger.MergeNotes(notes, false);
    }

    UINT m_notebook = 0;
};

TEST_F(NoteMergerTest, HeaderOptionsFromTheOption)
{
    const struct {
        UINT option;
        bool shift;
        UINT expected;
    } cases[] = {
        {0xFF, false, 0xF2}, {0xFF, true, 0xF2}, {0, false, 0},    {0, true, 1},
        {1, false, 1},       {1, true, 0},       {0x31, true, 0}, {0x1C, false, 0x10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMergeHeaderOptions(c.option, c.shift), c.expected) << c.option << " " << c.shift;
    // The option's default: every bit set.
    EXPECT_EQ(GetMergeHeaderOptions(false), 0xF2u);
    EXPECT_EQ(GetMergeHeaderOptions(true), 0xF2u);
}

TEST_F(NoteMergerTest, OneNoteGivesAValidCopyWithTheFullHeader)
{
    const UINT source = Note(u"Trip", u"<div>Hello</div>", [&](CItem& note) {
        note.SetTextAttr(Aid(AttrDict::SOURCEURL), u"example.com/a b");
        note.SetTextAttr(Aid(AttrDict::AUTHOR), u"Ann");
        note.SetTextAttr(Aid(AttrDict::LATITUDE), u"0.00000000000000");
        note.SetTextAttr(Aid(AttrDict::LONGITUDE), u"10.00000000000000");
    });
    const UINT merged = Merge({source}, GetMergeHeaderOptions(0xFF, false));
    ASSERT_NE(merged, 0u);
    EXPECT_NE(merged, source);
    const std::string content = Content(merged);
    EXPECT_EQ(content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM "
                            "\"http://xml.coralink.halvora.com/pub/qbml2.dtd\">\r\n\r\n<qb-note",
                            0),
              0u)
        << content;
    EXPECT_NE(content.find("<table bgcolor=\"#D4DDE5\" border=\"0\" width=\"100%\"><tr><td><h1>Trip</h1>"),
              std::string::npos);
    EXPECT_NE(content.find("<a href=\"http://example.com/a%20b\">http://example.com/a%20b</a>"), std::string::npos)
        << content;
    EXPECT_NE(content.find("<b>Author:</b> Ann<br"), std::string::npos);
    EXPECT_NE(content.find("/maps?z=6&amp;q=0.000000,10.000000\"><b>Map</b></a>"), std::string::npos) << content;
    EXPECT_NE(content.find("<div>Hello</div>"), std::string::npos);
    EXPECT_TRUE(ValidAgainstDtd(merged)) << content;
    CString title;
    ASSERT_TRUE(m_base.GetItemName(merged, title, false));
    EXPECT_EQ(title, CString(u"Trip"));
    EXPECT_EQ(m_base.GetNoteNotebook(merged), Notebook());
}

TEST_F(NoteMergerTest, SlimHeadersAndMergedAttributes)
{
    const auto created = [&](double date, const char16_t* author) {
        return [=, this](CItem& note) {
            note.SetDateAttr(Aid(AttrDict::DATE_CREATED), date);
            if (author)
                note.SetTextAttr(Aid(AttrDict::AUTHOR), author);
        };
    };
    // Stored without the details the commit derives: a note without title.
    m_commitFlags = QBBASE_COMMIT_NO_CONTENT_UPDATES;
    const UINT a = Note(u"", u"<div>one</div>", created(5, nullptr));
    m_commitFlags = 0;
    const UINT b = Note(u"Second", u"<div>two</div>", created(3, u"Bo"));
    const UINT c = Note(u"Third", u"<div>three</div>", created(7, u"Cy"));
    const UINT merged = Merge({a, b, c}, GetMergeHeaderOptions(0, true));
    ASSERT_NE(merged, 0u);
    EXPECT_EQ(m_base.GetDate(merged, Aid(AttrDict::DATE_CREATED)), 3);
    EXPECT_EQ(m_base.GetText(merged, Aid(AttrDict::AUTHOR)), CString(u"Bo"));
    CString title;
    ASSERT_TRUE(m_base.GetItemName(merged, title, false));
    EXPECT_EQ(title, CString(u"Second"));
    const std::string content = Content(merged);
    // A rule before every note but the first, the title, an empty line.
    EXPECT_NE(content.find("<div><hr/><span>Second</span><div><br/></div></div>"), std::string::npos) << content;
    EXPECT_EQ(content.find("<table"), std::string::npos);
    EXPECT_LT(content.find("one"), content.find("two"));
    EXPECT_LT(content.find("two"), content.find("three"));
    EXPECT_TRUE(ValidAgainstDtd(merged)) << content;
}

TEST_F(NoteMergerTest, LinkableUrls)
{
    const struct {
        const char16_t* url;
        bool linkable;
        const char16_t* normalized;
    } cases[] = {
        {u"http://a.example/x", true, u"http://a.example/x"},
        {u"example.com/page", true, u"http://example.com/page"},
        {u"ftp://files.example/f", true, u"ftp://files.example/f"},
        {u"mailto:ann@example.com", true, u"mailto:ann@example.com"},
        {u"gopher://old.example/", false, nullptr},
        {u"javascript://x", false, nullptr},
    };
    for (const auto& c : cases) {
        CString url = c.url;
        EXPECT_EQ(NormalizeLinkUrl(url), c.linkable) << CString(c.url).ToUtf8();
        if (c.normalized) {
            EXPECT_EQ(url, CString(c.normalized));
        }
    }
}

TEST_F(NoteMergerTest, UnlinkableSourceAndNoPlaceLeaveTheirLinesOut)
{
    const UINT source = Note(u"T", u"<div>x</div>", [&](CItem& note) {
        note.SetTextAttr(Aid(AttrDict::SOURCEURL), u"gopher://old.example/");
    });
    const UINT merged = Merge({source}, 0xF2);
    ASSERT_NE(merged, 0u);
    const std::string content = Content(merged);
    EXPECT_EQ(content.find("SourceURL:"), std::string::npos);
    EXPECT_EQ(content.find("Map"), std::string::npos);
}

TEST_F(NoteMergerTest, TagsAreUnitedAndResourcesCopied)
{
    const UINT red = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"red"); });
    const UINT blue = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"blue"); });
    const UINT a = Note(u"A", u"<div>a</div>");
    const UINT b = Note(u"B", u"<div>b</div>");
    const std::string bytes = "resource bytes";
    Commit([&](CTran& t) {
        ASSERT_TRUE(t.AddLink(t.GetItem(a), Aid(AttrDict::CATEGORY), 0xD0, red, true));
        ASSERT_TRUE(t.AddLink(t.GetItem(b), Aid(AttrDict::CATEGORY), 0xD0, red, true));
        ASSERT_TRUE(t.AddLink(t.GetItem(b), Aid(AttrDict::CATEGORY), 0xD0, blue, true));
        ASSERT_NE(m_base.CreateResourceForNote(t, b, nullptr, bytes.data(), static_cast<UINT>(bytes.size())), nullptr);
    });
    const UINT merged = Merge({a, b}, 0);
    ASSERT_NE(merged, 0u);
    std::vector<UINT> tags;
    m_base.GetLinks(merged, Aid(AttrDict::CATEGORY), 0xD0, tags);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<UINT>{std::min(red, blue), std::max(red, blue)}));
    std::vector<UINT> resources;
    m_base.GetNoteResources(merged, resources);
    ASSERT_EQ(resources.size(), 1u);
    CBuffer data;
    ASSERT_TRUE(m_base.GetResourceData(resources[0], data));
    EXPECT_EQ(data.GetSize(), bytes.size());
    // The sources keep their own resources.
    std::vector<UINT> original;
    m_base.GetNoteResources(b, original);
    EXPECT_EQ(original.size(), 1u);
}

TEST_F(NoteMergerTest, RichNotesHaveNoBodyDiv)
{
    const auto rich = [&](CItem& note) { note.SetTextAttr(Aid(AttrDict::SOURCE), u"halvora.superNote"); };
    const UINT a = Note(u"A", u"<div>a</div>", rich);
    const UINT b = Note(u"B", u"<div>b</div>", rich);
    const UINT merged = Merge({a, b}, 0);
    ASSERT_NE(merged, 0u);
    const std::string content = Content(merged);
    EXPECT_NE(content.find("<qb-note bgcolor=\"#FFFFFF\"><div><div>a</div></div><br/>"), std::string::npos) << content;
    EXPECT_TRUE(ValidAgainstDtd(merged)) << content;
}

TEST_F(NoteMergerTest, XhtmlEntitiesOfTheContentsAreKept)
{
    const UINT source = Note(u"E", u"<div>a&nbsp;b&eacute;&amp;&bogus;</div>");
    const UINT merged = Merge({source}, 0);
    ASSERT_NE(merged, 0u);
    const std::string content = Content(merged);
    EXPECT_NE(content.find("<div>a&nbsp;b\xC3\xA9&amp;&amp;bogus;</div>"), std::string::npos) << content;
    EXPECT_TRUE(ValidAgainstDtd(merged)) << content;
}

TEST_F(NoteMergerTest, SourcesGoToTheTrashUnlessTheNotebookForbidsIt)
{
    for (const bool forbidden : {false, true}) {
        m_notebook = 0;
        const UINT notebook = Notebook();
        if (forbidden)
            Commit([&](CTran& t) {
                ASSERT_TRUE(t.GetItem(notebook)->SetUIntAttr(Aid(AttrDict::NOTEBOOK_RESTRICTIONS), 4));
            });
        const UINT a = Note(u"A", u"<div>a</div>");
        const UINT b = Note(u"B", u"<div>b</div>");
        CNoteMerger merger(m_base, 0);
        const UINT merged = merger.MergeNotes({a, b}, true);
        ASSERT_NE(merged, 0u);
        for (const UINT source : {a, b}) {
            EXPECT_EQ(m_base.IsInList(source, Aid(AttrDict::DELETED_NOTES)), !forbidden) << forbidden;
            EXPECT_EQ(m_base.IsInList(source, Aid(AttrDict::ACTIVE_NOTES)), forbidden) << forbidden;
        }
        EXPECT_TRUE(m_base.IsInList(merged, Aid(AttrDict::ACTIVE_NOTES)));
    }
}

TEST_F(NoteMergerTest, EmptyListMergesNothing)
{
    EXPECT_EQ(Merge({}, 0), 0u);
}

}  // namespace
