#pragma once
// HTML Tidy, as the HTML-to-QBML converter uses it: arbitrary HTML in, a
// complete XHTML document out (an `html` root with `head` and `body`,
// lower-case names, quoted values, closed empty elements, UTF-8, no line
// wrapping), which the program's own XML parser reads.
//
// Tidy::Document and Tidy::Sink are thin C++ shapes over libtidy's C
// interface (a document handle with its report filter, and an output sink);
// CHTMLTidy runs one clean-up per call and collects Tidy's reports as text
// lines "line=%u column=%u <message>\n".
//
// The options are chosen for the reader that follows, which knows only the
// six entities amp, lt, gt, apos, quot and nbsp: characters are written as
// numeric references; attributes Tidy does not know are kept (the image
// handling needs `class`, `checked`, `originalwidth`, `originalheight`);
// nothing is "cleaned" into classes and neither divs nor spans are merged
// (the converter collapses wrappers itself); values keep their letter case
// (a `checked` of "TRUE" is not a valid to-do state) and addresses stay as
// written (the converter checks and escapes them itself; a "mailto:" address
// is kept as the page gave it). The note mark-up's own
// elements (`qb-note`, `qb-crypt`, `qb-media`, `qb-todo`) are declared to
// Tidy, which would otherwise drop them as unknown.
//
// Tidy parses and prints by recursion, so a document nested deeply enough
// would exhaust the stack inside it. Before Tidy sees a text, its nesting is
// estimated (HtmlTidyNesting.h); a text nested deeper than
// kMaxHtmlNestingDepth is refused with a report line, as a failure to clean.
//
// Each run has its own Tidy document, sink and message list; runs on
// different threads share nothing.

#include "platform/String.h"

#include <tidy/tidy.h>

#include <list>
#include <vector>

namespace Tidy {

// Owns one Tidy document handle (null when Tidy could not make one) and
// receives the document's reports through the handle's application pointer.
class Document {
public:
    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    TidyDoc GetHandle() const { return m_handle; }

    // One report of Tidy; true lets Tidy print it itself. The default keeps
    // Tidy quiet.
    virtual bool OnReport(int level, unsigned line, unsigned column, const char* message);

private:
    TidyDoc m_handle;
};

// Where Tidy writes its output, one byte at a time.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void PutByte(unsigned char byte) = 0;
};

}  // namespace Tidy

// A Tidy document whose reports become lines of the caller's message list.
class CHTMLTidyDocument : public Tidy::Document {
public:
    explicit CHTMLTidyDocument(std::list<CString>& messages) : m_messages(messages) {}

    // Appends "line=%u column=%u <message>\n" (any report level); Tidy
    // prints nothing itself.
    bool OnReport(int level, unsigned line, unsigned column, const char* message) override;

private:
    std::list<CString>& m_messages;
};

class CHTMLTidy {
public:
    CHTMLTidy() = default;
    CHTMLTidy(const CHTMLTidy&) = delete;
    CHTMLTidy& operator=(const CHTMLTidy&) = delete;

    // Cleans NUL-terminated UTF-8 HTML; the XHTML bytes are appended to
    // `output` (NUL bytes left out) and Tidy's reports to the messages.
    // False when Tidy could not make a document or met a severe error, and
    // when the text nests too deeply; `output` is then untouched.
    bool TidyUp(std::vector<unsigned char>& output, const char* html);

    // Every report of every run, in order; never emptied by the object.
    const std::list<CString>& GetMessages() const { return m_messages; }

private:
    std::list<CString> m_messages;
};
