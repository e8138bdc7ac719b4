#include "qbclient/store/notedb/MessageText.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLParser.h"

namespace {

bool ExtractText(const char16_t* markup, size_t count, CString& text)
{
    if (count == 0)
        return true;
    CMessageTextParserCallback callback(text);
    CXMLParser parser(&callback);
    const bool accepted = parser.ParseText(markup, count);
    if (accepted) {
        // The parser reports character data when the next tag begins; an
        // opening bracket hands over the text that ends the body (anywhere
        // else it adds nothing, and its result does not count).
        parser.PutChar(u'<');
    }
    return accepted;
}

}  // namespace

bool CMessageTextParserCallback::OnEndElement(CXMLParser& parser)
{
    if (parser.GetToken() == u"br")
        m_output += u"\n";
    return true;
}

bool CMessageTextParserCallback::OnText(CXMLParser& parser)
{
    const std::u16string_view text = parser.GetToken();
    m_output.Append(text.data(), static_cast<int>(text.size()));
    return true;
}

bool ExtractMessageText(const CString& markup, CString& text)
{
    return ExtractText(markup.GetString(), static_cast<size_t>(markup.GetLength()), text);
}

bool ExtractMessageTextW(const CBuffer& markup, CString& text)
{
    return ExtractText(reinterpret_cast<const char16_t*>(markup.GetData()), markup.GetSize() / 2, text);
}
