#include "qbink/xml/XmlParser.h"
#include "qbink/xml/XmlTextWriter.h"
#include "qbink/xml/XmlTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every callback as a line of text.
std::string Events(const std::vector<std::string>& pieces)
{
    std::string log;
    kx::xml::XmlTokenizer tokenizer;
    tokenizer.setCallbacks(
        [](void* user, const char* name, const kx::xml::XmlTokenizer::Attribute* attributes) {
            auto& out = *static_cast<std::string*>(user);
            out += std::string("start(") + name;
            for (; attributes->name; ++attributes)
                out += std::string(" ") + attributes->name + "=[" + attributes->value + "]";
            out += ") ";
        },
        [](void* user, std::string_view text) { *static_cast<std::string*>(user) += "text(" + std::string(text) + ") "; },
        [](void* user, const char* name) { *static_cast<std::string*>(user) += std::string("end(") + name + ") "; },
        &log);
    for (const std::string& piece : pieces)
        EXPECT_EQ(tokenizer.parse(piece.data(), piece.size()), 0);
    return log;
}

TEST(InkXmlTokenizerTest, TokensTable)
{
    struct Case { const char* input; const char* events; };
    const Case cases[] = {
        {"<a x='1' y=\"2\">t</a>", "start(a x=[1] y=[2]) text(t) end(a) "},
        {"<a x=1 y='2'>", "start(a x=[1 y='2']) "},  // an unquoted value runs to the end of the tag
        {"<b/><c />", "start(b) end(b) start(c) end(c) "},
        {"<t>a &amp; b</t>", "start(t) text(a &amp; b) end(t) "},  // entities reach the text as written
        {"<?xml version=\"1.0\"?><!-- note --><r/>", "start(r) end(r) "},
        {"<a> x <b/>y</a>", "start(a) text( x ) start(b) end(b) text(y) end(a) "},
        {"< a='1'><b></b>", "start(b) end(b) "},  // a start tag without a name is no element
    };
    for (const Case& c : cases)
        EXPECT_EQ(Events({c.input}), c.events) << c.input;
}

TEST(InkXmlTokenizerTest, ATagSplitAnywhereGivesTheSameEvents)
{
    const std::string text = "<RM_Request a='v'><X>@64:aB</X><e/></RM_Request>";
    const std::string whole = Events({text});
    for (size_t cut = 1; cut < text.size(); ++cut)
        EXPECT_EQ(Events({text.substr(0, cut), text.substr(cut)}), whole) << cut;
}

class RecordingParser final : public kx::xml::CXmlParser {
public:
    static constexpr ElementEntry kTable[] = {{10, "a"}, {20, "b"}};
    RecordingParser() : kx::xml::CXmlParser(kTable, 2) {}
    void elementStart(int32_t code, const Attribute*) override { log += "s" + std::to_string(code) + " "; }
    void elementEnd(int32_t code) override { log += "e" + std::to_string(code) + " "; }
    void text(int32_t code, std::string_view text) override
    {
        log += "t" + std::to_string(code) + ":" + std::string(text) + " ";
    }
    std::string log;
};

TEST(InkXmlParserTest, CodesComeFromTheTableAndMixedContentHasNone)
{
    RecordingParser parser;
    ASSERT_TRUE(parser.parse("<a>1<b>2</b>3<c>4</c></a>"));
    EXPECT_EQ(parser.log, "s10 t10:1 s20 t20:2 e20 t-1:3 s-1 t-1:4 e-1 e10 ");
    EXPECT_EQ(parser.lookup("B"), -1);  // exact case
}

TEST(InkXmlAttributesTest, FindAndFindInt)
{
    const kx::xml::BasicAttribute<char> list[] = {{"length", "-1"}, {"w", "12px"}, {"big", "99999999999"},
                                                  {nullptr, nullptr}};
    EXPECT_EQ(kx::xml::findInt(list, "length"), -1);
    EXPECT_EQ(kx::xml::findInt(list, "w"), 12);
    EXPECT_EQ(kx::xml::findInt(list, "big"), INT32_MAX);
    EXPECT_FALSE(kx::xml::findInt(list, "none").has_value());
    EXPECT_STREQ(kx::xml::find(list, "w"), "12px");
}

TEST(InkXmlWriterTest, TheSinkGetsAtMost200BytesAtATime)
{
    std::vector<int32_t> sizes;
    kx::xml::XmlTextWriter writer;
    writer.setSink([](void* user, const char*, int32_t count) {
        static_cast<std::vector<int32_t>*>(user)->push_back(count);
        return count;
    });
    writer.setUser(&sizes);
    writer.write(std::string(450, 'x'));
    EXPECT_EQ(sizes, (std::vector<int32_t>{200, 200}));
    writer.flush();
    EXPECT_EQ(sizes, (std::vector<int32_t>{200, 200, 50}));
}

TEST(InkXmlWriterTest, ElementsAndAttributes)
{
    std::string out;
    kx::xml::XmlTextWriter writer;
    writer.setSink([](void* user, const char* bytes, int32_t count) {
        static_cast<std::string*>(user)->append(bytes, size_t(count));
        return count;
    });
    writer.setUser(&out);
    writer.startTag("Ink", "enc", "ITP4");
    writer.startTag("Sa", "id", nullptr);  // an attribute without a value is left out
    writer.element("Tl", "Pen");
    writer.element("Id", nullptr);
    writer.emptyElement("E");
    writer.endTag("Ink");
    writer.flush();
    EXPECT_EQ(out, "<Ink enc=\"ITP4\"><Sa><Tl>Pen</Tl><Id></Id><E/></Ink>");
}

}  // namespace
