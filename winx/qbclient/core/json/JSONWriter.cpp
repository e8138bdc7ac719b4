// Writing the value tree as text: CJSONValue::Write of each kind and the
// ToString, ToStdString and ToBuffer forms.
//
// Each piece of text is collected first and handed to the stream in one
// write, so that a stream sees a handful of writes per value, not one per
// character.

#include "qbclient/core/json/JSONWriter.h"

#include "qbclient/core/json/JSONStream.h"
#include "qbclient/core/json/JSONValue.h"

#include <cmath>

namespace {

constexpr char16_t kLineEnd[] = u"\r\n";

void AppendIndent(CString& out, int level)
{
    for (int i = 0; i < level; ++i)
        out.AppendChar(u'\t');
}

bool Put(IJSONStream& stream, const CString& piece)
{
    return piece.IsEmpty() || stream.Write(piece.GetString(), static_cast<UINT>(piece.GetLength()));
}

void AppendQuoted(CString& out, const CString& text, UINT flags)
{
    const char16_t* quote = (flags & JSON_ESCAPED) ? u"\\\"" : u"\"";
    out += quote;
    AppendJSONEscaped(out, text, flags);
    out += quote;
}

// A scalar: indentation unless suppressed, its text, a line end unless
// suppressed.
bool WriteScalar(IJSONStream& stream, UINT flags, int level, const CString& text)
{
    CString piece;
    if (!(flags & (JSON_NO_INDENT | JSON_COMPACT)))
        AppendIndent(piece, level);
    piece += text;
    if (!(flags & (JSON_NO_NEWLINE | JSON_COMPACT)))
        piece += kLineEnd;
    return Put(stream, piece);
}

bool WriteOpening(IJSONStream& stream, UINT flags, int level, char16_t bracket)
{
    CString piece;
    if (!(flags & (JSON_NO_INDENT | JSON_COMPACT)))
        AppendIndent(piece, level);
    piece.AppendChar(bracket);
    if (!(flags & JSON_COMPACT))
        piece += kLineEnd;
    return Put(stream, piece);
}

// What follows a member or element: a comma unless it is the last, then a
// line end.
bool WriteSeparator(IJSONStream& stream, UINT flags, bool last)
{
    CString piece;
    if (!last)
        piece.AppendChar(u',');
    if (!(flags & JSON_COMPACT))
        piece += kLineEnd;
    return Put(stream, piece);
}

bool WriteClosing(IJSONStream& stream, UINT flags, int level, char16_t bracket)
{
    CString piece;
    if (!(flags & JSON_COMPACT))
        AppendIndent(piece, level);
    piece.AppendChar(bracket);
    if (!(flags & (JSON_NO_NEWLINE | JSON_COMPACT)))
        piece += kLineEnd;
    return Put(stream, piece);
}

// The flags a member or element is written with: it follows its key or
// indentation on the same line, and its separator follows it.
UINT InnerFlags(UINT flags)
{
    return flags | JSON_NO_INDENT | JSON_NO_NEWLINE;
}

}  // namespace

void AppendJSONEscaped(CString& out, const CString& text, UINT flags)
{
    const bool escaped = (flags & JSON_ESCAPED) != 0;
    // The backslash that introduces an escape, doubled when the whole text
    // is to stand inside another quoted string.
    const char16_t* backslash = escaped ? u"\\\\" : u"\\";
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        switch (unit) {
        case 0x08: out += backslash; out += u'b'; break;
        case 0x09: out += backslash; out += u't'; break;
        case 0x0A: out += backslash; out += u'n'; break;
        case 0x0C: out += backslash; out += u'f'; break;
        case 0x0D: out += backslash; out += u'r'; break;
        case u'"':
            out += escaped ? u"\\\\\\\"" : u"\\\"";
            break;
        case u'\'':
            out += escaped ? u"\\'" : u"'";
            break;
        case u'\\':
            out += escaped ? u"\\\\\\\\" : u"\\\\";
            break;
        default:
            if (unit < 0x20)
                out.AppendFormat(u"\\u%04x", static_cast<unsigned>(unit));
            else
                out.AppendChar(unit);
            break;
        }
    }
}

void AppendJSONNumber(CString& out, double value)
{
    if (!std::isfinite(value)) {
        out += u"null";
        return;
    }
    const double integral = std::trunc(value);
    if (integral == value && value >= -2147483648.0 && value <= 2147483647.0) {
        out.AppendFormat(u"%d", static_cast<int>(value));
    } else if (integral == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        out.AppendFormat(u"%I64d", static_cast<long long>(value));
    } else {
        out.AppendFormat(u"%f", value);
    }
}

// ---- CJSONValue -------------------------------------------------------------

bool CJSONValue::ToString(CString& out, UINT flags) const
{
    CJSONStringStream stream(out, flags);
    return Write(stream, flags, 0);
}

bool CJSONValue::ToStdString(std::string& out, UINT flags) const
{
    CJSONStdStringStream stream(out, flags);
    return Write(stream, flags, 0);
}

bool CJSONValue::ToBuffer(CBuffer& out, UINT flags) const
{
    CJSONBufferStream stream(out, flags);
    return Write(stream, flags, 0);
}

bool CJSONString::Write(IJSONStream& stream, UINT flags, int level) const
{
    CString text;
    AppendQuoted(text, m_value, flags);
    return WriteScalar(stream, flags, level, text);
}

bool CJSONNumber::Write(IJSONStream& stream, UINT flags, int level) const
{
    CString text;
    AppendJSONNumber(text, m_value);
    return WriteScalar(stream, flags, level, text);
}

bool CJSONBoolean::Write(IJSONStream& stream, UINT flags, int level) const
{
    return WriteScalar(stream, flags, level, m_value ? u"true" : u"false");
}

bool CJSONNull::Write(IJSONStream& stream, UINT flags, int level) const
{
    return WriteScalar(stream, flags, level, u"null");
}

bool CJSONObject::Write(IJSONStream& stream, UINT flags, int level) const
{
    if (!WriteOpening(stream, flags, level, u'{'))
        return false;
    const bool compact = (flags & JSON_COMPACT) != 0;
    int remaining = GetCount();
    for (const auto& [key, value] : m_members) {
        CString piece;
        if (!compact)
            AppendIndent(piece, level + 1);
        AppendQuoted(piece, key, flags);
        piece += compact ? u":" : u" : ";
        if (!Put(stream, piece) || !value->Write(stream, InnerFlags(flags), level + 1) ||
            !WriteSeparator(stream, flags, --remaining == 0))
            return false;
    }
    return WriteClosing(stream, flags, level, u'}');
}

bool CJSONArray::Write(IJSONStream& stream, UINT flags, int level) const
{
    if (!WriteOpening(stream, flags, level, u'['))
        return false;
    const bool compact = (flags & JSON_COMPACT) != 0;
    int remaining = GetCount();
    for (const auto& value : m_elements) {
        CString piece;
        if (!compact)
            AppendIndent(piece, level + 1);
        if (!Put(stream, piece) || !value->Write(stream, InnerFlags(flags), level + 1) ||
            !WriteSeparator(stream, flags, --remaining == 0))
            return false;
    }
    return WriteClosing(stream, flags, level, u']');
}
