#include "qbclient/core/xml/XMLWriter.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLCharClass.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLNode.h"
#include "qbclient/core/xml/XMLStream.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
// The provider's text is read and written in pieces of this many units.
constexpr size_t kProviderPiece = 0x40000;

// Reads a provider's text in pieces and hands each to `write`; nothing when
// the room for a piece cannot be had.
template <class Unit, class Write>
void WriteProvided(CXMLContentProviderDelegate& provider,
                   size_t (CXMLContentProviderDelegate::*read)(Unit*, size_t), Write write)
{
    std::vector<Unit> piece;
    try {
        piece.resize(kProviderPiece);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t count; (count = (provider.*read)(piece.data(), piece.size())) != 0;)
        write(std::basic_string_view<Unit>(piece.data(), std::min(count, piece.size())));
}

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Units the reader refuses wherever they stand (NUL included).
bool IsInvalidXMLChar(char16_t ch)
{
    return (ch < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r') || ch == 0xFFFE || ch == 0xFFFF;
}

// The length of the well-formed character at text[i]: 2 for a surrogate pair,
// 1 for any other unit, 0 for an unpaired surrogate.
size_t CharLengthAt(std::u16string_view text, size_t i)
{
    const char16_t ch = text[i];
    if (IsHighSurrogate(ch))
        return i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 0;
    return IsLowSurrogate(ch) ? 0 : 1;
}

// The text with every unit that could not stand in mark-up replaced by "?".
std::u16string Sanitised(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharLengthAt(text, i);
        if (length == 0 || IsInvalidXMLChar(text[i])) {
            out += u'?';
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Replaces every occurrence of `find` (left to right, not overlapping).
std::u16string ReplaceAll(std::u16string text, std::u16string_view find, std::u16string_view replacement)
{
    for (size_t at = text.find(find); at != std::u16string::npos; at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
    return text;
}

// For each ASCII unit, whether text (or an attribute value) takes it as it
// is: no entity, no character reference, no line end to normalise.
class CPlainAsciiTable {
public:
    CPlainAsciiTable()
    {
        for (char16_t ch = 0; ch < 0x80; ++ch) {
            const bool plain = XMLEntityIndexOf(ch) == 0 && ch != u'\r' && !IsInvalidXMLChar(ch);
            m_text[ch] = plain;
            // Spaces in values depend on their neighbours: the slow path decides.
            m_value[ch] = plain && ch != u' ' && ch != u'\t' && ch != u'\n';
        }
    }
    bool InText(char16_t ch) const { return ch < 0x80 && m_text[ch]; }
    bool InValue(char16_t ch) const { return ch < 0x80 && m_value[ch]; }

private:
    bool m_text[0x80] = {};
    bool m_value[0x80] = {};
};

const CPlainAsciiTable& PlainAscii()
{
    static const CPlainAsciiTable table;
    return table;
}

}  // namespace

// ---- Outputs

void IXMLTextOutput::WriteAscii(std::string_view text)
{
    char16_t wide[512];
    while (!text.empty()) {
        const size_t count = std::min(text.size(), std::size(wide));
        std::copy_n(text.data(), count, wide);
        Write(std::u16string_view(wide, count));
        text.remove_prefix(count);
    }
}

void CXMLBufferOutput::Write(std::u16string_view text)
{
    if (text.empty())
        return;
    if (text.size() > (0xFFFFFFFFu - 2) / sizeof(char16_t))
        return;
    const UINT bytes = static_cast<UINT>(text.size() * sizeof(char16_t));
    if (!m_buffer.Reserve(bytes + sizeof(char16_t)))
        return;
    m_buffer.Append(text.data(), bytes);
    const char16_t terminator = 0;
    std::memcpy(m_buffer.GetData() + m_buffer.GetSize(), &terminator, sizeof terminator);
}

void CXMLBufferOutput::TakeBackLineEnd()
{
    const UINT size = m_buffer.GetSize();
    if (size < 4)
        return;
    char16_t last[2];
    std::memcpy(last, m_buffer.GetData() + size - 4, sizeof last);
    if (last[0] != u'\r' || last[1] != u'\n')
        return;
    m_buffer.SetSize(size - 4);
    const char16_t terminator = 0;
    std::memcpy(m_buffer.GetData() + m_buffer.GetSize(), &terminator, sizeof terminator);
}

void CXMLUtf8BufferOutput::Write(std::u16string_view text)
{
    // Runs of ASCII, most of any document, go straight into the buffer; the
    // other runs convert as Utf16ToUtf8 converts (an unpaired surrogate
    // becomes U+FFFD). A run boundary never splits a surrogate pair.
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && text[end] < 0x80)
            ++end;
        if (end > at) {
            if (end - at > 0xFFFFFFFFu)
                return;
            BYTE* bytes = m_buffer.GetWritePointer(static_cast<UINT>(end - at));
            if (bytes == nullptr)
                return;
            for (size_t i = at; i < end; ++i)
                *bytes++ = static_cast<BYTE>(text[i]);
            at = end;
        }
        while (end < text.size() && text[end] >= 0x80)
            ++end;
        if (end > at) {
            const std::string utf8 = winx::Utf16ToUtf8(text.substr(at, end - at));
            if (utf8.size() > 0xFFFFFFFFu || !m_buffer.Append(utf8.data(), static_cast<UINT>(utf8.size())))
                return;
            at = end;
        }
    }
}

void CXMLUtf8BufferOutput::WriteAscii(std::string_view text)
{
    if (text.size() <= 0xFFFFFFFFu)
        m_buffer.Append(text.data(), static_cast<UINT>(text.size()));
}

void CXMLUtf8BufferOutput::TakeBackLineEnd()
{
    const UINT size = m_buffer.GetSize();
    if (size >= 2 && std::memcmp(m_buffer.GetData() + size - 2, "\r\n", 2) == 0)
        m_buffer.SetSize(size - 2);
}

void CXMLStringOutput::TakeBackLineEnd()
{
    if (m_text.size() >= 2 && std::u16string_view(m_text).substr(m_text.size() - 2) == kLineEnd)
        m_text.resize(m_text.size() - 2);
}

void CXMLStreamOutput::Write(std::u16string_view text)
{
    ULONGLONG written = 0;
    if (!text.empty() && !m_stream.Write(text.data(), text.size() * sizeof(char16_t), written))
        m_succeeded = false;
}

void CXMLStreamOutput::TakeBackLineEnd()
{
    // A line end is two bytes in the stream's UTF-8.
    ULONGLONG position = 0;
    if (m_stream.GetPosition(position) && position >= 2 && !m_stream.Seek(-2, IXMLStream::kFromCurrent, position))
        m_succeeded = false;
}

// ---- CXMLWriter

void CXMLWriter::Indent(DWORD flags, int level)
{
    if (!(flags & kXMLWritePretty) || !(flags & kXMLWriteAfterLineEnd))
        return;
    static constexpr std::u16string_view kTabs = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    for (int left = level; left > 0; left -= static_cast<int>(kTabs.size()))
        m_output.Write(kTabs.substr(0, std::min<size_t>(static_cast<size_t>(left), kTabs.size())));
}

void CXMLWriter::CharRef(char32_t value)
{
    // "&#x%x;" by hand: a CR of every line of a long text comes here.
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    char16_t text[16] = {u'&', u'#', u'x'};
    size_t length = 3;
    int shift = 28;
    while (shift > 0 && ((value >> shift) & 0xF) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        text[length++] = kDigits[(value >> shift) & 0xF];
    text[length++] = u';';
    m_output.Write(std::u16string_view(text, length));
}

void CXMLWriter::Text(std::u16string_view text)
{
    size_t i = 0;
    if (m_pendingHigh != 0 && !text.empty()) {
        const char16_t high = m_pendingHigh;
        m_pendingHigh = 0;
        if (IsLowSurrogate(text.front())) {
            const char16_t pair[2] = {high, text.front()};
            m_output.Write(std::u16string_view(pair, 2));
            i = 1;
        } else {
            CharRef(high);
        }
    }

    size_t runStart = i;
    auto flushRun = [&](size_t end) {
        if (end > runStart)
            m_output.Write(text.substr(runStart, end - runStart));
    };
    const CPlainAsciiTable& plainAscii = PlainAscii();
    while (i < text.size()) {
        const char16_t ch = text[i];
        if (plainAscii.InText(ch)) {
            ++i;
            continue;
        }
        if (IsHighSurrogate(ch) && i + 1 == text.size()) {
            // The low half may begin the next piece.
            flushRun(i);
            m_pendingHigh = ch;
            return;
        }
        const size_t length = CharLengthAt(text, i);
        if (length == 2) {
            i += 2;
            continue;
        }
        const int entity = XMLEntityIndexOf(ch);
        const bool plain = length == 1 && entity == 0 && ch != u'\r' && !IsInvalidXMLChar(ch);
        if (plain) {
            ++i;
            continue;
        }
        flushRun(i);
        if (entity != 0)
            m_output.Write(kXMLEntities[entity - 1].escaped);
        else if (ch != 0)
            CharRef(ch);
        runStart = ++i;
    }
    flushRun(i);
}

void CXMLWriter::FlushText()
{
    if (m_pendingHigh != 0) {
        CharRef(m_pendingHigh);
        m_pendingHigh = 0;
    }
}

void CXMLWriter::AttributeValue(std::u16string_view value, char16_t /*quote*/)
{
    // Both quote characters are escaped, so the value is the same in either
    // quoting style.
    size_t runStart = 0;
    size_t i = 0;
    auto flushRun = [&](size_t end) {
        if (end > runStart)
            m_output.Write(value.substr(runStart, end - runStart));
    };
    const CPlainAsciiTable& plainAscii = PlainAscii();
    while (i < value.size()) {
        const char16_t ch = value[i];
        if (plainAscii.InValue(ch)) {
            ++i;
            continue;
        }
        const size_t length = CharLengthAt(value, i);
        if (length == 2) {
            i += 2;
            continue;
        }
        const int entity = XMLEntityIndexOf(ch);
        // The reader trims values and folds white-space runs to one SPACE; a
        // reference keeps what that would change.
        const bool foldedSpace = ch == u' ' && (i == 0 || i + 1 == value.size() || value[i - 1] == u' ');
        const bool plain = length == 1 && entity == 0 && !foldedSpace && ch != u'\t' && ch != u'\n' &&
                           ch != u'\r' && !IsInvalidXMLChar(ch);
        if (plain) {
            ++i;
            continue;
        }
        flushRun(i);
        if (entity != 0)
            m_output.Write(kXMLEntities[entity - 1].escaped);
        else if (ch != 0)
            CharRef(ch);
        runStart = ++i;
    }
    flushRun(i);
}

void CXMLWriter::CommentText(std::u16string_view text)
{
    std::u16string safe = ReplaceAll(Sanitised(text), u"--", u"..");
    // "-" right before the closing "-->" would make "--" again.
    if (!safe.empty() && safe.back() == u'-')
        safe.back() = u'.';
    m_output.Write(safe);
}

void CXMLWriter::PInstrData(std::u16string_view data)
{
    // The reader ends the data at the first "?", which must be followed by ">".
    std::u16string safe = ReplaceAll(Sanitised(data), u"?>", u"..");
    for (char16_t& ch : safe) {
        if (ch == u'?')
            ch = u'.';
    }
    m_output.Write(safe);
}

void CXMLWriter::CDataText(std::u16string_view text)
{
    m_output.Write(ReplaceAll(Sanitised(text), u"]]>", u"]]&gt;"));
}

void CXMLWriter::DocTypeText(std::u16string_view text)
{
    m_output.Write(Sanitised(text));
}

// ---- The node kinds

bool CXMLElement::Write(IXMLTextOutput& output, DWORD flags, int level) const
{
    CXMLWriter writer(output);
    const bool lineEnds = CXMLWriter::WritesLineEnds(flags);
    const char16_t quote[2] = {(flags & kXMLWriteSingleQuotes) ? u'\'' : u'"', 0};

    writer.Indent(flags, level);
    writer.Raw(u"<");
    writer.Raw(m_name.View());
    for (const auto& [name, value] : m_attributes) {
        // Values are written trimmed of XML white space (most have none to trim).
        std::u16string_view text = value.View();
        while (!text.empty() && IsXMLSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && IsXMLSpace(text.back()))
            text.remove_suffix(1);
        writer.Raw(u" ");
        writer.Raw(name.View());
        writer.Raw(u"=");
        writer.Raw(quote);
        writer.AttributeValue(text, quote[0]);
        writer.Raw(quote);
    }

    if (m_children.IsEmpty()) {
        writer.Raw(u"/>");
    } else {
        writer.Raw(u">");
        if (lineEnds)
            writer.LineEnd();
        bool endedWithLineEnd = lineEnds;
        for (const auto& child : m_children) {
            const DWORD childFlags = endedWithLineEnd ? flags | kXMLWriteAfterLineEnd : flags & ~kXMLWriteAfterLineEnd;
            endedWithLineEnd = child->Write(output, childFlags, level + 1);
        }
        if (endedWithLineEnd)
            writer.Indent(flags | kXMLWriteAfterLineEnd, level);
        writer.Raw(u"</");
        writer.Raw(m_name.View());
        writer.Raw(u">");
    }

    if (lineEnds)
        writer.LineEnd();
    return lineEnds;
}

bool CXMLContent::Write(IXMLTextOutput& output, DWORD flags, int /*level*/) const
{
    CXMLWriter writer(output);
    if (flags & kXMLWriteAfterLineEnd)
        writer.TakeBackLineEnd();
    writer.Text(m_text.View());
    if (m_provider) {
        m_provider->Reset();
        if (m_provider->IsRawAscii()) {
            writer.FlushText();
            WriteProvided<char>(*m_provider, &CXMLContentProviderDelegate::ReadAscii,
                                [&writer](std::string_view piece) { writer.RawAscii(piece); });
        } else {
            WriteProvided<char16_t>(*m_provider, &CXMLContentProviderDelegate::Read,
                                    [&writer](std::u16string_view piece) { writer.Text(piece); });
        }
    }
    writer.FlushText();
    return false;
}

bool CXMLCData::Write(IXMLTextOutput& output, DWORD flags, int /*level*/) const
{
    CXMLWriter writer(output);
    if (flags & kXMLWriteAfterLineEnd)
        writer.TakeBackLineEnd();
    if (flags & kXMLWriteNoCData)
        return false;
    writer.Raw(u"<![CDATA[");
    writer.CDataText(m_text.View());
    writer.Raw(u"]]>");
    return false;
}

bool CXMLComment::Write(IXMLTextOutput& output, DWORD flags, int level) const
{
    if (flags & kXMLWriteNoComments)
        return (flags & kXMLWriteAfterLineEnd) != 0;
    CXMLWriter writer(output);
    writer.Indent(flags, level);
    writer.Raw(u"<!--");
    writer.CommentText(m_text.View());
    writer.Raw(u"-->");
    if (!CXMLWriter::WritesLineEnds(flags))
        return false;
    writer.LineEnd();
    return true;
}

bool CXMLPInstr::Write(IXMLTextOutput& output, DWORD flags, int level) const
{
    if (flags & kXMLWriteNoPInstrs)
        return (flags & kXMLWriteAfterLineEnd) != 0;
    CXMLWriter writer(output);
    writer.Indent(flags, level);
    if (m_target.IsEmpty()) {
        // "<??>" is the only form of an instruction without a target that
        // reads back; it cannot carry data.
        writer.Raw(u"<?\?>");
    } else {
        writer.Raw(u"<?");
        writer.Raw(m_target.View());
        writer.Raw(u" ");
        writer.PInstrData(m_data.View());
        writer.Raw(u"?>");
    }
    if (!CXMLWriter::WritesLineEnds(flags))
        return false;
    writer.LineEnd();
    return true;
}

bool CXMLDocType::Write(IXMLTextOutput& output, DWORD flags, int level) const
{
    if (flags & kXMLWriteNoDocType)
        return (flags & kXMLWriteAfterLineEnd) != 0;
    CXMLWriter writer(output);
    writer.Indent(flags, level);
    writer.Raw(u"<!DOCTYPE ");
    writer.DocTypeText(m_text.View());
    writer.Raw(u">");
    if (!CXMLWriter::WritesLineEnds(flags))
        return false;
    writer.LineEnd();
    return true;
}

// ---- Escaping functions

namespace {

int EscapeEntitiesInto(std::u16string_view text, std::u16string& out)
{
    int count = 0;
    out.reserve(text.size());
    for (char16_t ch : text) {
        if (const int entity = XMLEntityIndexOf(ch)) {
            out += kXMLEntities[entity - 1].escaped;
            ++count;
        } else {
            out += ch;
        }
    }
    return count;
}

}  // namespace

int EscapeXMLEntities(CString& text)
{
    std::u16string escaped;
    const int count = EscapeEntitiesInto(text.View(), escaped);
    if (count != 0)
        text = CString(std::move(escaped));
    return count;
}

int EscapeXMLEntities(CBuffer& text)
{
    const std::u16string_view current(reinterpret_cast<const char16_t*>(text.GetData()),
                                      text.GetSize() / sizeof(char16_t));
    std::u16string escaped;
    const int count = EscapeEntitiesInto(current, escaped);
    if (count == 0)
        return 0;
    CBuffer replacement;
    CXMLBufferOutput output(replacement);
    output.Write(escaped);
    if (replacement.GetSize() != escaped.size() * sizeof(char16_t))
        return 0;  // no room: the text stays as it was
    text = std::move(replacement);
    return count;
}

int EscapeInvalidXMLChars(CString& text)
{
    std::u16string out;
    int count = 0;
    for (char16_t ch : text.View()) {
        if (IsInvalidXMLChar(ch)) {
            out += winx::FormatWideArgs(u"&#x%x;", static_cast<unsigned>(ch));
            ++count;
        } else {
            out += ch;
        }
    }
    if (count != 0)
        text = CString(std::move(out));
    return count;
}

void TrimXMLSpace(CString& text, bool leading, bool trailing)
{
    std::u16string_view view = text.View();
    size_t first = 0;
    size_t last = view.size();
    if (leading) {
        while (first < last && IsXMLSpace(view[first]))
            ++first;
    }
    if (trailing) {
        while (last > first && IsXMLSpace(view[last - 1]))
            --last;
    }
    if (first != 0 || last != view.size())
        text = CString(view.substr(first, last - first));
}
