#include "qbclient/markup/QBMLValidator.h"

#include "qbclient/markup/QBMLElementTable.h"

#include "testing/TempHome.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

const std::string kDocType = std::string("<!DOCTYPE qb-note SYSTEM \"") + kQBML2SystemId + "\">\n";

std::string Note(const std::string& body, const std::string& docType = kDocType)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + docType + "<qb-note>" + body + "</qb-note>\n";
}

bool HasMessage(const CQBMLValidator& validator, const char16_t* text)
{
    const auto& messages = validator.GetMessages();
    return std::find(messages.begin(), messages.end(), CString(text)) != messages.end();
}

// Counts the opens and reads of one file, as the kernel reports them.
class CFileWatch {
public:
    explicit CFileWatch(const std::string& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0) {
            inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS);
        }
    }
    ~CFileWatch()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool IsWatching() const { return m_fd >= 0; }
    // The events that arrived since the last call.
    int TakeEvents()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

std::string WriteHomeFile(const std::string& name, const std::string& content)
{
    const std::string path = coralink::testing::TestHome() + "/" + name;
    std::ofstream(path) << content;
    return path;
}

struct ValidationCase {
    const char* label;
    std::string text;
    DWORD flags;
    int code;
    const char16_t* message;  // a message that must be among them, or null
};

TEST(QBMLValidatorTest, CodesAndMessagesOfTheTable)
{
    const std::string qbml1 = std::string("<!DOCTYPE qb-note SYSTEM \"") + kQBML1SystemId + "\">\n";
    const ValidationCase cases[] = {
        {"plain note", Note("Hello <b>world</b> &eacute;&nbsp;&euro;<div><qb-todo/></div>"), 1, 0, nullptr},
        {"QBML 1 identifier", Note("<p>x</p>", qbml1), 1, 0, nullptr},
        {"no DOCTYPE", Note("x", ""), 1, 2, nullptr},
        {"other system identifier", Note("x", "<!DOCTYPE qb-note SYSTEM \"http://example.org/qbml2.dtd\">"), 1, 2,
         u"The document type declaration is not the one of QBML."},
        {"public identifier", Note("x", std::string("<!DOCTYPE qb-note PUBLIC \"-//X//EN\" \"") + kQBML2SystemId + "\">"),
         1, 2, nullptr},
        {"internal subset", Note("<a onclick=\"alert(1)\">x</a>",
                                 std::string("<!DOCTYPE qb-note SYSTEM \"") + kQBML2SystemId +
                                     "\" [<!ATTLIST a onclick CDATA #IMPLIED>]>"),
         1, 2, u"A document type declaration with an internal subset is not allowed in QBML."},
        {"other root", kDocType + "<div>x</div>", 1, 2, nullptr},
        {"nested note", Note("<div><qb-note>x</qb-note></div>"), 1, 2, nullptr},
        {"event handler", Note("<div onclick=\"x()\">x</div>"), 1, 2, nullptr},
        {"media without hash", Note("<qb-media type=\"image/png\"/>"), 1, 2, nullptr},
        {"script element", Note("<script>x()</script>"), 1, 2, nullptr},
        {"todo with text", Note("<qb-todo>x</qb-todo>"), 1, 2, nullptr},
        {"not well-formed", Note("<b>x</i>"), 1, 3, nullptr},
        {"CDATA with checks", Note("<![CDATA[<b>x</b>]]>"), 1, 3, u"CDATA sections are not allowed in QBML."},
        {"CDATA without checks", Note("<![CDATA[<b>x</b>]]>"), 0, 0, nullptr},
        {"fragment link", Note("<a href=\"#top\">x</a>"), 1, 0, nullptr},
        {"fragment image", Note("<img src=\"#top\"/>"), 1, 3, u"Element \"img\", attribute \"src\" may not start with #"},
        {"blank image source", Note("<img src=\" \"/>"), 1, 0, nullptr},
        {"blank link", Note("<a href=\" \">x</a>"), 1, 3,
         u"Element \"a\", attribute \"href\", URL \"\" error: can't be empty"},
        {"empty link", Note("<a href=\"\">x</a>"), 1, 3, u"Element \"a\" has an empty attribute \"href\"."},
        {"script link, trimmed", Note("<a href=\"  javascript:alert(1)  \">x</a>"), 1, 3,
         u"Element \"a\", attribute \"href\", URL \"javascript:alert(1)\" error: has invalid value"},
        {"script link unchecked", Note("<a href=\"javascript:alert(1)\">x</a>"), 0, 0, nullptr},
        {"web link", Note("<a href=\"https://example.org/a?b=1&amp;c=2\">x</a>"), 1, 0, nullptr},
        {"capital HREF is checked", Note("<a HREF=\"javascript:x\">x</a>"), 1, 2,
         u"Element \"a\", attribute \"HREF\", URL \"javascript:x\" error: has invalid value"},
        {"text data link", Note("<a href=\"data:text/html,x\">x</a>"), 1, 3, nullptr},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.label);
        CQBMLValidator validator;
        const bool valid = validator.Validate(c.text.data(), static_cast<int>(c.text.size()), c.flags);
        EXPECT_EQ(valid, c.code == 0);
        EXPECT_EQ(validator.GetErrorCode(), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(validator.GetMessages().empty()) << validator.GetMessages().front().ToUtf8();
        }
        if (c.message) {
            EXPECT_TRUE(HasMessage(validator, c.message)) << CString(c.message).ToUtf8();
        }
        for (const CString& message : validator.GetMessages()) {
            EXPECT_EQ(message.Find(u'\n'), -1);
            EXPECT_EQ(message.Find(u'\r'), -1);
        }
    }
}

TEST(QBMLValidatorTest, LongerAttributeNameIsNotCheckedAsALink)
{
    const std::string text = Note("<a hrefx=\"javascript:x\">x</a>");
    CQBMLValidator validator;
    EXPECT_FALSE(validator.Validate(text.data(), -1, CQBMLValidator::kExtraChecks));
    EXPECT_EQ(validator.GetErrorCode(), CQBMLValidator::kInvalid);  // undeclared, not a link
    for (const CString& message : validator.GetMessages()) {
        EXPECT_EQ(message.Find(u"URL"), -1) << message.ToUtf8();
    }
}

TEST(QBMLValidatorTest, EveryCallStartsAfresh)
{
    CQBMLValidator validator;
    const std::string bad = Note("<blink>x</blink>");
    EXPECT_FALSE(validator.Validate(bad.data(), -1, 1));
    EXPECT_FALSE(validator.GetMessages().empty());
    const std::string good = Note("x");
    EXPECT_TRUE(validator.Validate(good.data(), -1, 1));
    EXPECT_EQ(validator.GetErrorCode(), 0);
    EXPECT_TRUE(validator.GetMessages().empty());
}

TEST(QBMLValidatorTest, DeepNestingEndsWithAnError)
{
    constexpr int kDepth = 100000;
    std::string body;
    body.reserve(kDepth * 11);
    for (int i = 0; i < kDepth; ++i) {
        body += "<div>";
    }
    for (int i = 0; i < kDepth; ++i) {
        body += "</div>";
    }
    const std::string text = Note(body);
    CQBMLValidator validator;
    EXPECT_FALSE(validator.Validate(text.data(), static_cast<int>(text.size()), 1));
    EXPECT_NE(validator.GetErrorCode(), 0);
}

TEST(QBMLValidatorTest, ForeignSystemIdentifierIsNeverOpened)
{
    const std::string path = WriteHomeFile("hostname", "secret-host\n");
    CFileWatch watch(path);
    ASSERT_TRUE(watch.IsWatching());

    for (const std::string& docType :
         {"<!DOCTYPE qb-note SYSTEM \"file://" + path + "\">", "<!DOCTYPE qb-note SYSTEM \"" + path + "\">",
          std::string("<!DOCTYPE qb-note SYSTEM \"") + kQBML2SystemId + "\" [<!ENTITY x SYSTEM \"file://" + path +
              "\">]>"}) {
        const std::string text = Note("&x;", docType);
        CQBMLValidator validator;
        EXPECT_FALSE(validator.Validate(text.data(), -1, CQBMLValidator::kExtraChecks));
        EXPECT_EQ(validator.GetErrorCode(), CQBMLValidator::kInvalid);
    }
    EXPECT_EQ(watch.TakeEvents(), 0);

    // The watch does see an open.
    std::ifstream(path).get();
    EXPECT_GT(watch.TakeEvents(), 0);
}

// A document that pulls a DTD from a local file, for libxml2 users other
// than the validator.
std::string DocumentWithLocalDtd(const std::string& dtdPath)
{
    return "<!DOCTYPE r SYSTEM \"file://" + dtdPath + "\"><r/>";
}

TEST(QBMLValidatorTest, EntityLoaderServesOnlyMappedIdentifiersDuringOurValidations)
{
    const std::string dtdPath = WriteHomeFile("local.dtd", "<!ELEMENT r EMPTY><!ATTLIST r a CDATA \"from-dtd\">");
    CFileWatch watch(dtdPath);
    ASSERT_TRUE(watch.IsWatching());
    CQBMLValidator::InstallEntityLoader();
    const std::string text = DocumentWithLocalDtd(dtdPath);

    // Inside one of our validations the file is refused without being opened.
    {
        CQBMLValidator::COwnValidationScope scope(nullptr);
        xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                           XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOERROR |
                                               XML_PARSE_NOWARNING);
        ASSERT_NE(document, nullptr);
        xmlChar* value = xmlGetProp(xmlDocGetRootElement(document), reinterpret_cast<const xmlChar*>("a"));
        EXPECT_EQ(value, nullptr);
        xmlFree(value);
        xmlFreeDoc(document);
    }
    EXPECT_EQ(watch.TakeEvents(), 0);

    // Any other libxml2 user of the process still gets its file.
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                       XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR);
    ASSERT_NE(document, nullptr);
    xmlChar* value = xmlGetProp(xmlDocGetRootElement(document), reinterpret_cast<const xmlChar*>("a"));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "from-dtd");
    xmlFree(value);
    xmlFreeDoc(document);
    EXPECT_GT(watch.TakeEvents(), 0);
}

TEST(QBMLValidatorTest, LoaderThatReplacedOursIsPutBehindItAgain)
{
    // Another component installs its own loader after ours...
    static int foreignCalls = 0;
    xmlSetExternalEntityLoader([](const char*, const char*, xmlParserCtxtPtr) -> xmlParserInputPtr {
        ++foreignCalls;
        return nullptr;
    });
    // ...our validations still get the QBML DTD and nothing else...
    const std::string text = Note("<b>x</b>");
    CQBMLValidator validator;
    EXPECT_TRUE(validator.Validate(text.data(), -1, 1));
    EXPECT_EQ(foreignCalls, 0);
    // ...and the other component's loads reach its own loader.
    const std::string other = "<!DOCTYPE r SYSTEM \"file:///nonexistent/r.dtd\"><r/>";
    xmlDocPtr document = xmlReadMemory(other.data(), static_cast<int>(other.size()), nullptr, nullptr,
                                       XML_PARSE_DTDLOAD | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(document);
    EXPECT_EQ(foreignCalls, 1);
}

TEST(QBMLValidatorTest, RegisterResourceNeedsASlashAndAResource)
{
    EXPECT_FALSE(CQBMLValidator::RegisterResource("qbml2.dtd", nullptr));
    EXPECT_FALSE(CQBMLValidator::RegisterResource("http://example.org/missing.dtd", nullptr));
    EXPECT_TRUE(CQBMLValidator::RegisterResource("http://example.org/qbml2.dtd", nullptr));
}

TEST(QBMLValidatorTest, DocTypeTestAcceptsOnlyTheQBMLDeclaration)
{
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"<qb-note/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c -->\n" + kDocType + "<qb-note/>", true},
        {std::string("<!DOCTYPE qb-note SYSTEM '") + kQBML1SystemId + "' >", true},
        {std::string("<!DOCTYPE qb-note SYSTEM \"") + kQBML2SystemId + "\"[]>", false},
        {std::string("<!DOCTYPE html SYSTEM \"") + kQBML2SystemId + "\">", false},
        {std::string("<!DOCTYPE qb-notes SYSTEM \"") + kQBML2SystemId + "\">", false},
        {"<!DOCTYPE qb-note>", false},
        {"<!-- a --><!DOCTYPE qb-note SYSTEM \"file:///etc/hostname\">", false},
    };
    for (const auto& c : cases) {
        CString problem;
        EXPECT_EQ(IsAcceptedQBMLDocType(c.text, problem), c.accepted) << c.text;
        EXPECT_EQ(problem.IsEmpty(), c.accepted) << c.text;
    }
}

}  // namespace

namespace {

// What one validation reports, in one line.
std::string Outcome(const std::string& text)
{
    CQBMLValidator validator;
    validator.Validate(text.data(), static_cast<int>(text.size()), CQBMLValidator::kExtraChecks);
    std::string outcome = std::to_string(validator.GetErrorCode());
    for (const CString& message : validator.GetMessages()) {
        outcome += " | " + message.ToUtf8();
    }
    return outcome;
}

}  // namespace

// The DTD is read once and serves validation after validation: what one
// validation expanded, defaulted or declared leaves no trace in the next.
TEST(QBMLValidatorTest, ValidationsInARowReportTheSame)
{
    const std::string documents[] = {
        Note("caf&eacute;&nbsp;&euro; <qb-todo checked=\" true \"/><qb-crypt>x</qb-crypt>"),
        Note("<qb-media type=\"image/png\"/><qb-todo checked=\"maybe\"/>"),
        Note("&undeclared; <b>x</b>"),
        Note("<pre xml:space=\"default\">x</pre>"),
        Note("<a href=\"https://example.org/\">&lt;link&gt;</a>"),
    };
    std::vector<std::string> first;
    for (const std::string& document : documents) {
        first.push_back(Outcome(document));
    }
    EXPECT_EQ(first[0], "0");
    EXPECT_EQ(first[4], "0");
    EXPECT_EQ(first[1].substr(0, 1), "2");
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < std::size(documents); ++i) {
            EXPECT_EQ(Outcome(documents[i]), first[i]) << "document " << i << ", round " << round;
        }
    }
}
