#include "qbclient/markup/HtmlTidy.h"

#include "qbclient/markup/HtmlTidyNesting.h"

#include <cstring>
#include <string>

namespace Tidy {

namespace {

// Nothing may unwind into Tidy: a report that cannot be kept is dropped, as
// every report is once the document has seen it.
Bool TIDY_CALL ReportFilter(TidyDoc handle, TidyReportLevel level, uint line, uint column, ctmbstr message) noexcept
{
    auto* document = static_cast<Document*>(tidyGetAppData(handle));
    if (!document) {
        return no;
    }
    try {
        return document->OnReport(static_cast<int>(level), line, column, message) ? yes : no;
    } catch (...) {
        return no;
    }
}

}  // namespace

Document::Document() : m_handle(tidyCreate())
{
    if (m_handle) {
        tidySetAppData(m_handle, this);
        tidySetReportFilter(m_handle, ReportFilter);
    }
}

Document::~Document()
{
    if (m_handle) {
        tidyRelease(m_handle);
    }
}

bool Document::OnReport(int /*level*/, unsigned /*line*/, unsigned /*column*/, const char* /*message*/)
{
    return false;
}

}  // namespace Tidy

bool CHTMLTidyDocument::OnReport(int /*level*/, unsigned line, unsigned column, const char* message)
{
    CString text;
    text.Format(u"line=%u column=%u %S\n", line, column, message ? message : "");
    if (!text.IsEmpty()) {
        m_messages.push_back(text);
    }
    return false;
}

namespace {

// Collects Tidy's output; NUL bytes would end the text early for the
// reader that follows, so they are left out.
class CTidySink : public Tidy::Sink {
public:
    explicit CTidySink(std::vector<unsigned char>& output) : m_output(output) {}

    void PutByte(unsigned char byte) override
    {
        if (byte != 0) {
            m_output.push_back(byte);
        }
    }

    // Nothing may unwind into Tidy, whose sink cannot fail: a byte that
    // cannot be kept fails the whole output once Tidy is done.
    static void TIDY_CALL Put(void* sink, byte value) noexcept
    {
        auto* self = static_cast<CTidySink*>(static_cast<Tidy::Sink*>(sink));
        if (self->m_failed) {
            return;
        }
        try {
            self->PutByte(value);
        } catch (...) {
            self->m_failed = true;
        }
    }

    bool Failed() const { return m_failed; }

private:
    std::vector<unsigned char>& m_output;
    bool m_failed = false;
};

// The note mark-up's own elements, which Tidy would drop as unknown.
constexpr char kNoteBlockTags[] = "qb-note";
constexpr char kNoteInlineTags[] = "qb-crypt";
constexpr char kNoteEmptyTags[] = "qb-media qb-todo";

bool SetOptions(TidyDoc handle)
{
    bool ok = tidyOptSetBool(handle, TidyXhtmlOut, yes);
    ok = tidyOptSetBool(handle, TidyForceOutput, yes) && ok;
    ok = tidyOptSetBool(handle, TidyNumEntities, yes) && ok;
    ok = tidyOptSetBool(handle, TidyQuoteAmpersand, yes) && ok;
    ok = tidyOptSetBool(handle, TidyMark, no) && ok;
    ok = tidyOptSetBool(handle, TidyDropPropAttrs, no) && ok;
    ok = tidyOptSetBool(handle, TidyMakeClean, no) && ok;
    ok = tidyOptSetBool(handle, TidyLowerLiterals, no) && ok;
    ok = tidyOptSetBool(handle, TidyFixUri, no) && ok;
    // Three-state options: "no" rather than Tidy's "auto".
    ok = tidyOptSetInt(handle, TidyMergeDivs, TidyNoState) && ok;
    ok = tidyOptSetInt(handle, TidyMergeSpans, TidyNoState) && ok;
    ok = tidyOptSetInt(handle, TidyWrapLen, 0) && ok;
    ok = tidyOptSetValue(handle, TidyBlockTags, kNoteBlockTags) && ok;
    ok = tidyOptSetValue(handle, TidyInlineTags, kNoteInlineTags) && ok;
    ok = tidyOptSetValue(handle, TidyEmptyTags, kNoteEmptyTags) && ok;
    return ok;
}

// Blanks out an XML declaration at the start of the page (after white space
// and a byte order mark), keeping its line ends so that reported lines stay
// right. Tidy needs none, and the Tidy of the distribution leaks what it
// builds for a malformed one. False when there is none.
bool BlankLeadingXmlDeclaration(std::string& page)
{
    std::size_t start = page.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    start = page.find_first_not_of(" \t\r\n", start);
    if (start == std::string::npos || page.compare(start, 5, "<?xml") != 0)
        return false;
    const std::size_t after = start + 5;
    if (after < page.size() && !std::strchr(" \t\r\n?", page[after]))
        return false;  // another processing instruction, such as <?xml-stylesheet
    // A declaration ends at its first ">" ("?>" when well formed).
    const std::size_t close = page.find('>', after);
    const std::size_t end = close == std::string::npos ? page.size() : close + 1;
    for (std::size_t i = start; i < end; ++i) {
        if (page[i] != '\n')
            page[i] = ' ';
    }
    return true;
}

}  // namespace

bool CHTMLTidy::TidyUp(std::vector<unsigned char>& output, const char* html)
{
    const std::string_view text(html ? html : "");
    CHtmlNestingExcess excess;
    if (!CheckHtmlNesting(text, kMaxHtmlNestingDepth, excess)) {
        CString message;
        message.Format(u"line=%u column=%u line %u column %u - Error: elements nested deeper than %u levels\n",
                       excess.line, excess.column, excess.line, excess.column,
                       static_cast<unsigned>(kMaxHtmlNestingDepth));
        m_messages.push_back(message);
        return false;
    }

    // Tidy picks its report language from the environment each time it
    // makes a document, writing process-wide state, unless a language was
    // chosen; choosing it once keeps concurrent runs from racing on it (and
    // the reports in one language).
    static const bool languageChosen = tidySetLanguage("en") == yes;
    (void)languageChosen;

    CHTMLTidyDocument document(m_messages);
    const TidyDoc handle = document.GetHandle();
    if (!handle) {
        return false;
    }
    if (tidySetCharEncoding(handle, "utf8") < 0 || !SetOptions(handle)) {
        return false;
    }
    std::string page(text);
    BlankLeadingXmlDeclaration(page);
    if (tidyParseString(handle, page.c_str()) < 0) {
        return false;
    }
    if (output.capacity() < text.size()) {
        output.reserve(text.size());
    }
    CTidySink sink(output);
    TidyOutputSink tidySink;
    tidyInitSink(&tidySink, static_cast<Tidy::Sink*>(&sink), CTidySink::Put);
    tidySaveSink(handle, &tidySink);
    if (sink.Failed()) {
        output.clear();
        return false;
    }
    return true;
}
