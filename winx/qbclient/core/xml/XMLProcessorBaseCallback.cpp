#include "qbclient/core/xml/XMLProcessorBaseCallback.h"

#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLWriter.h"

#include <string>

namespace {

// Collects what a CXMLWriter produces, so that the re-serialiser escapes
// exactly as the tree writer does.
class CCollectingOutput final : public IXMLTextOutput {
public:
    void Write(std::u16string_view text) override { m_text += text; }
    void TakeBackLineEnd() override {}
    const std::u16string& Text() const { return m_text; }

private:
    std::u16string m_text;
};

}  // namespace

// ---- Output writers

void IXMLProcessorBaseOutputWriter::WriteFormat(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatV(format, args);
    va_end(args);
}

void CXMLProcessorBaseStringOutputWriter::Write(const char16_t* text)
{
    if (text != nullptr)
        m_out += text;
}

void CXMLProcessorBaseStringOutputWriter::Write(const char16_t* text, int count)
{
    if (text != nullptr && count > 0)
        m_out.Append(text, count);
}

void CXMLProcessorBaseStringOutputWriter::WriteFormatV(const char16_t* format, va_list args)
{
    if (format != nullptr)
        m_out.AppendFormatV(format, args);
}

void CXMLProcessorBaseStringOutputWriter::RemoveLast(int count)
{
    if (count > 0)
        m_out.Truncate(count >= m_out.GetLength() ? 0 : m_out.GetLength() - count);
}

// ---- Events

void CXMLProcessorBaseCallback::Write(std::u16string_view text)
{
    if (m_output != nullptr && !text.empty())
        m_output->Write(text.data(), static_cast<int>(text.size()));
}

bool CXMLProcessorBaseCallback::OnStartElement(CXMLParser&)
{
    m_attributes.clear();
    return true;
}

bool CXMLProcessorBaseCallback::OnAttributeName(CXMLParser& parser)
{
    m_attributeName = CString(parser.GetToken());
    return true;
}

bool CXMLProcessorBaseCallback::OnAttributeValue(CXMLParser& parser)
{
    m_attributeValue = CString(parser.GetToken());
    m_attributes.try_emplace(m_attributeName, m_attributeValue);
    return true;
}

bool CXMLProcessorBaseCallback::OnStartTagEnd(CXMLParser& parser)
{
    Write(u"<");
    Write(parser.GetToken());
    for (const auto& [name, value] : m_attributes) {
        CCollectingOutput escaped;
        CXMLWriter(escaped).AttributeValue(value.View(), u'"');
        Write(u" ");
        Write(name.View());
        Write(u"=\"");
        Write(escaped.Text());
        Write(u"\"");
    }
    Write(u">");
    m_attributes.clear();
    return true;
}

bool CXMLProcessorBaseCallback::OnEndElement(CXMLParser& parser)
{
    if (parser.GetState() == CXMLParser::kStateEmptyTagEnd) {
        if (m_output != nullptr)
            m_output->RemoveLast(1);
        Write(u"/>");
    } else {
        Write(u"</");
        Write(parser.GetToken());
        Write(u">");
    }
    return true;
}

bool CXMLProcessorBaseCallback::OnText(CXMLParser& parser)
{
    CCollectingOutput escaped;
    CXMLWriter writer(escaped);
    writer.Text(parser.GetToken());
    writer.FlushText();
    Write(escaped.Text());
    return true;
}

bool CXMLProcessorBaseCallback::OnUnknownEntity(CXMLParser&)
{
    // The parser then delivers the name and its ";" as text.
    Write(u"&");
    return true;
}

bool CXMLProcessorBaseCallback::OnBadCharRef(CXMLParser&)
{
    Write(u"&");
    return true;
}

bool CXMLProcessorBaseCallback::OnComment(CXMLParser& parser)
{
    if (!parser.GetToken().empty()) {
        Write(u"<!--");
        Write(parser.GetToken());
        Write(u"-->");
    }
    return true;
}

bool CXMLProcessorBaseCallback::OnPITarget(CXMLParser& parser)
{
    Write(u"<?");
    Write(parser.GetToken());
    return true;
}

bool CXMLProcessorBaseCallback::OnPIData(CXMLParser& parser)
{
    Write(u" ");
    Write(parser.GetToken());
    Write(u" ?>");
    return true;
}

bool CXMLProcessorBaseCallback::OnCData(CXMLParser& parser)
{
    if (!parser.GetToken().empty()) {
        // The reader turned "]]&gt;" into "]]>", which cannot stand inside a
        // section as it is.
        CCollectingOutput escaped;
        CXMLWriter(escaped).CDataText(parser.GetToken());
        Write(u"<![CDATA[");
        Write(escaped.Text());
        Write(u"]]>");
    }
    return true;
}

bool CXMLProcessorBaseCallback::OnDocType(CXMLParser& parser)
{
    if (!parser.GetToken().empty()) {
        Write(u"<!DOCTYPE ");
        Write(parser.GetToken());
        Write(u">");
    }
    return true;
}

bool CXMLProcessorBaseCallback::OnNewLine(CXMLParser&)
{
    return true;
}
