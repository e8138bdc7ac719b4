// Whole pages through the converter: real documentation pages and a hostile
// page through `qbtool html2qbml` and `qbtool validate`, and the round trip
// HTML -> QBML -> HTML -> QBML.

#include "qbclient/markup/HtmlToQbml.h"
#include "qbclient/markup/QBML2HTML.h"
#include "qbclient/markup/QBMLParserCallback.h"
#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLWriter.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Documentation pages that Debian installs with valgrind (DocBook output:
// nested divs, tables, pre, links and anchors, head metadata).
constexpr char kPageFolder[] = "/usr/share/doc/valgrind/html";

const std::string kHostilePage =
    "<html><head><title>t</title><script>steal()</script><style>*{}</style>"
    "<meta http-equiv='refresh' content='0;url=javascript:x()'></head>"
    "<body onload='x()'><p onclick=\"alert('1')\">text <a href='javascript:alert(1)'>js</a>"
    "<a href='java&#x09;script:alert(1)'>tab</a> <a href='&#106;avascript:x'>ref</a>"
    "<a href='data:text/html,<script>x()</script>'>data</a></p>"
    "<iframe src='http://evil.example/'></iframe><object data='x.swf'><embed src='x.swf'></object>"
    "<svg onload='x()'><script>y()</script></svg><math><mi xlink:href='javascript:z'>m</mi></math>"
    "<img src='x' onerror='x()'><img src='data:image/svg+xml,<svg onload=x()>'>"
    "<form action='javascript:x'><input onfocus='x()' autofocus><button formaction='javascript:x'>b</button></form>"
    "<div style='background:url(javascript:x)'>styled</div><qb-todo checked='true' onclick='x()'/>"
    "<![CDATA[<script>cdata()</script>]]></body></html>";

// A page without host-made images or to-do boxes, which a round trip
// without a host cannot bring back.
const std::string kRichPage =
    "<html><head><title>Rich</title></head><body>\n"
    "<h1 align='middle'>Heading</h1>\n"
    "<p>Some <b>bold</b>, <i>italic</i> and <font color='red' face='Sans'>coloured</font> text with a "
    "<a href='https://example.org/a?b=1&amp;c=2'>link</a> and an <a href='#anchor'>anchor</a>.</p>\n"
    "<ul><li>one</li><li>two<ol><li>nested</li></ol></li></ul>\n"
    "<table border='1' cellpadding='2'><thead><tr><th>h</th></tr></thead><tbody><tr>"
    "<td valign='center' nowrap='yes'>cell &lt;x&gt; &amp; &quot;q&quot;</td></tr></tbody></table>\n"
    "<pre>  preformatted\n    text</pre>\n"
    "<blockquote cite='https://example.org/q'>quoted&nbsp;text</blockquote>\n"
    "<div style='color: blue'><span style='font-weight: bold'>styled</span></div>\n"
    "<hr noshade='true'><p>caf&eacute; &#x1F600; end</p>\n"
    "</body></html>";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string HomePath(const std::string& name)
{
    return coralink::testing::TestHome() + "/" + name;
}

// Runs a program with standard input and output on files; its exit status,
// or -1 when it could not run.
int RunProgram(std::vector<std::string> arguments, const std::string& input, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string errors = HomePath("stderr");
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// What no note may hold, whatever page it came from.
void ExpectNoScript(const std::string& qbml)
{
    static const std::regex forbiddenElement(R"(<\s*(script|style|iframe|object|embed|svg)\b)", std::regex::icase);
    static const std::regex handler(R"(\son[a-z]*\s*=)", std::regex::icase);
    static const std::regex scriptUrl(R"((href|src)\s*=\s*"\s*(javascript|vbscript|data:text|data:image/svg))",
                                      std::regex::icase);
    EXPECT_FALSE(std::regex_search(qbml, forbiddenElement));
    EXPECT_FALSE(std::regex_search(qbml, handler));
    EXPECT_FALSE(std::regex_search(qbml, scriptUrl));
}

// `qbtool html2qbml PAGE | qbtool validate -`, as two runs joined by a file.
void ExpectPipelinePasses(const std::string& page)
{
    const std::string nothing = HomePath("nothing");
    std::ofstream(nothing).close();
    const std::string qbml = HomePath("note.qbml");
    ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "html2qbml", page}, nothing, qbml), 0) << ReadFile(HomePath("stderr"));
    ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "validate", "-"}, qbml, HomePath("validate.out")), 0)
        << ReadFile(HomePath("stderr"));
    ExpectNoScript(ReadFile(qbml));
}

std::vector<std::string> DocumentationPages()
{
    std::vector<std::string> pages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kPageFolder, error)) {
        if (entry.path().extension() == ".html") {
            pages.push_back(entry.path().string());
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

bool ToQbml(const std::string& html, std::string& qbml)
{
    CHTMLToString stream;
    CHTMLConvertor convertor(&stream);
    const bool converted = convertor.Convert(html.data(), static_cast<int>(html.size()), 0);
    qbml = stream.GetText();
    return converted;
}

bool ToHtml(const std::string& qbml, std::string& html)
{
    CQBMLToBuffer buffer;
    CQBML2HTML convertor;
    CQBMLWriter writer(&buffer, &convertor);
    const bool converted = ConvertQBML(writer, qbml.data(), static_cast<int>(qbml.size()), 0);
    html.assign(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    return converted && writer.GetError() == 0;
}

TEST(HtmlToQbmlPagesTest, HostilePageBecomesSafeValidQbml)
{
    const std::string page = HomePath("hostile.html");
    std::ofstream(page, std::ios::binary) << kHostilePage;
    ExpectPipelinePasses(page);
    const std::string qbml = ReadFile(HomePath("note.qbml"));
    EXPECT_NE(qbml.find("styled"), std::string::npos);
    EXPECT_EQ(qbml.find("steal"), std::string::npos);
}

TEST(HtmlToQbmlPagesTest, DocumentationPagesConvertToValidQbml)
{
    const std::vector<std::string> pages = DocumentationPages();
    if (pages.empty()) {
        GTEST_SKIP() << "no pages under " << kPageFolder << " (Debian package valgrind)";
    }
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        ExpectPipelinePasses(page);
    }
}

TEST(HtmlToQbmlPagesTest, RoundTripIsStable)
{
    std::vector<std::string> pages = DocumentationPages();
    const std::string rich = HomePath("rich.html");
    std::ofstream(rich, std::ios::binary) << kRichPage;
    pages.push_back(rich);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        std::string first, html, second;
        ASSERT_TRUE(ToQbml(ReadFile(page), first));
        ASSERT_TRUE(ToHtml(first, html));
        ASSERT_TRUE(ToQbml(html, second));
        EXPECT_EQ(first, second);
    }
}

TEST(HtmlToQbmlPagesTest, CommandFailuresExitWithTheConvertersCode)
{
    const std::string nothing = HomePath("nothing");
    std::ofstream(nothing).close();
    const std::string deep = HomePath("deep.html");
    {
        std::ofstream file(deep, std::ios::binary);
        for (int i = 0; i < 100000; ++i) {
            file << "<div>";
        }
    }
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "html2qbml", deep}, nothing, HomePath("out")), 2);
    EXPECT_EQ(ReadFile(HomePath("stderr")).rfind("error 2: ", 0), 0u) << ReadFile(HomePath("stderr"));
    EXPECT_TRUE(ReadFile(HomePath("out")).empty());

    const std::string noHash = HomePath("nohash.html");
    std::ofstream(noHash) << "<p><qb-media type='image/png'></p>";
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "html2qbml", noHash}, nothing, HomePath("out")), 6);
    EXPECT_NE(ReadFile(HomePath("stderr")).find("validation:"), std::string::npos);

    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "html2qbml", "--base"}, nothing, HomePath("out")), 64);
    EXPECT_EQ(RunProgram({CORALINK_QBTOOL, "html2qbml", HomePath("missing.html")}, nothing, HomePath("out")), 66);
}

TEST(HtmlToQbmlPagesTest, CommandResolvesAgainstTheGivenBase)
{
    const std::string page = HomePath("links.html");
    std::ofstream(page) << "<p><a href='sub/page.html'>x</a></p>";
    ASSERT_EQ(RunProgram({CORALINK_QBTOOL, "html2qbml", page, "--base", "https://example.org/docs/"}, page, HomePath("out")), 0)
        << ReadFile(HomePath("stderr"));
    EXPECT_NE(ReadFile(HomePath("out")).find("href=\"https://example.org/docs/sub/page.html\""), std::string::npos);
}

}  // namespace
