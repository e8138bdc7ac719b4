#pragma once
// CXMLDocumentLoader: the parser callback that builds a CXMLDocument.
//
// Nodes go to the child list of the open element on top of the stack, or,
// before the root exists, to the document's top-level list. The first
// element becomes the root; a second top-level element, an end tag that does
// not match the open element and an attribute outside a start tag are
// errors ("INVALID_DOC"), as is a repeated attribute name ("DUPLICATE_ATTR").
// Text, comments, CDATA sections and processing instructions after the root
// has closed are dropped; the document type goes to the top-level list
// wherever it stands. The load flags of XMLDocument.h select what is kept.
//
// Loaders of other subsystems derive from this one and override its
// events; an open-element entry may be null in them, meaning an element
// whose content is not kept (everything inside it is dropped).

#include "qbclient/core/xml/XMLParserCallback.h"

#include "qbclient/core/xml/XMLElement.h"

#include "platform/Types.h"

#include <vector>

class CXMLDocument;
class CXMLNodeList;

class CXMLDocumentLoader : public CXMLParserCallback {
public:
    CXMLDocumentLoader(CXMLDocument& document, DWORD flags);
    virtual ~CXMLDocumentLoader() = default;
    CXMLDocumentLoader(const CXMLDocumentLoader&) = delete;
    CXMLDocumentLoader& operator=(const CXMLDocumentLoader&) = delete;

    bool OnStartElement(CXMLParser& parser) override;
    bool OnEndElement(CXMLParser& parser) override;
    bool OnAttributeName(CXMLParser& parser) override;
    bool OnAttributeValue(CXMLParser& parser) override;
    bool OnText(CXMLParser& parser) override;
    bool OnComment(CXMLParser& parser) override;
    bool OnPITarget(CXMLParser& parser) override;
    bool OnPIData(CXMLParser& parser) override;
    bool OnCData(CXMLParser& parser) override;
    bool OnDocType(CXMLParser& parser) override;
    bool OnNewLine(CXMLParser& parser) override;

    // After the last input: true when the document has a root, no element is
    // left open and no error was recorded; otherwise records why not.
    bool CheckComplete();

    CXMLDocument& GetDocument() { return m_document; }
    DWORD GetFlags() const { return m_flags; }

protected:
    // Where new nodes go; null inside an element whose content is not kept.
    CXMLNodeList* GetTargetList();
    // Whether the root element has been closed.
    bool IsRootClosed() const;
    // Records an error and answers false.
    bool Fail(int code, const CString& text);

    CXMLDocument& m_document;
    DWORD m_flags;
    // The attribute whose value is due, or null.
    CXMLAttribute* m_pendingAttribute = nullptr;
    // The open elements, outermost first.
    std::vector<CXMLElement*> m_openElements;
    // Whether the target of the last processing instruction was dropped.
    bool m_pinstrDropped = false;
};
