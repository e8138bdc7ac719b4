#include "qbclient/markup/HtmlTidy.h"
#include "qbclient/markup/HtmlTidyNesting.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

std::string Clean(CHTMLTidy& tidy, const std::string& html, bool* cleaned = nullptr)
{
    std::vector<unsigned char> output;
    const bool result = tidy.TidyUp(output, html.c_str());
    if (cleaned) {
        *cleaned = result;
    }
    return std::string(output.begin(), output.end());
}

std::string Repeat(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

TEST(HtmlTidyTest, RepairsBrokenMarkupIntoXhtmlAndReportsEachProblemOnALine)
{
    CHTMLTidy tidy;
    bool cleaned = false;
    const std::string xhtml = Clean(tidy, "<p>one <b>two</i> three<br>four", &cleaned);

    ASSERT_TRUE(cleaned);
    EXPECT_NE(xhtml.find("<html"), std::string::npos);
    EXPECT_NE(xhtml.find("<head>"), std::string::npos);
    EXPECT_NE(xhtml.find("<body>"), std::string::npos);
    EXPECT_NE(xhtml.find("<p>one <b>two</b> three<br />\nfour</p>"), std::string::npos) << xhtml;

    ASSERT_FALSE(tidy.GetMessages().empty());
    const std::regex line(R"(line=\d+ column=\d+ [^\n]+\n)");
    for (const CString& message : tidy.GetMessages()) {
        EXPECT_TRUE(std::regex_match(message.ToUtf8(), line)) << message.ToUtf8();
    }
}

TEST(HtmlTidyTest, ALeadingXmlDeclarationNeverReachesTidy)
{
    const std::string page = "<p>one</p>\n<p>two</i></p>";
    CHTMLTidy plain;
    const std::string expected = Clean(plain, "\n" + page);
    std::vector<std::string> expectedMessages;
    for (const CString& message : plain.GetMessages())
        expectedMessages.push_back(message.ToUtf8());

    // Well formed or malformed (the kind whose attribute Tidy leaks), after
    // white space or not: the page reads as if it had none, reported lines
    // included.
    for (const std::string& declaration :
         {std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"), std::string("<?xml version=\"1.0\" x>\n"),
          std::string("<?xml version=1.0 ?>\n")}) {
        for (const std::string& lead : {std::string(), std::string(" \t ")}) {
            SCOPED_TRACE(lead + declaration);
            CHTMLTidy tidy;
            bool cleaned = false;
            EXPECT_EQ(Clean(tidy, lead + declaration + page, &cleaned), expected);
            EXPECT_TRUE(cleaned);
            std::vector<std::string> messages;
            for (const CString& message : tidy.GetMessages())
                messages.push_back(message.ToUtf8());
            EXPECT_EQ(messages, expectedMessages);
        }
    }
}

TEST(HtmlTidyTest, MessagesAccumulateOverRuns)
{
    CHTMLTidy tidy;
    Clean(tidy, "<p>a</i>");
    const std::size_t first = tidy.GetMessages().size();
    ASSERT_GT(first, 0u);
    Clean(tidy, "<p>a</i>");
    EXPECT_EQ(tidy.GetMessages().size(), 2 * first);
}

TEST(HtmlTidyTest, NulBytesNeverReachTheOutput)
{
    CHTMLTidy tidy;
    const std::string xhtml = Clean(tidy, "<p>a&#0;b</p>");
    EXPECT_EQ(xhtml.find('\0'), std::string::npos);
    EXPECT_NE(xhtml.find("<p>ab</p>"), std::string::npos) << xhtml;
}

// What the converter's reader relies on.
TEST(HtmlTidyTest, OutputSuitsTheNoteReader)
{
    CHTMLTidy tidy;
    const std::string xhtml = Clean(
        tidy,
        "<P CLASS=x>caf&eacute;&nbsp;&copy; a&amp;b</P>"
        "<img src=a.png originalwidth=10 class=qb-todo checked=TRUE>"
        "<div><div>inner</div></div><span><span>s</span></span>"
        "<p><qb-crypt cipher=\"\">QUJD</qb-crypt><qb-media type=image/png hash=00><qb-todo checked=true></p>");

    const struct {
        const char* expected;
    } cases[] = {
        {"<p class=\"x\">caf\xC3\xA9&#160;\xC2\xA9 a&amp;b</p>"},  // numeric references only
        {"originalwidth=\"10\""},                                     // attributes Tidy does not know stay
        {"checked=\"TRUE\""},                                         // values keep their case
        {"<div>\n<div>inner</div>\n</div>"},                          // no div merging
        {"<span><span>s</span></span>"},                              // no span merging
        {"<qb-crypt cipher=\"\">QUJD</qb-crypt>"},                    // the note's own elements survive
        {"<qb-media type=\"image/png\" hash=\"00\" />"},
        {"<qb-todo checked=\"true\" />"},
    };
    for (const auto& entry : cases) {
        EXPECT_NE(xhtml.find(entry.expected), std::string::npos) << entry.expected << "\nin:\n" << xhtml;
    }
    EXPECT_EQ(xhtml.find("&eacute;"), std::string::npos);
    EXPECT_EQ(xhtml.find("&nbsp;"), std::string::npos);
}

TEST(HtmlTidyTest, LongLinesAreNotWrapped)
{
    CHTMLTidy tidy;
    const std::string words = Repeat("word ", 400);
    const std::string xhtml = Clean(tidy, "<p>" + words + "</p>");
    EXPECT_NE(xhtml.find(words.substr(0, words.size() - 1)), std::string::npos);
}

TEST(HtmlTidyTest, RefusesPagesNestedTooDeeplyWithoutTouchingTheOutput)
{
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        {"nested divs", Repeat("<div>", 100000) + "x" + Repeat("</div>", 100000)},
        {"unclosed inline elements", Repeat("<b>", 100000) + "x"},
        {"nested lists", Repeat("<ul><li>", 100000) + "x"},
        // Tidy nests these although HTML lets their end tags be left out.
        {"unclosed captions", Repeat("<caption>", 200000)},
        {"unclosed option groups", "<select>" + Repeat("<optgroup>", 200000)},
        {"unclosed ruby texts", Repeat("<rt>", 200000)},
        {"unclosed ruby bases", Repeat("<rb>", 200000)},
        {"unclosed ruby parentheses", Repeat("<rp>", 200000)},
        {"unclosed ruby text containers", Repeat("<rtc>", 200000)},
        // Tidy reads mark-up inside these, end tag or not.
        {"elements inside a title", "<title>" + Repeat("<div>", 200000) + "</title>"},
        {"elements inside a text area", "<textarea>" + Repeat("<div>", 200000) + "</textarea>"},
        {"elements inside an example", "<xmp>" + Repeat("<div>", 200000) + "</xmp>"},
        // Tidy ends a script at the first end tag that starts with its name,
        // and one without such an end tag at its first end tag of any name.
        {"a script ended by a longer name", "<script></scriptx>" + Repeat("<div>", 200000) + "</script>"},
        {"a style ended by a longer name", "<style></style-x>" + Repeat("<div>", 200000) + "</style>"},
        {"a script without its end tag", "<script></p>" + Repeat("<div>", 200000)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        CHTMLTidy tidy;
        std::vector<unsigned char> output = {'k', 'e', 'e', 'p'};
        EXPECT_FALSE(tidy.TidyUp(output, entry.html.c_str()));
        EXPECT_EQ(std::string(output.begin(), output.end()), "keep");
        ASSERT_EQ(tidy.GetMessages().size(), 1u);
        EXPECT_NE(tidy.GetMessages().front().ToUtf8().find("nested deeper than 512 levels"), std::string::npos);
    }
}

TEST(HtmlTidyTest, NestingEstimateCountsOnlyRealNesting)
{
    const struct {
        const char* name;
        std::string html;
        bool passes;
        unsigned line, column;  // of the excess
    } cases[] = {
        {"siblings", Repeat("<div>x</div>", 20000), true, 0, 0},
        {"unclosed paragraphs and items", Repeat("<p>x", 20000) + Repeat("<li>y", 20000), true, 0, 0},
        {"void and self-closed tags", Repeat("<br><img src=x><span/>", 20000), true, 0, 0},
        {"tags inside comments and scripts", "<!--" + Repeat("<div>", 1000) + "--><script>" + Repeat("<div>", 1000) +
                                                 "</script >",
         true, 0, 0},
        {"stray end tags close nothing", Repeat("<div>", 300) + Repeat("</b>", 1000) + Repeat("<div>", 300), false, 1,
         1 + 5 * 300 + 4 * 1000 + 5 * 212},
        {"a quoted '>' stays in its tag", "\n\n" + Repeat("<div title='>'>", 513), false, 3, 1 + 15 * 512},
        {"just at the limit", Repeat("<div>", 512), true, 0, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        CHtmlNestingExcess excess;
        EXPECT_EQ(CheckHtmlNesting(entry.html, kMaxHtmlNestingDepth, excess), entry.passes);
        EXPECT_EQ(excess.line, entry.line);
        EXPECT_EQ(excess.column, entry.column);
    }
}

}  // namespace
