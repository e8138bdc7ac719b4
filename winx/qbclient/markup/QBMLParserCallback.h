#pragma once
// The QBML serialiser: reads a QBML text with the program's own XML parser
// and writes it out again, event by event, through a CQBMLWriter, handing the
// qb- elements (always) and chosen other elements and events (by the
// convertor's interest flags) to the writer's convertor.
//
// Without a convertor the tags of qb-note, qb-media, qb-crypt and qb-todo are
// left out (their content is written) and everything else is written in a
// canonical form: attributes in ascending name order, the first of a
// repeated name kept, br and hr as "<br/>" and "<hr/>", other empty-element
// tags as a start and an end tag, text escaped, CDATA text as it is, and no
// comments, processing instructions or document type declaration. The text
// of a script element is dropped unless the convertor asks for scripts.
//
// The parser bounds the nesting of elements, so a deeply nested text ends
// the conversion with false instead of exhausting the stack.

#include "qbclient/markup/QBMLConvertorCallback.h"

#include "qbclient/core/xml/XMLParserCallback.h"

#include "platform/String.h"
#include "platform/Types.h"

class CQBMLWriter;

// The parser events of one conversion; made afresh for each.
class CQBMLParserCallback final : public CXMLParserCallback {
public:
    CQBMLParserCallback(CQBMLWriter& writer, DWORD eventFlags) : m_writer(writer), m_eventFlags(eventFlags) {}

    bool OnStartElement(CXMLParser& parser) override;
    bool OnAttributeName(CXMLParser& parser) override;
    bool OnAttributeValue(CXMLParser& parser) override;
    bool OnStartTagEnd(CXMLParser& parser) override;
    bool OnEndElement(CXMLParser& parser) override;
    bool OnText(CXMLParser& parser) override;
    bool OnCData(CXMLParser& parser) override;
    bool OnUnknownEntity(CXMLParser& parser) override;
    bool OnBadCharRef(CXMLParser& parser) override;

private:
    void Dispatch(const CString& name, DWORD flags);

    CQBMLWriter& m_writer;
    DWORD m_eventFlags;
    unsigned m_skipDepth = 0;  // open script elements whose text is dropped
    CString m_attributeName;
    CString m_attributeValue;
    CXMLAttributeMap m_attributes;
};

// Serialises `text` (UTF-8; `length` in bytes, or -1 up to the first NUL)
// through `writer` with the event flags. True when the whole text was read
// as a complete document; false when the parser rejected it or it ended
// inside an element, with the output ending where the parser stopped. The
// writer's error flag tells whether the output is complete.
bool ConvertQBML(CQBMLWriter& writer, const char* text, int length, DWORD eventFlags);
