#include "qbclient/markup/XhtmlDocumentLoader.h"

#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/markup/XhtmlEntities.h"

#include "platform/Unicode.h"

#include <string>

bool CXHTMLDocumentLoader::OnUnknownEntity(CXMLParser& parser)
{
    // The parser reads the text put in place of the reference: a character
    // reference for an XHTML entity; for an unknown name an escaped
    // ampersand, so that the text still shows what it held.
    char16_t character = 0;
    if (FindXhtmlEntity(parser.GetToken(), character))
        parser.SetToken(u"&#" + winx::Utf8ToUtf16(std::to_string(static_cast<unsigned>(character))) + u";");
    else
        parser.SetToken(u"&#38;" + std::u16string(parser.GetToken()));
    return true;
}
