#pragma once
// CXHTMLDocumentLoader: builds an XML document from QBML or XHTML text, with
// the character entities of XHTML 1.0 (&nbsp;, &eacute; ...) turned into
// their characters; a name XHTML does not know stays as the parser keeps it.

#include "qbclient/core/xml/XMLDocumentLoader.h"

class CXHTMLDocumentLoader : public CXMLDocumentLoader {
public:
    using CXMLDocumentLoader::CXMLDocumentLoader;

    bool OnUnknownEntity(CXMLParser& parser) override;
};
