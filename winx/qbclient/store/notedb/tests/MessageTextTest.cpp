#include "qbclient/store/notedb/MessageText.h"

#include "qbclient/store/search/FoldCase.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageTextTest, KeepsTextAndLineBreaksOnly)
{
    struct Case {
        const char16_t* markup;
        const char16_t* text;
        bool accepted;
    };
    const Case cases[] = {
        {u"<msg>Hello<br/>World</msg>", u"Hello\nWorld", true},
        {u"<msg>Hello<BR/>World</msg>", u"HelloWorld", true},  // element names are case-sensitive
        {u"<msg>Tom &amp; Jerry &lt;3</msg>", u"Tom & Jerry <3", true},
        {u"<msg a='x'><!-- note -->Hi <a href='http://e.com/'>there</a><?pi data?></msg>", u"Hi there", true},
        {u"<msg>one<br></br>two</msg>", u"one\ntwo", true},
        {u"Hello", u"Hello", true},  // a body without mark-up keeps its text
        {u"<msg>Hello<br/>World<<", u"Hello\nWorld", false},  // what came before the error stays
        {u"", u"", true},
    };
    for (const Case& c : cases) {
        CString text;
        EXPECT_EQ(ExtractMessageText(c.markup, text), c.accepted) << winx::Utf16ToUtf8(c.markup);
        EXPECT_EQ(text, CString(c.text)) << winx::Utf16ToUtf8(c.markup);
    }
}

TEST(MessageTextTest, AppendsAndReadsWideBuffers)
{
    CBuffer body;
    body.SetString(u"<msg>a<br/>b</msg>");
    CString text(u"> ");
    EXPECT_TRUE(ExtractMessageTextW(body, text));
    EXPECT_EQ(text, CString(u"> a\nb"));

    CBuffer empty;
    EXPECT_TRUE(ExtractMessageTextW(empty, text));
    EXPECT_EQ(text, CString(u"> a\nb"));
}

TEST(FoldCaseTest, FoldsCaseAndKeepsAccentsAndSurrogates)
{
    CString text(u"\u00C4B Stra\u00DFE");
    EXPECT_TRUE(FoldCase(text));
    EXPECT_EQ(text, CString(u"\u00E4b stra\u00DFe"));

    CString empty;
    EXPECT_FALSE(FoldCase(empty));
    EXPECT_TRUE(empty.IsEmpty());

    // Outside the Basic Multilingual Plane: a capital Deseret letter folds
    // to its small letter, still a surrogate pair; an emoji and a lone
    // surrogate stay as they are.
    CString wide(u"\U00010400\U0001F600x\xD800");
    EXPECT_TRUE(FoldCase(wide));
    EXPECT_EQ(wide, CString(u"\U00010428\U0001F600x\xD800"));

    char16_t out[8] = {};
    EXPECT_EQ(FoldCaseInto(u"AbC", out), 3u);
    EXPECT_EQ(std::u16string(out), u"abc");
}

}  // namespace
