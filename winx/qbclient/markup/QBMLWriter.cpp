#include "qbclient/markup/QBMLWriter.h"

#include "qbclient/core/encoding/Utf8.h"

namespace {

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiHexDigit(char16_t c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

bool IsCharacterReferenceAt(std::u16string_view text, std::size_t at)
{
    if (at >= text.size() || text[at] != u'&') {
        return false;
    }
    std::size_t i = at + 1;
    std::size_t first;
    if (i < text.size() && text[i] == u'#') {
        ++i;
        const bool hex = i < text.size() && text[i] == u'x';
        i += hex ? 1 : 0;
        first = i;
        while (i < text.size() && (hex ? IsAsciiHexDigit(text[i]) : IsAsciiDigit(text[i]))) {
            ++i;
        }
    } else {
        first = i;
        while (i < text.size() && IsAsciiLetter(text[i])) {
            ++i;
        }
    }
    return i > first && i < text.size() && text[i] == u';';
}

CString EscapeAttribute(std::u16string_view value)
{
    std::u16string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        switch (value[i]) {
        case u'"':
            escaped += u"&quot;";
            break;
        case u'<':
            escaped += u"&lt;";
            break;
        case u'>':
            escaped += u"&gt;";
            break;
        case u'&':
            escaped += IsCharacterReferenceAt(value, i) ? u"&" : u"&amp;";
            break;
        default:
            escaped += value[i];
        }
    }
    return CString(std::move(escaped));
}

void AppendEscapedText(CString& out, char16_t ch)
{
    if (ch == u'&')
        out += u"&amp;";
    else if (ch == u'<')
        out += u"&lt;";
    else if (ch == u'>')
        out += u"&gt;";
    else
        out += ch;
}

void CQBMLWriter::AppendUtf8(std::u16string_view text)
{
    const char16_t* units = text.data();
    UINT left = static_cast<UINT>(text.size());
    while (left > 0) {
        char bytes[4];
        UINT used = 0;
        const UINT written = EncodeUtf8Char(units, left, used, bytes);
        if (written == 0 || used == 0) {
            break;
        }
        m_utf8.append(bytes, written);
        units += used;
        left -= used;
    }
}

void CQBMLWriter::Flush()
{
    if (m_stream && !m_utf8.empty()) {
        m_stream->Write(*this, m_utf8.data(), static_cast<UINT>(m_utf8.size()));
    }
    m_utf8.clear();
}

void CQBMLWriter::WriteWide(std::u16string_view text)
{
    if (text.empty()) {
        return;
    }
    m_utf8.clear();
    AppendUtf8(text);
    Flush();
}

void CQBMLWriter::WriteText(std::u16string_view text, DWORD flags)
{
    const bool scriptSafe = (flags & kQBMLScriptSafe) != 0;
    m_utf8.clear();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
        case u'"':
            replacement = "&quot;";
            break;
        case u'&':
            replacement = "&amp;";
            break;
        case u'<':
            replacement = "&lt;";
            break;
        case u'>':
            replacement = "&gt;";
            break;
        case u'\u2028':
            replacement = scriptSafe ? "\\u2028" : nullptr;
            break;
        case u'\u2029':
            replacement = scriptSafe ? "\\u2029" : nullptr;
            break;
        default:
            break;
        }
        if (replacement) {
            AppendUtf8(text.substr(runStart, i - runStart));
            m_utf8 += replacement;
            runStart = i + 1;
        }
    }
    AppendUtf8(text.substr(runStart));
    Flush();
}

void CQBMLWriter::WriteTag(std::u16string_view name, const CXMLAttributeMap& attributes, DWORD flags)
{
    m_utf8.clear();
    if (flags & kQBMLEnd) {
        m_utf8 += "</";
        AppendUtf8(name);
        m_utf8 += '>';
        Flush();
        return;
    }
    m_utf8 += '<';
    AppendUtf8(name);
    for (const auto& [attribute, value] : attributes) {
        m_utf8 += ' ';
        AppendUtf8(attribute.View());
        m_utf8 += "=\"";
        AppendUtf8(EscapeAttribute(value.View()).View());
        m_utf8 += '"';
    }
    m_utf8 += (flags & kQBMLEmpty) ? "/>" : ">";
    Flush();
}
