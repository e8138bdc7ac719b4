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
#include <iterator>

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
// suppressed. The text is appended between the two halves.
void BeginScalar(CString& piece, UINT flags, int level)
{
    if (!(flags & (JSON_NO_INDENT | JSON_COMPACT)))
        AppendIndent(piece, level);
}

bool EndScalar(IJSONStream& stream, UINT flags, CString& piece)
{
    if (!(flags & (JSON_NO_NEWLINE | JSON_COMPACT)))
        piece += kLineEnd;
    return Put(stream, piece);
}

bool WriteScalar(IJSONStream& stream, UINT flags, int level, const char16_t* text)
{
    CString piece;
    BeginScalar(piece, flags, level);
    piece += text;
    return EndScalar(stream, flags, piece);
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
    const std::u16string_view units = text.View();
    const size_t length = units.size();
    for (size_t i = 0; i < length; ++i) {
        // Runs of units that stand for themselves are appended in one piece.
        size_t run = i;
        while (run < length && units[run] >= 0x20 && units[run] != u'"' && units[run] != u'\'' &&
               units[run] != u'\\')
            ++run;
        if (run > i) {
            out.Append(units.data() + i, static_cast<int>(run - i));
            i = run;
            if (i == length)
                break;
        }
        const char16_t unit = units[i];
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

namespace {

// An integer in decimal, as "%d" and "%I64d" write it.
void AppendInteger(CString& out, long long value)
{
    char16_t digits[24];
    char16_t* end = digits + std::size(digits);
    char16_t* first = end;
    // Negative values count down from zero, so that the smallest one fits.
    long long rest = value;
    do {
        const long long digit = rest % 10;
        *--first = static_cast<char16_t>(u'0' + (digit < 0 ? -digit : digit));
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *--first = u'-';
    out.Append(first, static_cast<int>(end - first));
}

}  // namespace

void AppendJSONNumber(CString& out, double value)
{
    if (!std::isfinite(value)) {
        out += u"null";
        return;
    }
    const double integral = std::trunc(value);
    if (integral == value && value >= -2147483648.0 && value <= 2147483647.0) {
        AppendInteger(out, static_cast<int>(value));
    } else if (integral == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        AppendInteger(out, static_cast<long long>(value));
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
    CString piece;
    piece.Preallocate(m_value.GetLength() + level + 4);
    BeginScalar(piece, flags, level);
    AppendQuoted(piece, m_value, flags);
    return EndScalar(stream, flags, piece);
}

bool CJSONNumber::Write(IJSONStream& stream, UINT flags, int level) const
{
    CString piece;
    BeginScalar(piece, flags, level);
    AppendJSONNumber(piece, m_value);
    return EndScalar(stream, flags, piece);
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
