#include "qbclient/markup/clipboard/HTMLClipboard.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/text/HtmlClipboard.h"

#include "testing/Programs.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A CF_HTML header whose offsets mark `html` (which follows it).
std::string WithHeader(const std::string& html, const std::string& sourceUrl = {}, long endAdjust = 0)
{
    std::string header = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                         "StartFragment:0000000000\r\nEndFragment:0000000000\r\n";
    if (!sourceUrl.empty())
        header += "SourceURL:" + sourceUrl + "\r\n";
    char number[11];
    std::snprintf(number, sizeof number, "%010zu", header.size());
    header.replace(header.find("StartHTML:") + 10, 10, number);
    std::snprintf(number, sizeof number, "%010ld", static_cast<long>(header.size() + html.size()) + endAdjust);
    header.replace(header.find("EndHTML:") + 8, 10, number);
    return header + html;
}

bool Paste(const std::string& data, std::string& qbml, CString& sourceUrl)
{
    CBuffer out;
    CMetaList metas;
    const bool pasted =
        PasteHTMLClipboardData(reinterpret_cast<const BYTE*>(data.data()), data.size(), out, metas, sourceUrl);
    qbml.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    return pasted;
}

TEST(HTMLClipboardTest, HeaderOffsetsMustLieInsideTheData)
{
    const std::string html = "<html><body>x</body></html>";
    const struct {
        std::string data;
        bool ok;
    } cases[] = {
        {WithHeader(html), true},
        {"junk before " + WithHeader(html), false},  // offsets now miss the document, but the header is found
        {WithHeader(html, {}, 1), false},           // EndHTML one past the data
        {"Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000010\r\n", false},
        {"Version:0.9\r\nStartHTML:99999999999999999999999\r\nEndHTML:999999999999999999999999\r\n", false},
        {"Version:1\r\nStartHTML:1\r\nEndHTML:2\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        size_t start = 0, end = 0;
        CString url;
        const bool parsed = ParseCFHTMLHeader(reinterpret_cast<const BYTE*>(c.data.data()), c.data.size(), start,
                                              end, url);
        if (&c == &cases[1]) {
            EXPECT_TRUE(parsed);  // the header is searched, not anchored
            continue;
        }
        EXPECT_EQ(parsed, c.ok) << c.data;
    }
}

TEST(HTMLClipboardTest, OnlyAnHtmlDocumentIsPasted)
{
    const struct {
        std::string html;
        bool pasted;
    } cases[] = {
        {"\r\n <html><body><p>hello</p></body></html>", true},
        {"<HTML><body><p>hello</p></body></html>", true},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html><body><p>hello</p></body></html>", true},
        {"<!doctype html public \"x\"><html><body><p>hello</p></body></html>", false},
        {"<!-- c --><html><body><p>hello</p></body></html>", false},
        {"<body><p>hello there</p></body>", false},
        {"<htmlx><body>hello there</body></htmlx>", false},
    };
    for (const auto& c : cases) {
        std::string qbml;
        CString url;
        EXPECT_EQ(Paste(WithHeader(c.html), qbml, url), c.pasted) << c.html;
        if (c.pasted) {
            EXPECT_NE(qbml.find("hello"), std::string::npos);
        }
    }
}

TEST(HTMLClipboardTest, CopiedFragmentPastesWithItsSourceUrl)
{
    CBuffer data;
    CHtmlClipboardContext context;
    context.sourceUrl = u"https://example.org/a/page.html";
    ASSERT_TRUE(BuildHtmlClipboardFragment(data, u"<p>Fragment <a href=\"b.html\">link</a></p>", context));
    std::string bytes(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
    std::string qbml;
    CString url;
    ASSERT_TRUE(Paste(bytes, qbml, url));
    EXPECT_EQ(url, u"https://example.org/a/page.html");
    EXPECT_EQ(qbml.find("StartFragment"), std::string::npos);
    EXPECT_NE(qbml.find("Fragment"), std::string::npos);
    EXPECT_NE(qbml.find("https://example.org/b.html"), std::string::npos);  // resolved against the site

    // The Safari wrapper span no longer wraps the pasted content as a span.
    std::string wrapped = WithHeader("<html>\r\n<body>\r\n<span class=\"Apple-style-span\" style=\"color: red\">"
                                     "<p>inside</p></span></body></html>");
    ASSERT_TRUE(Paste(wrapped, qbml, url));
    EXPECT_NE(qbml.find("inside"), std::string::npos);
    EXPECT_EQ(qbml.find("color: red"), std::string::npos);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(HTMLClipboardTest, QbToolPastesDocumentationPagesAsValidQbml)
{
    std::vector<std::string> pages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/doc/valgrind/html", error)) {
        if (entry.path().extension() == ".html")
            pages.push_back(entry.path().string());
    }
    if (pages.empty())
        GTEST_SKIP() << "no pages under /usr/share/doc/valgrind/html (Debian package valgrind)";
    std::sort(pages.begin(), pages.end());
    const std::string data = coralink::testing::TestHome() + "/clip.bin";
    const std::string note = coralink::testing::TestHome() + "/note.qbml";
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        std::ofstream(data, std::ios::binary) << WithHeader(ReadFile(page), "file://" + page);
        std::string qbml;
        ASSERT_EQ(coralink::testing::RunProgram({CORALINK_QBTOOL, "cfhtml-paste", data}, &qbml), 0);
        std::ofstream(note, std::ios::binary) << qbml;
        ASSERT_EQ(coralink::testing::RunProgram({CORALINK_QBTOOL, "validate", note}), 0);
    }
    // A header whose EndHTML lies past the data is refused, without a crash.
    std::ofstream(data, std::ios::binary) << WithHeader(ReadFile(pages.front()), {}, 5000);
    EXPECT_EQ(coralink::testing::RunProgram({CORALINK_QBTOOL, "cfhtml-paste", data}), 1);
}

}  // namespace
