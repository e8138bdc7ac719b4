#include "qbclient/markup/HtmlToQbml.h"

#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/QBMLValidator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the converter reports and answers resource requests as told.
class CScriptedCallback : public CHTMLConvertorCallback {
public:
    void ReportMessage(CHTMLConvertor&, int source, const CString& text) override
    {
        (source == kValidationMessage ? validationMessages : tidyMessages).push_back(text.ToUtf8());
    }

    int HandleExternalResource(const CString& sourceUrl, CString& hash, CString& mimeType) override
    {
        requestedSources.push_back(sourceUrl.ToUtf8());
        hash = u"0123456789abcdef0123456789abcdef";
        mimeType = u"image/png";
        return imageAnswer;
    }

    int GetCryptBlock(UINT index, CString& payload, CString& hint, CString& cipher, CString& length) override
    {
        requestedBlocks.push_back(index);
        payload = u"QUJDRA==";
        hint = u"the usual";
        cipher = u"AES";
        length = u"";
        return cryptAnswer;
    }

    int HandleObjectResource(const CString& dataUrl, CString& hash, CString& mimeType) override
    {
        requestedObjects.push_back(dataUrl.ToUtf8() + " " + mimeType.ToUtf8());
        hash = u"fedcba9876543210fedcba9876543210";
        return objectAnswer;
    }

    int IsMarkdownSource() override { return markdown ? 1 : 0; }

    int imageAnswer = 1;
    int cryptAnswer = 0;
    int objectAnswer = 0;
    bool markdown = false;
    std::vector<std::string> tidyMessages;
    std::vector<std::string> validationMessages;
    std::vector<std::string> requestedSources;
    std::vector<UINT> requestedBlocks;
    std::vector<std::string> requestedObjects;
};

struct CResult {
    bool converted = false;
    int errorCode = 0;
    std::string qbml;
};

// The note without the prolog, and unvalidated unless asked.
CResult Convert(const std::string& html, IHTMLConvertorCallback* callback = nullptr, const char* base = "",
                DWORD flags = CHTMLConvertor::kNoProlog | CHTMLConvertor::kNoValidation)
{
    CHTMLToString stream;
    CHTMLConvertor convertor(&stream, callback);
    CResult result;
    result.converted = convertor.Convert(html.c_str(), -1, CString(base), flags);
    result.errorCode = convertor.GetErrorCode();
    result.qbml = stream.GetText();
    return result;
}

std::string Note(const std::string& content)
{
    return "<qb-note>" + content + "</qb-note>";
}

struct CCase {
    const char* name;
    std::string html;
    std::string expected;  // the note without its prolog
};

void RunCases(const std::vector<CCase>& cases, IHTMLConvertorCallback* callback = nullptr, const char* base = "")
{
    for (const CCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        const CResult result = Convert(entry.html, callback, base);
        EXPECT_TRUE(result.converted);
        EXPECT_EQ(result.qbml, entry.expected);
    }
}

TEST(HtmlToQbmlTest, KeepsTheBodyAndTakesTheHeadApart)
{
    CHTMLToString stream;
    CHTMLConvertor convertor(&stream);
    const std::string page =
        "<html dir='rtl' lang='de' xml:lang='fr'><head><title>The title</title>"
        "<base href='http://example.org/dir/' target='_blank'>"
        "<meta name='author' content='Ann'><meta charset='utf-8'>"
        "<style>p { color: red }</style><script>alert(1)</script></head>"
        "<body>word</body></html>";
    // (Tidy writes the body's text on a line of its own.)
    ASSERT_TRUE(convertor.Convert(page.c_str(), -1,
                                  CHTMLConvertor::kNoProlog | CHTMLConvertor::kNoValidation |
                                      CHTMLConvertor::kTrimLineBreaks));
    EXPECT_EQ(stream.GetText(), Note("word"));
    EXPECT_EQ(convertor.GetTitle(), CString(u"The title"));
    EXPECT_EQ(convertor.GetBaseHref(), CString(u"http://example.org/dir/"));
    EXPECT_EQ(convertor.GetBaseTarget(), CString(u"_blank"));
    EXPECT_EQ(convertor.GetDir(), CString(u"rtl"));
    EXPECT_EQ(convertor.GetLang(), CString(u"fr"));
    ASSERT_EQ(convertor.GetMetas().size(), 2u);
    EXPECT_EQ(convertor.GetMetas()[0].at(u"content"), CString(u"Ann"));
    EXPECT_EQ(convertor.GetMetas()[1].at(u"charset"), CString(u"utf-8"));
    EXPECT_EQ(convertor.GetErrorCode(), 0);
}

TEST(HtmlToQbmlTest, RemovesScriptAndUnknownMarkup)
{
    RunCases({
        // (Tidy puts line breaks around the blocks it writes.)
        {"removed elements go with their content",
         "<p>a<script>evil()</script>z</p><style>b{}</style><iframe src='http://x.org/'>f</iframe>"
         "<select><option>o</option></select><textarea>t</textarea><button>b</button><p>end</p>",
         Note("<p>a\nz</p><p>end</p>")},
        {"unknown elements keep their content", "<article><section>in <nav>place</nav></section></article>",
         Note("in\nplace")},
        {"event handlers and unknown attributes go",
         "<p onclick='x()' onmouseover='y()' class='c' id='i' style='color:red'>t</p>",
         Note("<p style=\"color:red\">t</p>")},
        {"comments go, CDATA becomes text", "<p>a<!-- note --><![CDATA[<b>&]]>z</p>", Note("<p>a&lt;b&gt;&amp;\nz</p>")},
        {"a nested qb-note and a second body are unwrapped",
         "<body><qb-note>in</qb-note><div>d<body>second</body></div></body>", Note("in<div>dsecond</div>")},
    });
}

TEST(HtmlToQbmlTest, RepairsAttributeValues)
{
    RunCases({
        {"image alignment", "<img src='http://x.org/a.png' align='absmiddle'><img src='http://x.org/b.png' align='absbottom'>",
         Note("<img align=\"middle\" src=\"http://x.org/a.png\"/><img align=\"bottom\" src=\"http://x.org/b.png\"/>")},
        {"justified table loses its alignment", "<table align='justify'><tr><td>c</td></tr></table>",
         Note("<table><tr><td>c</td></tr></table>")},
        {"cell and row values", "<table><tr valign='center'><td nowrap='yes'>c</td></tr></table>",
         Note("<table><tr valign=\"middle\"><td nowrap=\"nowrap\">c</td></tr></table>")},
        {"block alignment", "<p align='middle'>p</p>", Note("<p align=\"center\">p</p>")},
        {"to-do states are exact", "<p><qb-todo checked='TRUE'/><qb-todo checked='true'/></p>",
         Note("<p><qb-todo checked=\"false\"/><qb-todo checked=\"true\"/></p>")},
        {"an empty cipher is removed, not defaulted", "<p><qb-crypt cipher='' hint='h'>QUJD</qb-crypt></p>",
         Note("<p><qb-crypt hint=\"h\">QUJD</qb-crypt></p>")},
        {"webkit declarations ended by a semicolon go",
         "<p style='-webkit-user-select: none;  color: red'>a</p><p style='-webkit-user-modify: read-only;'>b</p>"
         "<p style='color: red; -webkit-user-select: none'>c</p>",
         Note("<p style=\"color: red\">a</p><p>b</p><p style=\"color: red; -webkit-user-select: none\">c</p>")},
    });
}

TEST(HtmlToQbmlTest, ChecksLinksAndSources)
{
    RunCases({
        {"a fragment stays as a link target only", "<a href='#part'>a</a><img src='#part'>",
         Note("<a href=\"#part\">a</a><img/>")},
        {"script addresses go", "<a href='javascript:alert(1)'>a</a><a href=' JavaScript:x'>b</a><a href='vbscript:x'>c</a>",
         Note("<a>a</a><a>b</a><a>c</a>")},
        {"data addresses of text or SVG go, raster images stay",
         "<img src='data:text/html,x'><img src='data:image/svg+xml;base64,PHN2Zz4='><img src='data:image/png;base64,AAAA'>",
         Note("<img/><img/><img src=\"data:image/png;base64,AAAA\"/>")},
        {"mail addresses stay as written", "<a href='mailto:Ann Example <ann@example.org>'>m</a>",
         Note("<a href=\"mailto:Ann Example &lt;ann@example.org&gt;\">m</a>")},
        {"relative addresses need a base", "<a href='page.html'>r</a>", Note("<a>r</a>")},
        {"the page's base resolves relative addresses",
         "<html><head><base href='http://example.org/docs/'></head><body><a href='../page.html'>r</a></body></html>",
         Note("<a href=\"http://example.org/page.html\">r</a>")},
    });
    RunCases({{"the caller's base wins over the page's",
               "<html><head><base href='http://other.org/'></head><body><a href='page.html#x'>r</a></body></html>",
               Note("<a href=\"https://example.org/a/page.html#x\">r</a>")}},
             nullptr, "https://example.org/a/b.html");
}

TEST(HtmlToQbmlTest, HandlesTablesListsAndWrappers)
{
    RunCases({
        {"a table without rows is replaced by its content", "<table><caption>only</caption></table>",
         Note("<caption>only</caption>")},
        {"a list nested in a list of its kind counts its items", "<ol><ol><li>i</li></ol></ol>",
         Note("<ol><ol><li>i</li></ol></ol>")},
        {"a list without items is replaced by its content", "<ul>text</ul>", Note("text")},
        {"bare wrapper divs are collapsed", "<div><div><div>deep</div></div></div>", Note("<div>deep</div>")},
        {"a styled wrapper stays", "<div style='color:red'><div>x</div></div>",
         Note("<div style=\"color:red\"><div>x</div></div>")},
        {"an empty div goes, a styled one stays", "<p>a</p><div> </div><div style='height:1px'></div>",
         Note("<p>a</p><div style=\"height:1px\"/>")},
        {"bare wrapper spans are collapsed", "<p><span><span>s</span></span></p>", Note("<p><span>s</span></p>")},
    });
}

TEST(HtmlToQbmlTest, ReplacesCharactersXmlCannotHold)
{
    RunCases({
        // Tidy writes such characters as they are when the page gives them
        // as references.
        {"control characters", "<p>a&#1;b&#x1f;c</p>", Note("<p>a b c</p>")},
        {"a surrogate pair survives", "<p>a\xF0\x9F\x98\x80z</p>", Note("<p>a\xF0\x9F\x98\x80z</p>")},
    });
}

TEST(HtmlToQbmlTest, ImagesWithoutACallback)
{
    RunCases({
        {"to-do images by class", "<img src='x.png' class='qb-todo qb-todo-checked' title='t'><img src='x.png' class='qb-todo'>",
         Note("<qb-todo checked=\"true\"/><qb-todo checked=\"false\"/>")},
        {"to-do images by address",
         "<img src='qb-resource://database/check0'><img src='qb-resource://database/check1'>"
         "<img src='qb-resource://database/checkx'>",
         Note("<qb-todo checked=\"false\"/><qb-todo checked=\"true\"/>")},
        {"other images stay", "<img src='http://example.org/a.png' originalwidth='5' width='2'>",
         Note("<img src=\"http://example.org/a.png\" width=\"2\"/>")},
        {"an encrypted block whose number cannot be read disappears",
         "<img src='qb-resource://database/pprotect:12x'><img src='qb-resource://database/pprotect:3'>",
         Note("<img src=\"qb-resource://database/pprotect:3\"/>")},
        {"objects are unwrapped", "<object data='http://example.org/a.pdf' type='application/pdf'>fallback</object>",
         Note("fallback")},
    });
}

TEST(HtmlToQbmlTest, ResourcesThroughTheCallback)
{
    CScriptedCallback callback;
    callback.imageAnswer = IHTMLConvertorCallback::kConverted;
    callback.cryptAnswer = IHTMLConvertorCallback::kConverted;
    callback.objectAnswer = IHTMLConvertorCallback::kObjectConverted;
    RunCases(
        {
            {"an image becomes a media element",
             "<img src='img/a.png' alt='A' originalwidth='640' width='64' originalheight='48' class='x'>",
             Note("<qb-media alt=\"A\" hash=\"0123456789abcdef0123456789abcdef\" height=\"48\" type=\"image/png\" "
                  "width=\"640\"/>")},
            {"an encrypted-block image becomes a qb-crypt",
             "<img src='qb-resource://database/pprotect:7' class='z'>",
             Note("<qb-crypt cipher=\"AES\" hint=\"the usual\">QUJDRA==</qb-crypt>")},
            {"an object becomes a media element",
             "<object type='application/pdf'><param name='data' value='files/a.pdf'></object>",
             Note("<qb-media hash=\"fedcba9876543210fedcba9876543210\" type=\"application/pdf\"/>")},
        },
        &callback, "http://example.org/notes/");
    EXPECT_EQ(callback.requestedSources, std::vector<std::string>{"http://example.org/notes/img/a.png"});
    EXPECT_EQ(callback.requestedBlocks, std::vector<UINT>{7});
    EXPECT_EQ(callback.requestedObjects, std::vector<std::string>{"http://example.org/notes/files/a.pdf application/pdf"});

    callback.imageAnswer = IHTMLConvertorCallback::kDrop;
    callback.cryptAnswer = IHTMLConvertorCallback::kDrop;
    RunCases({{"dropped resources", "<p>a<img src='http://x.org/a.png'><img src='qb-resource://database/pprotect:1'>z</p>",
               Note("<p>az</p>")}},
             &callback);
}

TEST(HtmlToQbmlTest, MarkdownSourcesKeepTheirCode)
{
    CScriptedCallback callback;
    callback.markdown = true;
    RunCases({{"address becomes code", "<address>x = 1</address>", Note("<code>x = 1</code>")},
              {"a centred block's trailing code becomes its text", "<center>a<code>b</code></center>",
               Note("<center>ab</center>")}},
             &callback);
    callback.markdown = false;
    RunCases({{"not from markdown", "<center>a<code>b</code></center>", Note("<center>a<code>b</code></center>")}},
             &callback);
}

TEST(HtmlToQbmlTest, PrologValidationAndTrimming)
{
    CScriptedCallback callback;
    const CResult full = Convert("<p>hello</p>", &callback, "", 0);
    ASSERT_TRUE(full.converted);
    EXPECT_EQ(full.qbml, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM \"") +
                             kQBML2SystemId + "\">\r\n\r\n" + Note("<p>hello</p>"));
    EXPECT_TRUE(callback.validationMessages.empty());
    EXPECT_FALSE(callback.tidyMessages.empty());  // the missing DOCTYPE, at least

    CQBMLValidator validator;
    EXPECT_TRUE(validator.Validate(full.qbml.c_str(), -1, CQBMLValidator::kExtraChecks));

    const CResult trimmed = Convert("<body>\nline\n</body>", nullptr, "",
                                    CHTMLConvertor::kNoProlog | CHTMLConvertor::kNoValidation |
                                        CHTMLConvertor::kTrimLineBreaks);
    EXPECT_EQ(trimmed.qbml, Note("line"));
}

TEST(HtmlToQbmlTest, InvalidResultsFailUnlessValidationIsOff)
{
    const std::string html = "<p>x<qb-media type='image/png'></p>";  // no hash
    CScriptedCallback callback;
    const CResult checked = Convert(html, &callback, "", 0);
    EXPECT_FALSE(checked.converted);
    EXPECT_EQ(checked.errorCode, CHTMLConvertor::kErrorValidation);
    EXPECT_TRUE(checked.qbml.empty());
    EXPECT_FALSE(callback.validationMessages.empty());

    const CResult unchecked = Convert(html, nullptr, "", CHTMLConvertor::kNoValidation);
    EXPECT_TRUE(unchecked.converted);
    EXPECT_NE(unchecked.qbml.find("<qb-media type=\"image/png\"/>"), std::string::npos);
}

TEST(HtmlToQbmlTest, DeepNestingFailsCleanly)
{
    const struct {
        const char* name;
        std::string html;
        int errorCode;
    } cases[] = {
        {"deeper than Tidy may go", [] {
             std::string html;
             for (int i = 0; i < 100000; ++i) html += "<div>";
             return html + "x";
         }(), CHTMLConvertor::kErrorTidy},
        {"deeper than the reader takes", [] {
             std::string html;
             for (int i = 0; i < 200; ++i) html += "<div><td>";
             return html + "x";
         }(), CHTMLConvertor::kErrorLoad},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        CScriptedCallback callback;
        const CResult result = Convert(entry.html, &callback);
        EXPECT_FALSE(result.converted);
        EXPECT_EQ(result.errorCode, entry.errorCode);
        EXPECT_TRUE(result.qbml.empty());
        EXPECT_FALSE(callback.tidyMessages.empty());
    }
}

TEST(HtmlToQbmlTest, StreamsReceiveTheResultOnce)
{
    const std::string html = "<p>x</p>";
    CHTMLToBuffer own;
    CHTMLConvertor first(&own);
    ASSERT_TRUE(first.Convert(html.c_str(), -1, CHTMLConvertor::kNoProlog | CHTMLConvertor::kNoValidation));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(own.GetData()), own.GetSize()), Note("<p>x</p>"));

    CBuffer buffer;
    buffer.Append(">", 1);
    CHTMLToBufRef reference(buffer);
    CHTMLConvertor second(&reference);
    ASSERT_TRUE(second.Convert(html.c_str(), static_cast<int>(html.size()),
                               CHTMLConvertor::kNoProlog | CHTMLConvertor::kNoValidation));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), ">" + Note("<p>x</p>"));

    CHTMLConvertor dropped;
    EXPECT_TRUE(dropped.Convert(html.c_str(), -1, 0));
    EXPECT_EQ(dropped.GetErrorCode(), 0);
}

TEST(HtmlToQbmlTest, ConversionsRunSideBySideOnThreads)
{
    const std::string html = "<html><head><title>T</title></head><body><table><tr><td align='justify'>"
                             "<img src='qb-resource://database/check1'> <a href='#x'>x</a></td></tr></table></body></html>";
    const std::string expected = Convert(html, nullptr, "", 0).qbml;
    ASSERT_FALSE(expected.empty());

    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&html, &result] {
            for (int i = 0; i < 20; ++i) {
                result.push_back(Convert(html, nullptr, "", 0).qbml);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), 20u);
        for (const std::string& qbml : result) {
            EXPECT_EQ(qbml, expected);
        }
    }
}

}  // namespace
