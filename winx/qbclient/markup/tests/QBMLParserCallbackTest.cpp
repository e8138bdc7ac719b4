#include "qbclient/markup/QBMLParserCallback.h"

#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Serialised {
    bool parsed;
    std::string output;
};

// Serialises without a convertor: the canonical form.
Serialised Serialise(const std::string& qbml, DWORD flags = 0)
{
    CBuffer buffer;
    CQBMLToBufRef stream(buffer);
    CQBMLWriter writer(&stream);
    const bool parsed = ConvertQBML(writer, qbml.data(), static_cast<int>(qbml.size()), flags);
    EXPECT_EQ(writer.GetError(), 0);
    return {parsed, std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize())};
}

TEST(QBMLParserCallbackTest, CanonicalFormOfTheTable)
{
    const struct {
        const char* label;
        std::string qbml;
        std::string output;
        DWORD flags = 0;
    } cases[] = {
        {"attributes sorted, note tags left out", "<qb-note><div b=\"2\" a=\"1\"/></qb-note>",
         "<div a=\"1\" b=\"2\"></div>"},
        {"first of a repeated attribute", "<p a=\"1\" a=\"2\">x</p>", "<p a=\"1\">x</p>"},
        {"empty break", "<p><br/></p>", "<p><br/></p>"},
        {"break with end tag", "<p><br></br><hr></hr></p>", "<p><br/><hr/></p>"},
        {"text escaping", "<p>a&lt;b&amp;c\"d'e&gt;</p>", "<p>a&lt;b&amp;c&quot;d'e&gt;</p>"},
        {"ampersand in attribute", "<p title=\"a&amp;b\"/>", "<p title=\"a&amp;b\"></p>"},
        {"reference in attribute stays", "<p title=\"&amp;lt;\"/>", "<p title=\"&lt;\"></p>"},
        {"script-safe separators", "<p>\xE2\x80\xA9</p>", "<p>\\u2029</p>", kQBMLScriptSafe},
        {"separators as they are", "<p>\xE2\x80\xA9</p>", "<p>\xE2\x80\xA9</p>"},
        {"script text dropped, elements kept", "<p><script>x<b>y</b><![CDATA[z]]></script>w</p>",
         "<p><b></b>w</p>"},
        {"no comments, instructions or declarations",
         "<?xml version=\"1.0\"?><!DOCTYPE qb-note SYSTEM \"x\"><qb-note><!-- c --><?pi d?>t</qb-note>", "t"},
        {"CDATA as it is", "<p><![CDATA[a<b]]></p>", "<p>a<b</p>"},
        {"XHTML entity becomes its character", "<p>&eacute;&nbsp;</p>", "<p>\xC3\xA9\xC2\xA0</p>"},
        {"media, crypt and to-do tags left out", "<qb-note><qb-media hash=\"h\"/><qb-crypt>c</qb-crypt><qb-todo/></qb-note>",
         "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Serialised result = Serialise(c.qbml, c.flags);
        EXPECT_TRUE(result.parsed);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(QBMLParserCallbackTest, MalformedInputStopsWhereTheParserStopped)
{
    const Serialised broken = Serialise("<p>a</p><p>b</q>");
    EXPECT_FALSE(broken.parsed);
    EXPECT_EQ(broken.output, "<p>a</p><p>b");

    EXPECT_FALSE(Serialise("<p>unclosed").parsed);
    EXPECT_FALSE(Serialise("<p>x</p><!-- open").parsed);
    EXPECT_TRUE(Serialise("<p>x</p>\n").parsed);
}

TEST(QBMLParserCallbackTest, DeepNestingEndsCleanly)
{
    std::string qbml;
    for (int i = 0; i < 100000; ++i) {
        qbml += "<div>";
    }
    EXPECT_FALSE(Serialise(qbml).parsed);
}

TEST(QBMLParserCallbackTest, BufferStreamCollectsEveryWrite)
{
    CQBMLToBuffer buffer;
    CQBMLWriter writer(&buffer);
    writer.WriteFormat(u"<%s n=\"%u\">", u"x", 7u);
    writer.WriteWide(u"");
    writer.WriteText(u"<", 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), "<x n=\"7\">&lt;");

    CQBMLWriter silent(nullptr);
    silent.WriteWide(u"dropped");
    EXPECT_EQ(silent.GetError(), 0);
}

TEST(QBMLParserCallbackTest, EscapeAttributeKeepsOnlyWholeReferences)
{
    const struct {
        std::u16string value;
        std::u16string escaped;
    } cases[] = {
        {u"a&b", u"a&amp;b"},
        {u"&lt;", u"&lt;"},
        {u"&#60;&#x3c;&#X3c;", u"&#60;&#x3c;&amp;#X3c;"},
        {u"&;&#;&#x;&lt", u"&amp;;&amp;#;&amp;#x;&amp;lt"},
        {u"\"<>", u"&quot;&lt;&gt;"},
        {u"caf\u00E9 \u2028", u"caf\u00E9 \u2028"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeAttribute(c.value).Str(), c.escaped);
    }
    // Many ampersands: each is looked at once.
    const std::u16string many(200000, u'&');
    EXPECT_EQ(EscapeAttribute(many).GetLength(), 200000 * 5);
}

}  // namespace
