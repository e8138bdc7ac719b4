#pragma once
// The plain text of a chat message body, for the message table's searchable
// text and the note database.
//
// A body is a small XML fragment ("<msg>Hello<br/>World</msg>"): its text
// nodes are kept in order (references decoded by the XML parser), each
// "br" element becomes a line feed, and everything else (other elements,
// attributes, comments, processing instructions) is dropped.

#include "qbclient/core/xml/XMLParserCallback.h"

#include "platform/String.h"

class CBuffer;

// Collects a body's text into the output string.
class CMessageTextParserCallback final : public CXMLParserCallback {
public:
    explicit CMessageTextParserCallback(CString& output) : m_output(output) {}

    bool OnEndElement(CXMLParser& parser) override;
    bool OnText(CXMLParser& parser) override;

private:
    CString& m_output;
};

// Appends the plain text of `markup` to `text`. True for an empty body;
// otherwise whether the parser took the whole body (the text gathered
// before a parse error stays appended). Text after the last tag, as in a
// body without mark-up, is kept too.
bool ExtractMessageText(const CString& markup, CString& text);
// The same for a body held as wide text in a buffer (its size counting
// bytes).
bool ExtractMessageTextW(const CBuffer& markup, CString& text);
