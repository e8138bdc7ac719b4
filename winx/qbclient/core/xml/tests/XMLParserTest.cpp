#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLParserCallback.h"
#include "qbclient/core/encoding/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every event as "kind(token)"; a line end as "nl".
class CEventRecorder : public CXMLParserCallback {
public:
    std::vector<std::u16string> events;

    bool OnStartElement(CXMLParser& p) override { return Add(u"start", p); }
    bool OnStartTagEnd(CXMLParser& p) override { return Add(u"tagend", p); }
    bool OnEndElement(CXMLParser& p) override { return Add(u"end", p); }
    bool OnAttributeName(CXMLParser& p) override { return Add(u"attr", p); }
    bool OnAttributeValue(CXMLParser& p) override { return Add(u"value", p); }
    bool OnText(CXMLParser& p) override { return Add(u"text", p); }
    bool OnUnknownEntity(CXMLParser& p) override { return Add(u"unknown", p); }
    bool OnBadCharRef(CXMLParser& p) override { return Add(u"badref", p); }
    bool OnComment(CXMLParser& p) override { return Add(u"comment", p); }
    bool OnPITarget(CXMLParser& p) override { return Add(u"pi", p); }
    bool OnPIData(CXMLParser& p) override { return Add(u"pidata", p); }
    bool OnCData(CXMLParser& p) override { return Add(u"cdata", p); }
    bool OnDocType(CXMLParser& p) override { return Add(u"doctype", p); }
    bool OnNewLine(CXMLParser&) override
    {
        events.push_back(u"nl");
        return true;
    }

private:
    bool Add(std::u16string_view kind, CXMLParser& parser)
    {
        events.push_back(std::u16string(kind) + u"(" + std::u16string(parser.GetToken()) + u")");
        return true;
    }
};

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text) {
        if (ch < 0x80 && (ch >= 0x20 || ch == u'\n' || ch == u'\t')) {
            out += static_cast<char>(ch);
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(ch));
            out += hex;
        }
    }
    return out;
}

std::string Join(const std::vector<std::u16string>& events)
{
    std::string out;
    for (const auto& event : events)
        out += (out.empty() ? "" : " ") + Narrow(event);
    return out;
}

struct ParserCase {
    std::u16string input;
    DWORD flags;
    // The events in order; for input the parser refuses, the events before
    // the refusal followed by "refused 'c'" (the unit refused).
    std::string expected;
};

void PrintTo(const ParserCase& c, std::ostream* os)
{
    *os << Narrow(c.input);
}

// Feeds the input unit by unit and describes what happened.
std::string Describe(const ParserCase& c)
{
    CEventRecorder recorder;
    CXMLParser parser(&recorder, c.flags);
    for (char16_t unit : c.input) {
        if (!parser.PutChar(unit)) {
            std::string result = Join(recorder.events);
            return result + (result.empty() ? "" : " ") + "refused '" + Narrow(std::u16string(1, unit)) + "'";
        }
    }
    return Join(recorder.events);
}

class XMLParserTest : public ::testing::TestWithParam<ParserCase> {};

TEST_P(XMLParserTest, ReportsEventsOrRefusal)
{
    EXPECT_EQ(Describe(GetParam()), GetParam().expected) << Narrow(GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(Table, XMLParserTest, ::testing::Values(
    // Tags and attributes
    ParserCase{u"<a>", 0, "start(a) tagend(a)"},
    ParserCase{u"<a/>", 0, "start(a) tagend(a) end(a)"},
    ParserCase{u"<a></a >", 0, "start(a) tagend(a) end(a)"},
    ParserCase{u"<a\r\nb='1'/>", 0, "nl start(a) attr(b) value(1) tagend(a) end(a)"},
    ParserCase{u"<a x='1'y=\"2\">", 0, "start(a) attr(x) value(1) attr(y) value(2) tagend(a)"},
    ParserCase{u"<a x = '' />", 0, "start(a) attr(x) value() tagend(a) end(a)"},
    ParserCase{u"<a x='  1 \t 2  '/>", 0, "start(a) attr(x) value(1 2) tagend(a) end(a)"},
    ParserCase{u"<a x='  1 \t 2  '/>", kXMLKeepAttributeSpace, "start(a) attr(x) value(  1 \t 2  ) tagend(a) end(a)"},
    ParserCase{u"<a x='&amp;lt;'/>", 0, "start(a) attr(x) value(&lt;) tagend(a) end(a)"},
    ParserCase{u"<a x='&#x41;&#66;'/>", 0, "start(a) attr(x) value(AB) tagend(a) end(a)"},
    ParserCase{u"<a x='&#38;#65;'/>", 0, "start(a) attr(x) value(&#65;) tagend(a) end(a)"},
    ParserCase{u"<a x='&copy;&#0;&#x;'/>", 0, "start(a) attr(x) value(&copy;&#0;&#x;) tagend(a) end(a)"},
    ParserCase{u"<a x='a>b&c'/>", 0, "start(a) attr(x) value(a>b&c) tagend(a) end(a)"},
    ParserCase{u"<a x='a<b'/>", 0, "start(a) attr(x) refused '<'"},
    ParserCase{u"<a x/>", 0, "start(a) refused '/'"},
    ParserCase{u"<a:b-c.d/>", 0, "start(a:b-c.d) tagend(a:b-c.d) end(a:b-c.d)"},
    ParserCase{u"<1a/>", 0, "refused '1'"},
    ParserCase{u"<\u00E9t\u00E9/>", 0, "start(\\u00E9t\\u00E9) tagend(\\u00E9t\\u00E9) end(\\u00E9t\\u00E9)"},
    ParserCase{u"<a></b>", 0, "start(a) tagend(a) end(b)"},
    // Text and references
    ParserCase{u"<a>x&amp;y</a>", 0, "start(a) tagend(a) text(x) text(&) text(y) end(a)"},
    ParserCase{u"<a>&lt;&gt;&apos;&quot;&nbsp;</a>", 0,
               "start(a) tagend(a) text(<) text(>) text(') text(\") text(\\u00A0) end(a)"},
    ParserCase{u"<a>&foo;bar</a>", 0, "start(a) tagend(a) unknown(foo) text(foo;bar) end(a)"},
    ParserCase{u"<a>&#x10FFFF;</a>", 0, "start(a) tagend(a) badref(x10FFFF) text(x10FFFF;) end(a)"},
    ParserCase{u"<a>&#1114110;</a>", 0, "start(a) tagend(a) text(\\uDBFF\\uDFFE) end(a)"},
    ParserCase{u"<a>&#0;</a>", 0, "start(a) tagend(a) badref(0) text(0;) end(a)"},
    ParserCase{u"<a>&#X41;</a>", 0, "start(a) tagend(a) refused 'X'"},
    ParserCase{u"<a>&#xd800;</a>", 0, "start(a) tagend(a) text(\\uD800) end(a)"},
    ParserCase{u"<a>a\rb\r\nc\nd</a>", 0, "start(a) tagend(a) nl nl nl text(a\nb\nc\nd) end(a)"},
    // A CR followed by other text: the LF after that text is a line end of its own.
    ParserCase{u"<a>a\rb\nc<b\rx\n='1'/></a>", 0,
               "start(a) tagend(a) nl nl text(a\nb\nc) nl start(b) nl attr(x) value(1) tagend(b) end(b) end(a)"},
    ParserCase{u"<a>\u0001</a>", 0, "start(a) tagend(a) refused '\\u0001'"},
    ParserCase{u"<a>\uFFFE</a>", 0, "start(a) tagend(a) refused '\\uFFFE'"},
    // Surrogates
    ParserCase{u"<a>\U0001F600</a>", 0, "start(a) tagend(a) text(\\uD83D\\uDE00) end(a)"},
    ParserCase{u"<a x='\U0001F600'/>", 0, "start(a) attr(x) value(\\uD83D\\uDE00) tagend(a) end(a)"},
    ParserCase{u"<!--\U0001F600--><?t \U0001F600?><![CDATA[\U0001F600]]>", 0,
               "comment(\\uD83D\\uDE00) pi(t) pidata(\\uD83D\\uDE00) cdata(\\uD83D\\uDE00)"},
    ParserCase{u"<a>x\xD83D<", 0, "start(a) tagend(a) refused '<'"},
    ParserCase{u"<a>x\xDE00", 0, "start(a) tagend(a) refused '\\uDE00'"},
    ParserCase{u"<a>\xD83D\xD83D", 0, "start(a) tagend(a) refused '\\uD83D'"},
    // Comments, processing instructions, CDATA sections
    ParserCase{u"<!---->", 0, "comment()"},
    ParserCase{u"<!-- a-b -->", 0, "comment( a-b )"},
    ParserCase{u"<!-- a -- b -->", 0, "refused ' '"},
    ParserCase{u"<?go?>", 0, "pi(go) pidata()"},
    ParserCase{u"<?go  a b ?>", 0, "pi(go) pidata(a b )"},
    ParserCase{u"<?go a?b?>", 0, "pi(go) refused 'b'"},
    ParserCase{u"<?xml version='1.0'?>", 0, "pi(xml) pidata(version='1.0')"},
    ParserCase{u"<![CDATA[a]]]>", 0, "cdata(a])"},
    ParserCase{u"<![CDATA[]]>", 0, "cdata()"},
    ParserCase{u"<![CDATA[x]]&gt;y]]>", 0, "cdata(x]]>y)"},
    ParserCase{u"<![CDATA[<&>]]>", 0, "cdata(<&>)"},
    ParserCase{u"<![CDAT[", 0, "refused '['"},
    // Document type
    ParserCase{u"<!DOCTYPE root [ <!ELEMENT root (#PCDATA)> ]>", 0,
               "doctype(root [ <!ELEMENT root (#PCDATA)> ])"},
    ParserCase{u"<!DOCTYPE a \"x>y\" 'p\"q'><a/>", 0, "doctype(a \"x>y\" 'p\"q') start(a) tagend(a) end(a)"},
    ParserCase{u"<a><!DOCTYPE d>kept</a>", 0, "start(a) tagend(a) doctype(d) text(kept) end(a)"},
    ParserCase{u"<!DOCTYPE>", 0, "refused '>'"},
    ParserCase{u"<!doctype x>", 0, "refused 'd'"},
    // Byte order mark and stray mark-up
    ParserCase{u"\uFEFF<a/>", 0, "text(\\uFEFF) start(a) tagend(a) end(a)"},
    ParserCase{u"<a>x</a>y", 0, "start(a) tagend(a) text(x) end(a)"},
    ParserCase{u"<>", 0, "refused '>'"},
    ParserCase{u"<a><<", 0, "start(a) tagend(a) refused '<'"}));

namespace {

// The reference: the case fed to PutChar unit by unit.
struct UnitByUnit {
    explicit UnitByUnit(const ParserCase& c) : parser(&recorder, c.flags)
    {
        for (char16_t unit : c.input) {
            if (!parser.PutChar(unit)) {
                taken = false;
                break;
            }
        }
    }

    CEventRecorder recorder;
    CXMLParser parser;
    bool taken = true;
};

void ExpectSameAs(const UnitByUnit& reference, bool taken, const CEventRecorder& recorder,
                  const CXMLParser& parser, size_t cut)
{
    EXPECT_EQ(taken, reference.taken) << "cut at " << cut;
    EXPECT_EQ(Join(recorder.events), Join(reference.recorder.events)) << "cut at " << cut;
    EXPECT_EQ(parser.GetState(), reference.parser.GetState()) << "cut at " << cut;
    EXPECT_EQ(Narrow(std::u16string(parser.GetToken())), Narrow(std::u16string(reference.parser.GetToken())))
        << "cut at " << cut;
}

bool HasLoneSurrogate(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (ch >= 0xD800 && ch <= 0xDFFF)
            return true;
    }
    return false;
}

}  // namespace

// The same case given whole and in two pieces cut at every unit: runs of
// units are taken in one step, and must report exactly what unit-by-unit
// parsing reports.
TEST_P(XMLParserTest, WholeTextReportsWhatSingleUnitsReport)
{
    const ParserCase& c = GetParam();
    const UnitByUnit reference(c);
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
        CEventRecorder pieces;
        CXMLParser piecesParser(&pieces, c.flags);
        const bool taken = piecesParser.ParseText(c.input.data(), cut) &&
                           piecesParser.ParseText(c.input.data() + cut, c.input.size() - cut);
        ExpectSameAs(reference, taken, pieces, piecesParser, cut);
    }
}

// The same case as UTF-8 bytes in two pieces, cut at every character
// boundary: the byte scanner must report exactly what unit-by-unit parsing
// reports, wherever a piece ends (inside a name, a value, a reference, a
// comment, a CDATA section, between CR and LF, or just before a multi-byte
// character).
TEST_P(XMLParserTest, Utf8PiecesReportWhatSingleUnitsReport)
{
    const ParserCase& c = GetParam();
    if (HasLoneSurrogate(c.input))
        GTEST_SKIP() << "a lone surrogate half has no UTF-8 form";
    std::string utf8;
    WideToUtf8(c.input.data(), static_cast<UINT>(c.input.size()), utf8);
    CString decoded;
    AppendUtf8ToString(utf8.data(), static_cast<UINT>(utf8.size()), decoded);
    if (decoded.Str() != c.input)
        GTEST_SKIP() << "the encoder writes a non-character as \"?\"";
    const UnitByUnit reference(c);
    for (size_t cut = 0; cut <= utf8.size(); ++cut) {
        if (cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            continue;
        CEventRecorder pieces;
        CXMLParser piecesParser(&pieces, c.flags);
        const bool taken = piecesParser.ParseUtf8(utf8.data(), cut) &&
                           piecesParser.ParseUtf8(utf8.data() + cut, utf8.size() - cut);
        ExpectSameAs(reference, taken, pieces, piecesParser, cut);
    }
}

TEST(XMLParserBehaviourTest, Utf8RunsReportWhatSingleUnitsReport)
{
    // Long runs of ASCII and of other characters in every kind of token,
    // line ends of all three forms inside them, and a text left open.
    const std::u16string input =
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE r [ <!ENTITY e \"\u00E9\u00E8\"> ]>\n"
        u"<r lang=\"\u65E5\u672C\u8A9E\" title='  a  \t b\u00A0c  ' ref=\"x &amp; y &#233;\">\r"
        u"<\u00E9l\u00E9ment>caf\u00E9 \u00FCber \u0161koda \U0001F600 na\u00EFve\r\nline two\nthree</\u00E9l\u00E9ment>"
        u"<!-- comment \u00E9\u00E9 - dash --><![CDATA[ <raw> \u00E9 ]] ]]><?pi data \u00E9 ?>"
        u"text &lt;tag&gt; &#x1F600; \u4E2D\u6587\u6587\u672C open";
    std::string utf8;
    WideToUtf8(input.data(), static_cast<UINT>(input.size()), utf8);

    CEventRecorder byUnit;
    CXMLParser unitParser(&byUnit);
    for (char16_t unit : input)
        ASSERT_TRUE(unitParser.PutChar(unit));
    CEventRecorder whole;
    CXMLParser wholeParser(&whole);
    ASSERT_TRUE(wholeParser.ParseUtf8(utf8.data(), utf8.size()));
    EXPECT_EQ(Join(whole.events), Join(byUnit.events));
    EXPECT_EQ(wholeParser.GetState(), unitParser.GetState());
    EXPECT_EQ(Narrow(std::u16string(wholeParser.GetToken())), Narrow(std::u16string(unitParser.GetToken())));
    EXPECT_EQ(Narrow(std::u16string(wholeParser.GetToken())), " \\u4E2D\\u6587\\u6587\\u672C open");
}

TEST(XMLParserBehaviourTest, Utf8InputDecodesOldFormsAndStopsAtBadBytes)
{
    CEventRecorder recorder;
    CXMLParser parser(&recorder);
    // A byte order mark, a five-byte form beyond U+10FFFF (read as "?") and
    // a four-byte character.
    const char input[] = "\xEF\xBB\xBF<a>\xF8\x88\x80\x80\x80\xF0\x9F\x98\x80</a>";
    ASSERT_TRUE(parser.ParseUtf8(input, sizeof input - 1));
    EXPECT_EQ(Join(recorder.events), "text(\\uFEFF) start(a) tagend(a) text(?\\uD83D\\uDE00) end(a)");

    CXMLParser refusing(&recorder);
    const char bad[] = "<a>\xC3(";
    EXPECT_FALSE(refusing.ParseUtf8(bad, sizeof bad - 1));
    EXPECT_EQ(refusing.GetState(), 0) << "the state stays where the last character left it";
}

TEST(XMLParserBehaviourTest, FailedParserStaysFailed)
{
    CXMLParser parser(nullptr);
    EXPECT_FALSE(parser.ParseText(u"<1", 2));
    EXPECT_EQ(parser.GetState(), CXMLParser::kStateSyntaxError);
    EXPECT_FALSE(parser.PutChar(u'a'));
}

TEST(XMLParserBehaviourTest, CallbackThatRefusesStopsTheParse)
{
    struct CRefuseText : CXMLParserCallback {
        bool OnText(CXMLParser&) override { return false; }
    } callback;
    CXMLParser parser(&callback);
    const std::u16string input = u"<a>x</a>";
    EXPECT_FALSE(parser.ParseText(input.data(), input.size()));
    EXPECT_EQ(parser.GetState(), CXMLParser::kStateCallbackRefused);
}

TEST(XMLParserBehaviourTest, ReplacedReferenceIsParsedAsMarkup)
{
    struct CExpand : CEventRecorder {
        bool OnUnknownEntity(CXMLParser& parser) override
        {
            parser.SetToken(u"<b/>");
            return true;
        }
    } callback;
    CXMLParser parser(&callback);
    const std::u16string input = u"<a>&b;</a>";
    ASSERT_TRUE(parser.ParseText(input.data(), input.size()));
    EXPECT_EQ(Join(callback.events), "start(a) tagend(a) start(b) tagend(b) end(b) end(a)");
}

TEST(XMLParserBehaviourTest, NestingIsBoundedWithoutRecursion)
{
    auto nested = [](size_t depth) {
        std::u16string text;
        for (size_t i = 0; i < depth; ++i)
            text += u"<e>";
        return text;
    };
    CXMLParser deepEnough(nullptr);
    const std::u16string allowed = nested(kXMLMaxNestingDepth);
    EXPECT_TRUE(deepEnough.ParseText(allowed.data(), allowed.size()));

    CXMLParser tooDeep(nullptr);
    const std::u16string refused = nested(kXMLMaxNestingDepth + 1);
    EXPECT_FALSE(tooDeep.ParseText(refused.data(), refused.size()));
    EXPECT_EQ(tooDeep.GetState(), CXMLParser::kStateTooDeep);

    // Closed elements make room again.
    CXMLParser siblings(nullptr);
    std::u16string flat;
    for (int i = 0; i < 2000; ++i)
        flat += u"<e></e>";
    EXPECT_TRUE(siblings.ParseText(flat.data(), flat.size()));
}

TEST(XMLParserBehaviourTest, CurrentElementNameFollowsOpenElements)
{
    struct CNames : CXMLParserCallback {
        std::vector<std::u16string> seen;
        bool OnAttributeValue(CXMLParser& p) override { return Note(p); }
        bool OnText(CXMLParser& p) override { return Note(p); }
        bool OnEndElement(CXMLParser& p) override { return Note(p); }
        bool Note(CXMLParser& p)
        {
            seen.push_back(GetCurrentElementName(p).Str());
            return true;
        }
    } callback;
    CXMLParser parser(&callback);
    const std::u16string input = u"<a><b x='1'>t</b><c/>u</a>";
    ASSERT_TRUE(parser.ParseText(input.data(), input.size()));
    const std::vector<std::u16string> expected = {u"b", u"b", u"b", u"c", u"a", u"a"};
    EXPECT_EQ(callback.seen, expected);
    EXPECT_TRUE(CXMLParserCallback::GetCurrentElementName(parser).IsEmpty());
}

}  // namespace
