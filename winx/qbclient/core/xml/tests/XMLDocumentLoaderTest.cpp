#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/xml/XMLDocumentLoader.h"
#include "qbclient/core/xml/XMLFileStream.h"
#include "qbclient/core/xml/XMLMemoryStream.h"
#include "qbclient/core/xml/XMLParser.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

namespace {

std::string Narrow(const CString& text)
{
    return text.ToUtf8();
}

std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

struct LoadCase {
    std::string input;  // UTF-8
    DWORD flags;
    bool loads;
    std::string errorName;
    std::string errorText;
    int line;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.input.substr(0, 60);
}

class XMLDocumentLoaderTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(XMLDocumentLoaderTest, ReportsOutcomeOfLoad)
{
    const LoadCase& c = GetParam();
    CXMLDocument document;
    EXPECT_EQ(document.LoadUtf8(c.input.data(), c.input.size(), c.flags), c.loads);
    EXPECT_STREQ(Narrow(GetXMLErrorName(document.GetErrorCode())).c_str(), c.errorName.c_str());
    EXPECT_EQ(Narrow(document.GetErrorText()), c.errorText);
    EXPECT_EQ(document.GetLineNumber(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Table, XMLDocumentLoaderTest, ::testing::Values(
    LoadCase{"<r a='1'><b/>t</r>", 0, true, "NONE", "", 1},
    LoadCase{"<r/><?x y?>", 0, true, "NONE", "", 1},
    LoadCase{"<a>&#0;&foo;</a>", 0, true, "NONE", "", 1},
    LoadCase{"<a/><b/>", 0, false, "INVALID_DOC", "b", 1},
    LoadCase{"<a><b></a>", 0, false, "INVALID_DOC", "a", 1},
    LoadCase{"<a><b></a>", kXMLLoadTolerateMismatch, false, "INCOMPLETE_DOC", "/a /b", 1},
    LoadCase{"<a></b></a>", kXMLLoadTolerateMismatch, false, "INVALID_DOC", "b", 1},
    LoadCase{"</a>", 0, false, "INVALID_DOC", "a", 1},
    LoadCase{"<a/></a>", 0, false, "INVALID_DOC", "a", 1},
    LoadCase{"<a x='1' x='2'/>", 0, false, "DUPLICATE_ATTR", "x", 1},
    LoadCase{"", 0, false, "INVALID_DOC", "no root element", 1},
    LoadCase{"<!-- c -->", 0, false, "INVALID_DOC", "no root element", 1},
    LoadCase{"<a>\n<b>\n", 0, false, "INCOMPLETE_DOC", "/a /b", 3},
    LoadCase{"<r k='v'><c/></r>", kXMLLoadRootOnly, false, "CANCELLED", "c", 1},
    LoadCase{"<a>x\ny\r\n<1/></a>", 0, false, "UNEXPECTED_CHAR", "x\ny\n<", 3},
    LoadCase{"<a>\xC3(</a>", 0, false, "INVALID_UTF8_DATA", "offset 3", 1},
    // A bad byte after runs of ASCII and of other characters, in a value
    // and in a text: the offset counts bytes.
    LoadCase{"<a x='abcdef\xC3('/>", 0, false, "INVALID_UTF8_DATA", "offset 12", 1},
    LoadCase{"<a>caf\xC3\xA9 cr\xC3\xA8me\xE2\x82</a>", 0, false, "INVALID_UTF8_DATA", "offset 15", 1},
    LoadCase{Repeat("<e>", kXMLMaxNestingDepth + 1), 0, false, "INVALID_DOC", "nesting too deep: e", 1},
    // Mismatched end tags that are tolerated must not let the open elements
    // pile up without bound either.
    LoadCase{"<r>" + Repeat("<a></x>", kXMLMaxNestingDepth), kXMLLoadTolerateMismatch, false, "INVALID_DOC",
             "nesting too deep: a", 1}));

TEST(XMLDocumentLoadTest, KeepsTopLevelNodesBeforeTheRootOnly)
{
    const std::string input = "<?xml version=\"1.0\"?>\n<r/>\n<!-- tail -->";
    CXMLDocument document;
    ASSERT_TRUE(document.LoadUtf8(input.data(), input.size()));
    ASSERT_EQ(document.GetNodes().GetCount(), 2u);
    const auto* declaration = static_cast<const CXMLPInstr*>(document.GetNodes().GetFirst());
    ASSERT_TRUE(declaration->IsPInstr());
    EXPECT_EQ(declaration->GetTarget(), u"xml");
    EXPECT_EQ(declaration->GetData(), u"version=\"1.0\"");
    const CXMLNode* lineEnd = document.GetNodes().GetLast();
    ASSERT_TRUE(lineEnd->IsContent());
    EXPECT_EQ(static_cast<const CXMLContent*>(lineEnd)->GetText(), u"\n");
    EXPECT_TRUE(document.GetRoot()->IsElementNamed(u"r"));
    EXPECT_EQ(document.GetLineNumber(), 3);
}

TEST(XMLDocumentLoadTest, FlagsSelectWhatIsKept)
{
    const std::string indented = "<r>\n\t<a/>\n</r>";
    CXMLDocument document;
    ASSERT_TRUE(document.LoadUtf8(indented.data(), indented.size(), kXMLLoadDropIndentation));
    EXPECT_EQ(document.GetRoot()->GetChildren().GetCount(), 1u);
    ASSERT_TRUE(document.LoadUtf8(indented.data(), indented.size()));
    EXPECT_EQ(document.GetRoot()->GetChildren().GetCount(), 3u);

    const std::string mixed = "<!DOCTYPE r><r><!--c--><?p d?><![CDATA[x]]>t</r>";
    ASSERT_TRUE(document.LoadUtf8(mixed.data(), mixed.size()));
    EXPECT_EQ(document.GetRoot()->GetChildren().GetCount(), 4u);
    EXPECT_TRUE(document.GetNodes().GetFirst()->IsDocType());
    ASSERT_TRUE(document.LoadUtf8(mixed.data(), mixed.size(),
                                  kXMLLoadNoComments | kXMLLoadNoPInstrs | kXMLLoadNoCData | kXMLLoadNoDocType));
    EXPECT_EQ(document.GetRoot()->GetChildren().GetCount(), 1u);
    EXPECT_TRUE(document.GetRoot()->GetChildren().GetFirst()->IsContent());
    EXPECT_FALSE(document.GetNodes().GetFirst() != nullptr && document.GetNodes().GetFirst()->IsDocType());

    const std::string cancelled = "<r k='v'><c/></r>";
    EXPECT_FALSE(document.LoadUtf8(cancelled.data(), cancelled.size(), kXMLLoadRootOnly));
    ASSERT_NE(document.GetRoot(), nullptr);
    EXPECT_EQ(document.GetRoot()->GetAttributeText(u"k"), u"v");
    EXPECT_TRUE(document.GetRoot()->GetChildren().IsEmpty());
}

TEST(XMLDocumentLoadTest, TextMergesAcrossReferences)
{
    const std::u16string input = u"<r>a&amp;b&#x41;<!--c-->d</r>";
    CXMLDocument document;
    ASSERT_TRUE(document.LoadText(input.data(), input.size()));
    const CXMLNodeList& children = document.GetRoot()->GetChildren();
    ASSERT_EQ(children.GetCount(), 3u);
    EXPECT_EQ(static_cast<const CXMLContent*>(children.GetFirst())->GetText(), u"a&bA");
    EXPECT_EQ(static_cast<const CXMLContent*>(children.GetLast())->GetText(), u"d");
}

TEST(XMLDocumentLoadTest, FailedLoadKeepsWhatWasBuilt)
{
    const std::string input = "<a/><b/>";
    CXMLDocument document;
    EXPECT_FALSE(document.LoadUtf8(input.data(), input.size()));
    ASSERT_NE(document.GetRoot(), nullptr);
    EXPECT_TRUE(document.GetRoot()->IsElementNamed(u"a"));

    // The next load starts afresh.
    const std::string good = "<c/>";
    EXPECT_TRUE(document.LoadUtf8(good.data(), good.size()));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_NONE);
    EXPECT_TRUE(document.GetErrorText().IsEmpty());
}

// A stream over bytes in memory that can be told to fail, or to stop
// delivering after some bytes.
class CScriptedStream final : public IXMLStream {
public:
    explicit CScriptedStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    size_t deliverUpTo = std::string::npos;
    bool failSize = false;
    bool failRead = false;

    bool Read(void* buffer, ULONGLONG size, ULONGLONG& read) override
    {
        read = 0;
        if (failRead)
            return false;
        const size_t end = std::min(m_bytes.size(), deliverUpTo);
        if (m_position < end) {
            read = std::min<ULONGLONG>(size, end - m_position);
            std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(read));
            m_position += static_cast<size_t>(read);
        }
        return true;
    }
    bool Write(const void*, ULONGLONG, ULONGLONG&) override { return false; }
    bool Seek(LONGLONG offset, SeekOrigin origin, ULONGLONG& position) override
    {
        if (origin != kFromStart)
            return false;
        m_position = static_cast<size_t>(offset);
        position = m_position;
        return true;
    }
    bool SetSize(ULONGLONG) override { return false; }
    bool GetSize(ULONGLONG& size) override
    {
        size = m_bytes.size();
        return !failSize;
    }
    bool GetPosition(ULONGLONG& position) override
    {
        position = m_position;
        return true;
    }
    bool IsOpen() const override { return true; }
    CString GetName() const override { return u"scripted"; }
    CString GetErrorText() const override { return u"scripted failure"; }

private:
    std::string m_bytes;
    size_t m_position = 0;
};

TEST(XMLDocumentStreamTest, ChunkBoundaryInsideACharacterLoadsAsTheWholeText)
{
    // The three-byte euro sign straddles the end of the first chunk.
    const std::string prefix = "<r>" + std::string(kXMLStreamChunkSize - 4, 'a');
    const std::string input = prefix + "\xE2\x82\xAC" + "b</r>";
    ASSERT_LT(prefix.size(), kXMLStreamChunkSize);
    ASSERT_GT(prefix.size() + 3, kXMLStreamChunkSize);

    CXMLDocument whole;
    ASSERT_TRUE(whole.LoadUtf8(input.data(), input.size()));
    CXMLMemoryStream stream(input.data(), input.size());
    CXMLDocument streamed;
    ASSERT_TRUE(streamed.LoadStream(stream)) << Narrow(streamed.GetErrorText());
    CString wholeText, streamedText;
    whole.GetRoot()->GetText(wholeText, false);
    streamed.GetRoot()->GetText(streamedText, false);
    EXPECT_EQ(streamedText, wholeText);
    EXPECT_EQ(streamedText.Right(2), u"\u20ACb");
}

TEST(XMLDocumentStreamTest, ReportsStreamFailures)
{
    const std::string input = "<r><a>" + std::string(86, 'x') + "</a></r>";
    ASSERT_EQ(input.size(), 100u);
    CXMLDocument document;

    CScriptedStream shortStream(input);
    shortStream.deliverUpTo = 60;
    EXPECT_FALSE(document.LoadStream(shortStream));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_INCOMPLETE_DOC);
    EXPECT_EQ(document.GetErrorText(), u"/r /a");

    CScriptedStream unsized(input);
    unsized.failSize = true;
    EXPECT_FALSE(document.LoadStream(unsized));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_CANT_SIZE_FILE);
    EXPECT_EQ(document.GetErrorText(), u"scripted failure");

    CScriptedStream unreadable(input);
    unreadable.failRead = true;
    EXPECT_FALSE(document.LoadStream(unreadable));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_CANT_READ_FILE);

    const std::string badBytes = "<r>\xFF</r>";
    CXMLMemoryStream bad(badBytes.data(), badBytes.size());
    EXPECT_FALSE(document.LoadStream(bad));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_INVALID_UTF8_DATA);
    EXPECT_EQ(document.GetErrorText(), u"MemoryStream");
}

TEST(XMLDocumentStreamTest, DescribesTheRefusedCharacter)
{
    struct Case {
        std::string input;
        std::u16string text;
        int line;
    };
    const Case cases[] = {
        {"<r>x<1/></r>", u"'1' -- \"x<\"", 1},
        {"<r>\n\n<\xF0\x9F\x98\x80/></r>", u"0xd83d 0xde00 -- \"\n\n<\"", 3},
        // Refused at the end of a run and right after one.
        {"<r a='abc<'/>", u"'<' -- \"abc\"", 1},
        {"<r>\xC3\xA9t\xC3\xA9\r\n<!-- a -- b --></r>", u"' ' -- \" a \"", 2},
    };
    for (const Case& c : cases) {
        CXMLMemoryStream stream(c.input.data(), c.input.size());
        CXMLDocument document;
        EXPECT_FALSE(document.LoadStream(stream));
        EXPECT_EQ(document.GetErrorCode(), XML_ERROR_UNEXPECTED_CHAR) << c.input;
        EXPECT_EQ(document.GetErrorText().Str(), c.text) << c.input;
        EXPECT_EQ(document.GetLineNumber(), c.line) << c.input;
    }
}

TEST(XMLDocumentStreamTest, MemoryStreamReadsAndSeeksWithinBounds)
{
    const char bytes[] = "abcdef";
    CXMLMemoryStream stream(bytes, 6);
    char out[4] = {};
    ULONGLONG read = 0;
    ASSERT_TRUE(stream.Read(out, 4, read));
    EXPECT_EQ(read, 4u);
    ASSERT_TRUE(stream.Read(out, 4, read));
    EXPECT_EQ(read, 2u);
    EXPECT_FALSE(stream.Read(out, 4, read)) << "nothing is left";
    ULONGLONG position = 0;
    EXPECT_FALSE(stream.Seek(-7, IXMLStream::kFromEnd, position));
    EXPECT_FALSE(stream.Seek(0xFFFFFFFFLL, IXMLStream::kFromStart, position));
    ASSERT_TRUE(stream.Seek(-2, IXMLStream::kFromEnd, position));
    EXPECT_EQ(position, 4u);
    ULONGLONG written = 0;
    EXPECT_FALSE(stream.Write("x", 1, written));
}

TEST(XMLDocumentFileTest, LoadsRegularFilesOnly)
{
    const std::string root = coralink::testing::TestHome();
    const std::string path = root + "/doc.xml";
    std::ofstream(path, std::ios::binary) << "<r>\xC3\xA9</r>";

    CXMLDocument document;
    ASSERT_TRUE(document.LoadFromFile(CString(path.c_str())));
    CString text;
    document.GetRoot()->GetText(text, false);
    EXPECT_EQ(text, u"\u00E9");

    EXPECT_FALSE(document.LoadFromFile(CString((root + "/missing.xml").c_str())));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_CANT_OPEN_FILE);
    EXPECT_FALSE(document.GetErrorText().IsEmpty());

    EXPECT_FALSE(document.LoadFromFile(CString(root.c_str())));
    EXPECT_EQ(document.GetErrorCode(), XML_ERROR_CANT_OPEN_FILE);
}

// The documents of tests/resources are compiled into this test program.
TEST(XMLDocumentFileTest, LoadsProgramResourcesByName)
{
    CXMLDocument document;
    std::array<BYTE, 16> digest{};
    ASSERT_TRUE(document.LoadFile(u"LoaderSample.xml", false, &digest));
    CString hex;
    Md5DigestToHex(digest.data(), hex);
    EXPECT_EQ(hex, u"b6caff57c61856d2d5b17ef5309dbd9e");  // md5sum of LoaderSample.xml

    const CXMLElement* root = document.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetAttributeText(u"name"), u"sample");
    EXPECT_EQ(root->GetChildren().GetCount(), 2u);  // the indentation is dropped
    CString text;
    ASSERT_TRUE(root->GetChildText(u"Item", 0, text));
    EXPECT_EQ(text, u"\u00E9");

    // A name without a type names an HTML resource; a name with no file
    // beside the program falls back to the resource.
    ASSERT_TRUE(document.LoadFile(u"LoaderPage", true));
    EXPECT_TRUE(document.GetRoot()->IsElementNamed(u"Page"));
}

TEST(XMLDocumentFileTest, ReportsResourcesThatDoNotLoad)
{
    struct Case {
        const char16_t* name;
        bool allowOverride;
        int code;
        const char16_t* text;
        int line;
    };
    const Case cases[] = {
        {u"LoaderMissing.xml", false, XML_ERROR_CANT_OPEN_FILE, u"LoaderMissing.xml, error: 1814", 1},
        {u"LoaderMissing.xml", true, XML_ERROR_CANT_OPEN_FILE, u"LoaderMissing.xml, error: 1814", 1},
        {u"LoaderSample.json", false, XML_ERROR_CANT_OPEN_FILE, u"LoaderSample.json, error: 1813", 1},
        // A name that would leave the program's folder is never looked up.
        {u"../LoaderSample.xml", true, XML_ERROR_CANT_OPEN_FILE, u"../LoaderSample.xml, error: 1814", 1},
        // A resource that is there but not well-formed reports the parse.
        {u"LoaderBroken.xml", false, XML_ERROR_INVALID_DOC, u"Layout", 3},
    };
    for (const Case& c : cases) {
        CXMLDocument document;
        ASSERT_TRUE(document.LoadText(u"<old/>", 6));
        EXPECT_FALSE(document.LoadFile(c.name, c.allowOverride)) << Narrow(c.name);
        EXPECT_EQ(document.GetErrorCode(), c.code) << Narrow(c.name);
        EXPECT_EQ(document.GetErrorText(), c.text) << Narrow(c.name);
        EXPECT_EQ(document.GetLineNumber(), c.line) << Narrow(c.name);
        if (c.code == XML_ERROR_CANT_OPEN_FILE) {
            EXPECT_EQ(document.GetRoot(), nullptr) << Narrow(c.name);
        }
    }
}

TEST(XMLDocumentFileTest, ErrorNamesCoverEveryCode)
{
    EXPECT_STREQ(Narrow(GetXMLErrorName(0)).c_str(), "NONE");
    EXPECT_STREQ(Narrow(GetXMLErrorName(15)).c_str(), "INVALID_UTF8_DATA");
    EXPECT_STREQ(Narrow(GetXMLErrorName(16)).c_str(), "<unknown>");
    EXPECT_STREQ(Narrow(GetXMLErrorName(-1)).c_str(), "<unknown>");
}

}  // namespace
