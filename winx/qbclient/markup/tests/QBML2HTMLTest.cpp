#include "qbclient/markup/QBML2HTML.h"

#include "qbclient/markup/QBMLParserCallback.h"
#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kPageStart[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html>\n";

struct Converted {
    std::string html;
    DWORD contentFlags;
};

Converted Convert(const std::string& qbml, DWORD flags = kQBMLFragment, DWORD options = 0,
                  IQBML2HTMLCallback* host = nullptr)
{
    CQBMLToBuffer buffer;
    CQBML2HTML convertor(host, options);
    CQBMLWriter writer(&buffer, &convertor);
    EXPECT_TRUE(ConvertQBML(writer, qbml.data(), static_cast<int>(qbml.size()), flags)) << qbml;
    return {std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()),
            convertor.GetContentFlags()};
}

std::string Fragment(const std::string& body)
{
    return Convert("<qb-note>" + body + "</qb-note>").html;
}

TEST(QBML2HTMLTest, PageAndFragment)
{
    const std::string page = Convert("<qb-note style=\"color:red\">x</qb-note>", 0).html;
    EXPECT_EQ(page.rfind(kPageStart, 0), 0u) << page;
    EXPECT_NE(page.find("<meta name=\"generator\" content=\"Quillbox\"/>\n</head>\n<body style=\"color:red\">x"),
              std::string::npos);
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n")) << page;

    EXPECT_EQ(Convert("<qb-note style=\"color:red\">x</qb-note>").html, "<span style=\"color:red\">x</span>\n");
}

TEST(QBML2HTMLTest, ElementsOfTheNote)
{
    const struct {
        const char* label;
        std::string body;
        std::string html;
        DWORD flags = kQBMLFragment;
    } cases[] = {
        {"media", "<qb-media width=\"5\" hash=\"abc\" type=\"image/png\" alt=\"a\"/>",
         "<img src=\"abc\" type=\"image/png\" alt=\"a\" width=\"5\"/>"},
        {"media without hash", "<qb-media type=\"image/png\"/>", ""},
        {"crypt defaults", "<qb-crypt hint=\"h\">QUJD</qb-crypt>",
         "<img src=\"qb-resource://database/pprotect:1\" data-cipher=\"RC2\" data-length=\"64\" data-hint=\"h\" "
         "data-ciphertext=\"QUJD\"/>"},
        // Cipher text in pieces is one block with one number.
        {"crypt in pieces", "<qb-crypt>QU&#74;D<![CDATA[RQ==]]>&amp;</qb-crypt><qb-crypt>eA</qb-crypt>",
         "<img src=\"qb-resource://database/pprotect:1\" data-cipher=\"RC2\" data-length=\"64\" data-hint=\"\" "
         "data-ciphertext=\"QUJDRQ==&amp;\"/><img src=\"qb-resource://database/pprotect:2\" data-cipher=\"RC2\" "
         "data-length=\"64\" data-hint=\"\" data-ciphertext=\"eA\"/>"},
        {"checked to-do", "<qb-todo checked=\"true\"/>", "<img class=\"qb-todo qb-todo-checked\"/>"},
        {"TRUE is not checked", "<qb-todo checked=\"TRUE\"/>", "<img class=\"qb-todo\"/>"},
        {"to-do as attribute", "<qb-todo checked=\"true\"/>", "<img class=\"qb-todo\" checked=\"true\"/>",
         kQBMLFragment | kQBMLTodoAsAttribute},
        {"link and table", "<a href=\"https://example.org/\">l</a><table border=\"1\"><tr><td>c</td></tr></table>",
         "<a href=\"https://example.org/\">l</a><table border=\"1\"><tr><td>c</td></tr></table>"},
        {"break and rule", "<br clear=\"all\"></br><hr/>", "<br clear=\"all\"/><hr/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Convert("<qb-note>" + c.body + "</qb-note>", c.flags).html, "<span>" + c.html + "</span>\n");
    }
}

TEST(QBML2HTMLTest, OnlyTheAllowListReachesThePage)
{
    const struct {
        const char* label;
        std::string body;
        std::string html;
    } cases[] = {
        {"event handlers", "<div onclick=\"x()\" ONLOAD=\"y()\" title=\"t\">d</div>", "<div title=\"t\">d</div>"},
        {"unknown attribute", "<p foo=\"1\">p</p>", "<p>p</p>"},
        {"unknown elements lose their tags", "<iframe src=\"https://e.org/\">i</iframe><object>o</object>", "io"},
        {"script element", "<script>alert(1)</script>s", "s"},
        {"script link", "<a href=\"javascript:alert(1)\" title=\"t\">l</a>", "<a title=\"t\">l</a>"},
        {"reference hidden in a link",
         "<a href=\"javascri&amp;#112;t:alert(1)\">l</a>", "<a>l</a>"},
        {"script in an image source", "<img src=\" JaVaScRiPt:x\"/>", "<img></img>"},
        {"text data image source", "<img src=\"data:text/html,x\"/>", "<img></img>"},
        {"raster data image source kept", "<img src=\"data:image/png;base64,AA==\"/>",
         "<img src=\"data:image/png;base64,AA==\"></img>"},
        {"script as media hash", "<qb-media type=\"image/png\" hash=\"javascript:x\"/>", ""},
        {"CDATA escaped", "<![CDATA[<img src=x onerror=alert(1)>]]>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"nested note", "<div><qb-note style=\"x\">n</qb-note></div>", "<div>n</div>"},
        {"event handler on a break", "<br onmouseover=\"x()\"/>", "<br/>"},
        {"unknown entity escaped", "&bogus;", "&amp;bogus;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Fragment(c.body), "<span>" + c.html + "</span>\n");
    }
    const std::string page = Convert("<qb-note xmlns=\"x\" onload=\"y()\">n</qb-note>", 0).html;
    EXPECT_NE(page.find("<body>n</body>"), std::string::npos) << page;
}

TEST(QBML2HTMLTest, ContentFlags)
{
    const struct {
        const char* label;
        std::string body;
        DWORD set;
        DWORD clear;
    } cases[] = {
        {"untyped media", "<qb-media hash=\"h\"/>", 0x8000100, 0x200},
        {"two PDFs", "<qb-media hash=\"a\" type=\"application/pdf\"/><qb-media hash=\"b\" type=\"application/pdf\"/>",
         0x20000 | 0x100 | 0x200, 0},
        {"a PDF and an image",
         "<qb-media hash=\"a\" type=\"application/pdf\"/><qb-media hash=\"b\" type=\"image/png\"/>",
         0x2 | 0x100 | 0x20000, 0x200},
        {"SVG", "<qb-media hash=\"a\" type=\"image/svg+xml\"/>", 0x402, 0x100},
        {"ink", "<qb-media hash=\"a\" type=\"application/vnd.quillbox.ink\"/>", 0x110, 0},
        {"white space only", "  \xE3\x80\x80\xC2\xA0\t", 0, kContentText},
        {"one character", " x ", kContentText, 0},
        {"bold", "<b>x</b>", kContentFormatting, 0},
        {"plain blocks", "<div>x</div><p>y</p><br/>", 0, kContentFormatting},
        {"to-do and crypt", "<qb-todo/><qb-crypt>c</qb-crypt>", kContentToDo | kContentEncryption, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const DWORD flags = Convert("<qb-note>" + c.body + "</qb-note>", kQBMLFragment, CQBML2HTML::kAnalyse).contentFlags;
        EXPECT_EQ(flags & c.set, c.set);
        EXPECT_EQ(flags & c.clear, 0u);
    }
}

TEST(QBML2HTMLTest, FormatContentFlags)
{
    EXPECT_EQ(CQBML2HTML::FormatContentFlags(0x43), CString(u"hasTextContent hasImageContent hasToDo"));
    EXPECT_EQ(CQBML2HTML::FormatContentFlags(0x88), CString(u"0x00000088"));
    EXPECT_EQ(CQBML2HTML::FormatContentFlags(0x108), CString(u"hasAttachment 0x00000008"));
    EXPECT_EQ(CQBML2HTML::FormatContentFlags(0), CString());
}

// A host that replaces links and to-dos and records the numbers it saw.
class CRecordingHost : public IQBML2HTMLCallback {
public:
    bool ConvertHead(CXMLAttributeMap&, CString&) override { return false; }
    bool ConvertMedia(CXMLAttributeMap&, CString&) override { return false; }
    bool ConvertTodo(CXMLAttributeMap&, CString& html, UINT& todoNumber, bool checked) override
    {
        html.Format(u"[todo %u %s]", todoNumber, checked ? u"on" : u"off");
        return true;
    }
    bool ConvertCrypt(CXMLAttributeMap& attributes, CString& html, UINT& cryptNumber, const CString& text) override
    {
        html.Format(u"[crypt %u %s %s]", cryptNumber, attributes[CString(u"cipher")].GetString(), text.GetString());
        return true;
    }
    bool ConvertLink(CXMLAttributeMap& attributes, CString& html) override
    {
        html.Format(u"<a data-n=\"%d\">", static_cast<int>(attributes.size()));
        return true;
    }
    bool ConvertTable(CXMLAttributeMap&, CString&) override { return false; }
};

TEST(QBML2HTMLTest, HostReplacesWhatItKnows)
{
    CRecordingHost host;
    const std::string html =
        Convert("<qb-note><qb-todo checked=\"true\"/><qb-todo/><qb-crypt cipher=\"AES\">Zm9v</qb-crypt>"
                "<a href=\"https://e.org/\" onclick=\"x\">l</a></qb-note>",
                kQBMLFragment, 0, &host)
            .html;
    // The host sees the link's attributes after the allow-list.
    EXPECT_EQ(html, "<span>[todo 1 on][todo 2 off][crypt 1 AES Zm9v]<a data-n=\"1\">l</a></span>\n");
}

}  // namespace
