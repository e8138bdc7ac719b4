#include "qbclient/markup/clipboard/QBMLPlainText.h"

#include "qbclient/ui/common/ClipboardGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string PlainText(const std::string& qbml)
{
    CString out;
    GetQBMLPlainText(qbml.data(), qbml.size(), out);
    return out.Str();
}

TEST(QBMLPlainTextTest, BlocksListsAndToDosBecomeLines)
{
    const struct {
        const char* qbml;
        const char16_t* text;
    } cases[] = {
        {"<qb-note><div>a</div><div>b</div></qb-note>", u"a\r\nb"},
        {"<qb-note><div><div>a</div><div>b</div></div><div>c<div>d</div></div></qb-note>", u"ab\r\nc\r\nd"},
        {"<qb-note>a<br/>b<h1>c</h1><table><tr><td>d</td></tr></table></qb-note>", u"abcd"},
        {"<qb-note><ul><li>x<ol><li>one</li><li>two</li></ol></li></ul></qb-note>",
         u"\r\n\t* x\r\n\t\t1. one\r\n\t\t2. two\r\n\r\n\r\n"},
        {"<qb-note><qb-todo checked=\"true\"/>done <qb-todo checked=\"false\"/>open</qb-note>", u"[X] done [ ] open"},
        {"<qb-note>a<qb-crypt cipher=\"AES\">SECRET</qb-crypt><qb-media hash=\"00\">inside</qb-media>b</qb-note>",
         u"ab"},
        {"<qb-note>a\xC2\xA0" "b<p>c</p>\nd</qb-note>", u"a bc\r\nd"},
        {"<qb-note><p>kept</p><broken", u"kept\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainText(c.qbml), c.text) << c.qbml;
    CString out;
    EXPECT_FALSE(GetQBMLPlainText("<qb-note/>", 10, out));
}

TEST(PlainTextToHtmlTest, KeepsSpacingAndLineBreaks)
{
    const std::u16string nbsp4(4, u'\x00A0');
    const struct {
        const char16_t* text;
        bool result;
        std::u16string html;
    } cases[] = {
        {u"a\tb", true, u"a" + nbsp4 + u" b"},
        {u"   ", true, u"\x00A0\x00A0 "},
        {u"a\r\nb\rc\nd", true, u"a<br/>b<br/>c<br/>d"},
        {u"x \x3000y", true, u"x\x00A0 y"},
        {u"<b>&", true, u"&lt;b&gt;&amp;"},
        {u"ab\x0007" u"cd", false, u"ab"},
        {u"", false, u""},
    };
    for (const auto& c : cases) {
        CString out;
        EXPECT_EQ(PlainTextToHtml(c.text, out), c.result);
        EXPECT_EQ(out.Str(), c.html);
    }
    CString out;
    EXPECT_FALSE(PlainTextToHtml(nullptr, out));
}

TEST(TextClipboardHelperTest, UnicodeTextWinsOverAnsiText)
{
    CClipboardSnapshot snapshot;
    const char16_t unicode[] = u"wide\tone";
    snapshot.Buffers().Add(CF_TEXT, "narrow", 7);
    snapshot.Buffers().Add(CF_UNICODETEXT, unicode, sizeof(unicode));
    CString out;
    EXPECT_TRUE(CTextClipboardHelper(out, false).ConvertText(snapshot));
    EXPECT_EQ(out, u"wide\tone");
    out.Empty();
    EXPECT_TRUE(CTextClipboardHelper(out, true).ConvertText(snapshot));
    EXPECT_EQ(out.Str(), u"wide\x00A0\x00A0\x00A0\x00A0 one");

    // Unicode text that cannot become HTML falls back to the ANSI text.
    CClipboardSnapshot control;
    const char16_t bell[] = u"ring\x0007";
    control.Buffers().Add(CF_UNICODETEXT, bell, sizeof(bell));
    control.Buffers().Add(CF_TEXT, "caf\xC3\xA9 <x>\0tail", 14);
    out = u"kept ";
    EXPECT_TRUE(CTextClipboardHelper(out, true).ConvertText(control));
    EXPECT_EQ(out, u"kept café &lt;x&gt;");

    CClipboardSnapshot empty;
    out.Empty();
    EXPECT_FALSE(CTextClipboardHelper(out, false).ConvertText(empty));
}

}  // namespace
