#include "qbink/xml/XmlTextWriter.h"

#include <algorithm>
#include <cstring>

namespace kx::xml {

void XmlTextWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), kBufferSize - m_held);
        std::memcpy(m_buffer + m_held, bytes.data(), n);
        m_held += n;
        bytes.remove_prefix(n);
        if (m_held == kBufferSize && !bytes.empty())
            flush();
    }
}

void XmlTextWriter::startTag(std::string_view name)
{
    write("<");
    write(name);
    write(">");
}

void XmlTextWriter::startTag(std::string_view name, const char* attribute, const char* value)
{
    write("<");
    write(name);
    if (attribute && value) {
        write(" ");
        write(attribute);
        write("=\"");
        write(value);
        write("\"");
    }
    write(">");
}

void XmlTextWriter::endTag(std::string_view name)
{
    write("</");
    write(name);
    write(">");
}

void XmlTextWriter::element(std::string_view name, const char* text)
{
    startTag(name);
    if (text)
        write(text);
    endTag(name);
}

void XmlTextWriter::element(std::string_view name, const char* attribute, const char* value, const char* text)
{
    startTag(name, attribute, value);
    if (text)
        write(text);
    endTag(name);
}

void XmlTextWriter::emptyElement(std::string_view name)
{
    write("<");
    write(name);
    write("/>");
}

int32_t XmlTextWriter::flush()
{
    if (m_held == 0 || !m_sink) {
        m_held = 0;
        return 0;
    }
    const int32_t result = m_sink(m_user, m_buffer, static_cast<int32_t>(m_held));
    m_held = 0;
    return result;
}

}  // namespace kx::xml
