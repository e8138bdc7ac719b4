#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLProcessorBaseCallback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Reserialise(const std::u16string& input, bool* parsed = nullptr)
{
    CString out;
    CXMLProcessorBaseStringOutputWriter writer(out);
    CXMLProcessorBaseCallback callback(&writer);
    CXMLParser parser(&callback);
    const bool ok = parser.ParseText(input.data(), input.size());
    if (parsed != nullptr)
        *parsed = ok;
    return out.Str();
}

TEST(XMLProcessorBaseCallbackTest, WritesTheCanonicalForm)
{
    struct Case {
        std::u16string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"<a y='2' x=\"1\"/>", u"<a x=\"1\" y=\"2\"/>"},
        {u"<?xml version='1.0'?>", u"<?xml version='1.0' ?>"},
        {u"<a  x = ' v  w '  >t</a >", u"<a x=\"v w\">t</a>"},
        {u"<a x='1' x='2'/>", u"<a x=\"1\"/>"},
        {u"<a>&copy; &#0; &lt;</a>", u"<a>&copy; &0; &lt;</a>"},
        {u"<a>x\r\ny</a>", u"<a>x\ny</a>"},
        {u"<!----><!--c--><!DOCTYPE d><![CDATA[]]><![CDATA[c]]>", u"<!--c--><!DOCTYPE d><![CDATA[c]]>"},
        {u"<a x='&#10;&#1;'>&#1;</a>", u"<a x=\"&#xa;&#x1;\">&#x1;</a>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reserialise(c.input), c.expected);
}

TEST(XMLProcessorBaseCallbackTest, OutputReadsBackToTheSameEvents)
{
    const std::u16string input = u"<r b='2' a='&#9;x'><![CDATA[p]]&gt;q]]><c>&amp;&#1;</c></r>";
    const std::u16string once = Reserialise(input);
    bool parsed = false;
    EXPECT_EQ(Reserialise(once, &parsed), once);
    EXPECT_TRUE(parsed);

    CXMLDocument document;
    ASSERT_TRUE(document.LoadText(once.data(), once.size())) << document.GetErrorText().ToUtf8();
    CString cdata;
    document.GetRoot()->GetCDataText(cdata, false);
    EXPECT_EQ(cdata, u"p]]>q");
}

TEST(XMLProcessorBaseCallbackTest, StringWriterAppendsFormatsAndTakesBack)
{
    CString out = u"x";
    CXMLProcessorBaseStringOutputWriter writer(out);
    writer.Write(u"abc");
    writer.Write(u"defg", 2);
    writer.Write(nullptr);
    writer.WriteFormat(u"[%d]", 7);
    EXPECT_EQ(out, u"xabcde[7]");
    writer.RemoveLast(3);
    EXPECT_EQ(out, u"xabcde");
    writer.RemoveLast(100);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(XMLProcessorBaseCallbackTest, WithoutOutputNothingIsWritten)
{
    CXMLProcessorBaseCallback callback(nullptr);
    CXMLParser parser(&callback);
    const std::u16string input = u"<a x='1'><b/>t</a>";
    EXPECT_TRUE(parser.ParseText(input.data(), input.size()));
}

}  // namespace
