#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLWriter.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::u16string ToText(const CXMLDocument& document, DWORD flags)
{
    CString text;
    EXPECT_TRUE(document.ToString(text, flags));
    return text.Str();
}

std::u16string ToText(const CXMLNode& node, DWORD flags)
{
    CBuffer buffer;
    node.Write(buffer, flags, 0);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.GetData()), buffer.GetSize() / 2);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// r with children a (x = "1 < 2") and b (text "t").
void BuildSample(CXMLDocument& document)
{
    ASSERT_TRUE(document.CreateRoot(u"r"));
    document.GetRoot()->AddChildElement(u"a")->AddAttribute(u"x", u"1 < 2");
    document.GetRoot()->AddChildElement(u"b")->AddText(u"t");
}

TEST(XMLWriterTest, LayoutFollowsTheFlags)
{
    CXMLDocument document;
    BuildSample(document);
    EXPECT_EQ(ToText(document, kXMLWritePretty), u"<r>\r\n\t<a x=\"1 &lt; 2\"/>\r\n\t<b>t</b>\r\n</r>\r\n");
    EXPECT_EQ(ToText(document, 0), u"<r><a x=\"1 &lt; 2\"/><b>t</b></r>");
    EXPECT_EQ(ToText(document, kXMLWriteSingleQuotes), u"<r><a x='1 &lt; 2'/><b>t</b></r>");
    EXPECT_EQ(ToText(document, kXMLWriteLineEnds), u"<r>\r\n<a x=\"1 &lt; 2\"/>\r\n<b>t</b>\r\n</r>\r\n");
}

TEST(XMLWriterTest, PrettyPrintingIndentsEachLevelAndKeepsMixedContentTogether)
{
    const std::string input = "<?xml version=\"1.0\"?><!--c--><r><a><b/></a>t<c/></r>";
    CXMLDocument document;
    ASSERT_TRUE(document.LoadUtf8(input.data(), input.size()));
    EXPECT_EQ(ToText(document, kXMLWritePretty),
              u"<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<r>\r\n\t<a>\r\n\t\t<b/>\r\n\t</a>t<c/>\r\n</r>\r\n");
    EXPECT_EQ(ToText(document, kXMLWritePretty | kXMLWriteNoComments | kXMLWriteNoPInstrs),
              u"<r>\r\n\t<a>\r\n\t\t<b/>\r\n\t</a>t<c/>\r\n</r>\r\n");
}

TEST(XMLWriterTest, SavedFileIsUtf8WithoutByteOrderMark)
{
    CXMLDocument document;
    BuildSample(document);
    document.GetRoot()->AddAttribute(u"name", u"\u00E9");
    const std::string path = coralink::testing::TestHome() + "/saved.xml";
    std::ofstream(path) << "old content that is longer than the new document will ever be, by far";
    ASSERT_TRUE(document.SaveToFile(CString(path.c_str()), kXMLWritePretty));
    EXPECT_EQ(ReadFile(path), "<r name=\"\xC3\xA9\">\r\n\t<a x=\"1 &lt; 2\"/>\r\n\t<b>t</b>\r\n</r>\r\n");

    // A node saves the same way; text that takes back a line end leaves no
    // stale bytes behind.
    CXMLElement element(u"e");
    element.AddChildElement(u"c");
    element.AddText(u"x");
    ASSERT_TRUE(element.SaveToFile(CString(path.c_str()), kXMLWritePretty, 0));
    EXPECT_EQ(ReadFile(path), "<e>\r\n\t<c/>x</e>\r\n");

    EXPECT_FALSE(document.SaveToFile(CString((coralink::testing::TestHome() + "/no/such/folder/x.xml").c_str()), 0));
}

TEST(XMLWriterTest, SavesUnderFoldersWhosePathsPassTheOldTwoHundredSixtyLimit)
{
    CXMLDocument document;
    BuildSample(document);
    // A temporary name made in a MAX_PATH buffer no longer fits below these.
    const std::string accented = "\xC3\xA9" + std::string(100, 'e');
    for (const std::string& leaf : {std::string(250, 'f'), accented + "/" + accented + "/" + accented}) {
        const std::string folder = coralink::testing::TestHome() + "/" + leaf;
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        const std::string path = folder + "/saved.xml";
        ASSERT_TRUE(document.SaveToFile(CString(path.c_str()), 0)) << path.size();
        EXPECT_EQ(ReadFile(path), "<r><a x=\"1 &lt; 2\"/><b>t</b></r>");
        // Only the saved file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

TEST(XMLWriterTest, Utf8OutputHasNoMarkAndNoTerminator)
{
    CXMLDocument document;
    ASSERT_TRUE(document.CreateRoot(u"\u00E9"));
    CBuffer buffer;
    ASSERT_TRUE(document.ToUtf8(buffer, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), "<\xC3\xA9/>");
}

struct EscapeCase {
    const char* what;
    std::u16string value;     // as held in the tree
    std::u16string asText;    // written as character data
    std::u16string asAttribute;
};

TEST(XMLWriterTest, EscapesTextAndAttributesSoTheyReadBack)
{
    const EscapeCase cases[] = {
        {"entities", u"<&>'\"\u00A0", u"&lt;&amp;&gt;&apos;&quot;&nbsp;", u"&lt;&amp;&gt;&apos;&quot;&nbsp;"},
        {"controls", u"a\u0001b\uFFFE", u"a&#x1;b&#xfffe;", u"a&#x1;b&#xfffe;"},
        {"line ends", u"a\r\nb\tc", u"a&#xd;\nb\tc", u"a&#xd;&#xa;b&#x9;c"},
        {"space runs", u"a  b", u"a  b", u"a &#x20;b"},
        {"lone surrogates", u"a\xD800" u"b\xDC00", u"a&#xd800;b&#xdc00;", u"a&#xd800;b&#xdc00;"},
        {"pairs", u"\U0001F600", u"\U0001F600", u"\U0001F600"},
        {"NUL", std::u16string(u"a\0b", 3), u"ab", u"ab"},
    };
    for (const EscapeCase& c : cases) {
        CXMLElement element(u"e");
        element.AddAttribute(u"v", CString(c.value));
        element.AddText(u"");
        element.GetTextNode()->SetText(CString(c.value));
        EXPECT_EQ(ToText(element, 0), u"<e v=\"" + c.asAttribute + u"\">" + c.asText + u"</e>") << c.what;
    }
}

TEST(XMLWriterTest, AttributeValuesAreTrimmed)
{
    CXMLElement element(u"e");
    element.AddAttribute(u"v", u"  a\u0001b  ");
    EXPECT_EQ(ToText(element, 0), u"<e v=\"a&#x1;b\"/>");
}

TEST(XMLWriterTest, MarkupThatCannotHoldReferencesIsMadeSafe)
{
    struct Case {
        const char* what;
        std::unique_ptr<CXMLNode> node;
        std::u16string expected;
    };
    Case cases[] = {
        {"comment", std::make_unique<CXMLComment>(u"a--b"), u"<!--a..b-->"},
        {"comment ending in -", std::make_unique<CXMLComment>(u"a-"), u"<!--a.-->"},
        {"comment with control", std::make_unique<CXMLComment>(u"a\u0002"), u"<!--a?-->"},
        {"instruction", std::make_unique<CXMLPInstr>(u"t", u"x?>y"), u"<?t x..y?>"},
        {"instruction with ?", std::make_unique<CXMLPInstr>(u"t", u"a?b?"), u"<?t a.b.?>"},
        {"empty instruction", std::make_unique<CXMLPInstr>(u"t", nullptr), u"<?t ?>"},
        {"instruction without target", std::make_unique<CXMLPInstr>(u"", u"d"), u"<?\?>"},
        {"cdata", std::make_unique<CXMLCData>(u"a]]>b"), u"<![CDATA[a]]&gt;b]]>"},
        {"doctype", std::make_unique<CXMLDocType>(u"r"), u"<!DOCTYPE r>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToText(*c.node, 0), c.expected) << c.what;
}

TEST(XMLWriterTest, SkippedNodesKeepTheLineEndState)
{
    CXMLElement element(u"r");
    element.AddChildElement(u"a");
    element.GetChildren().AddCData(u"x");
    element.GetChildren().AddComment(u"c");
    element.AddChildElement(u"b");
    EXPECT_EQ(ToText(element, kXMLWritePretty), u"<r>\r\n\t<a/><![CDATA[x]]><!--c-->\r\n\t<b/>\r\n</r>\r\n");
    EXPECT_EQ(ToText(element, kXMLWritePretty | kXMLWriteNoCData | kXMLWriteNoComments),
              u"<r>\r\n\t<a/><b/>\r\n</r>\r\n");
}

// Hands out its text in pieces of a fixed size.
class CPieceProvider final : public CXMLContentProviderDelegate {
public:
    CPieceProvider(std::u16string text, size_t piece) : m_text(std::move(text)), m_piece(piece) {}
    size_t Read(char16_t* buffer, size_t capacity) override
    {
        const size_t count = std::min({m_piece, capacity, m_text.size() - m_position});
        m_text.copy(buffer, count, m_position);
        m_position += count;
        return count;
    }
    void Reset() override { m_position = 0; }

private:
    std::u16string m_text;
    size_t m_piece;
    size_t m_position = 0;
};

TEST(XMLWriterTest, ProviderTextFollowsTheNodesOwnText)
{
    CXMLElement element(u"e");
    // Pieces of three units split the surrogate pair of the emoji.
    CXMLContent* content =
        element.GetChildren().AddContentProvider(new CPieceProvider(u"ab\U0001F600<c", 3));
    content->SetText(u"own:");
    EXPECT_EQ(ToText(element, 0), u"<e>own:ab\U0001F600&lt;c</e>");
    EXPECT_EQ(ToText(element, 0), u"<e>own:ab\U0001F600&lt;c</e>") << "the provider starts again";
}

// Hands out mark-up-ready ASCII (as a base64 body is), two bytes at a time.
class CRawAsciiProvider final : public CXMLContentProviderDelegate {
public:
    explicit CRawAsciiProvider(std::string text) : m_text(std::move(text)) {}
    size_t Read(char16_t*, size_t) override
    {
        ADD_FAILURE() << "a raw provider is read as bytes";
        return 0;
    }
    void Reset() override { m_position = 0; }
    bool IsRawAscii() const override { return true; }
    size_t ReadAscii(char* buffer, size_t capacity) override
    {
        const size_t count = std::min({size_t{2}, capacity, m_text.size() - m_position});
        m_text.copy(buffer, count, m_position);
        m_position += count;
        return count;
    }

private:
    std::string m_text;
    size_t m_position = 0;
};

TEST(XMLWriterTest, RawAsciiProviderTextGoesOutUnescapedToEveryOutput)
{
    CXMLElement element(u"e");
    CXMLContent* content = element.GetChildren().AddContentProvider(new CRawAsciiProvider("\r\nQUJD\r\n"));
    // The node's own text is escaped as always, a trailing high surrogate
    // included; the provider's text follows as it is, CR and all.
    content->SetText(u"a<\xD83D");
    EXPECT_EQ(ToText(element, 0), u"<e>a&lt;&#xd83d;\r\nQUJD\r\n</e>");

    CBuffer utf8;
    CXMLUtf8BufferOutput output(utf8);
    element.Write(output, 0, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(utf8.GetData()), utf8.GetSize()),
              "<e>a&lt;&#xd83d;\r\nQUJD\r\n</e>");
}

TEST(XMLWriterTest, EscapingFunctions)
{
    CString text = u"a&b<c>\"'\u00A0";
    EXPECT_EQ(EscapeXMLEntities(text), 6);
    EXPECT_EQ(text, u"a&amp;b&lt;c&gt;&quot;&apos;&nbsp;");

    CBuffer wide;
    wide.SetString(u"x&y");
    EXPECT_EQ(EscapeXMLEntities(wide), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.GetData())), u"x&amp;y");

    CString controls = u"a\u0001\u000B\uFFFFb";
    EXPECT_EQ(EscapeInvalidXMLChars(controls), 3);
    EXPECT_EQ(controls, u"a&#x1;&#xb;&#xffff;b");

    CString spaced = u"\t a \r\n";
    TrimXMLSpace(spaced, true, false);
    EXPECT_EQ(spaced, u"a \r\n");
    TrimXMLSpace(spaced, false, true);
    EXPECT_EQ(spaced, u"a");
}

// Loads, writes and loads again; the two loads must give the same tree.
void ExpectRoundTrip(const std::string& input, DWORD writeFlags, DWORD loadFlags)
{
    CXMLDocument first;
    ASSERT_TRUE(first.LoadUtf8(input.data(), input.size(), loadFlags)) << input;
    CBuffer written;
    ASSERT_TRUE(first.ToUtf8(written, writeFlags));
    CXMLDocument second;
    ASSERT_TRUE(second.LoadUtf8(reinterpret_cast<const char*>(written.GetData()), written.GetSize(), loadFlags))
        << input << " -> " << second.GetErrorText().ToUtf8();
    EXPECT_EQ(ToText(second, 0), ToText(first, 0)) << input;
}

TEST(XMLWriterTest, DocumentsRoundTripUnchanged)
{
    const std::string documents[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE r>\n<!-- c -->\n<r b='2' a=\"1\">\n"
        "\t<item id='x'>text &amp; more &lt;tag&gt; &#x1; &#13; &nbsp;</item>\n"
        "\t<![CDATA[raw <b> ]]&gt; data]]>\n\t<?pi some data?>\n"
        "\t<e v='&#9;tab&#10;line&#32;&#32;spaces &quot;q&quot; &apos;a&apos;'/>\n"
        "\t<u>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 &#xD800;</u>\n</r>",
        "<r>mixed <b>bold</b> and <i>italic</i> text</r>",
        "<r><a><b><c>deep</c></b></a></r>",
    };
    for (const std::string& input : documents) {
        ExpectRoundTrip(input, 0, 0);
        ExpectRoundTrip(input, kXMLWriteSingleQuotes, 0);
        ExpectRoundTrip(input, kXMLWritePretty, kXMLLoadDropIndentation);
    }
}

TEST(XMLWriterTest, WrittenTreeOfHostileTextsReadsBack)
{
    const std::u16string hostile = std::u16string(u"\u0001\u001F\r\n\t  <&>\"'\uFFFE\uFFFF\xD800x\xDFFF]]>--?>", 24);
    CXMLDocument document;
    ASSERT_TRUE(document.CreateRoot(u"r"));
    CXMLElement& root = *document.GetRoot();
    root.AddAttribute(u"a", CString(hostile));
    root.AddText(u"");
    root.GetTextNode()->SetText(CString(hostile));
    root.GetChildren().AddComment(CString(hostile));
    root.GetChildren().AddPInstr(u"p", CString(hostile));
    root.GetChildren().AddCData(CString(hostile));

    CString written;
    ASSERT_TRUE(document.ToString(written, kXMLWritePretty));
    CXMLDocument reread;
    ASSERT_TRUE(reread.LoadText(written.GetString(), written.GetLength())) << reread.GetErrorText().ToUtf8();
    EXPECT_EQ(reread.GetRoot()->GetTextNode()->GetText().Str(), hostile);
    CString expectedAttribute(hostile);
    TrimXMLSpace(expectedAttribute, true, true);
    EXPECT_EQ(reread.GetRoot()->GetAttributeText(u"a"), expectedAttribute);
}

}  // namespace
