#pragma once
// The events of the XML parser (XMLParser.h).
//
// Each event receives the parser, whose token holds the text of the event
// (see the table at each operation), and answers whether the parse goes on:
// false stops it, and the callback is expected to have recorded why.

#include "platform/String.h"

class CXMLParser;

class IXMLParserCallback {
public:
    // An element name ended; token: the element name.
    virtual bool OnStartElement(CXMLParser& parser) = 0;
    // A start tag's attributes are complete (at ">" or at the "/" of "/>");
    // token: the element name.
    virtual bool OnStartTagEnd(CXMLParser& parser) = 0;
    // An end tag's name ended, or the ">" of "/>" (the parser's state is then
    // CXMLParser::kStateEmptyTagEnd); token: the name as written.
    virtual bool OnEndElement(CXMLParser& parser) = 0;
    // token: the attribute name.
    virtual bool OnAttributeName(CXMLParser& parser) = 0;
    // The closing quote of a value; token: the normalised, resolved value.
    virtual bool OnAttributeValue(CXMLParser& parser) = 0;
    // Character data ended, or a reference was resolved; token: the text, or
    // the referenced character(s).
    virtual bool OnText(CXMLParser& parser) = 0;
    // "&name;" with a name that is not a built-in entity; token: the name.
    // The name and its ";" then arrive as text unless the callback replaces
    // the token, whose text is then parsed as input.
    virtual bool OnUnknownEntity(CXMLParser& parser) = 0;
    // "&#...;" whose number is empty, zero or too large; token: the digits
    // (with the "x" of a hexadecimal reference). Handled as OnUnknownEntity.
    virtual bool OnBadCharRef(CXMLParser& parser) = 0;
    // token: the comment text.
    virtual bool OnComment(CXMLParser& parser) = 0;
    // token: a processing instruction's target.
    virtual bool OnPITarget(CXMLParser& parser) = 0;
    // The ">" of "?>"; token: the data (empty when there is none).
    virtual bool OnPIData(CXMLParser& parser) = 0;
    // The ">" of "]]>"; token: the section's content.
    virtual bool OnCData(CXMLParser& parser) = 0;
    // The ">" that closes "<!DOCTYPE"; token: the declaration, trimmed.
    virtual bool OnDocType(CXMLParser& parser) = 0;
    // Every line end, before the character is processed. The answer is not
    // looked at.
    virtual bool OnNewLine(CXMLParser& parser) = 0;

protected:
    // Callbacks are owned and destroyed by whoever made them, never through
    // this interface.
    ~IXMLParserCallback() = default;
};

// The base of concrete callbacks: every event goes on and does nothing.
class CXMLParserCallback : public IXMLParserCallback {
public:
    bool OnStartElement(CXMLParser&) override { return true; }
    bool OnStartTagEnd(CXMLParser&) override { return true; }
    bool OnEndElement(CXMLParser&) override { return true; }
    bool OnAttributeName(CXMLParser&) override { return true; }
    bool OnAttributeValue(CXMLParser&) override { return true; }
    bool OnText(CXMLParser&) override { return true; }
    bool OnUnknownEntity(CXMLParser&) override { return true; }
    bool OnBadCharRef(CXMLParser&) override { return true; }
    bool OnComment(CXMLParser&) override { return true; }
    bool OnPITarget(CXMLParser&) override { return true; }
    bool OnPIData(CXMLParser&) override { return true; }
    bool OnCData(CXMLParser&) override { return true; }
    bool OnDocType(CXMLParser&) override { return true; }
    bool OnNewLine(CXMLParser&) override { return true; }

    // The name of the innermost open element, empty when none is open. The
    // parser keeps the open elements itself (whatever a callback overrides):
    // an element counts as open from its OnStartElement up to and including
    // its OnEndElement, and an end tag closes the innermost element whatever
    // its name.
    static CString GetCurrentElementName(const CXMLParser& parser);

protected:
    ~CXMLParserCallback() = default;
};
