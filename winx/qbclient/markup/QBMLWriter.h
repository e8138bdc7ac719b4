#pragma once
// CQBMLWriter: the output side of one or more QBML conversions. It turns
// UTF-16 pieces into UTF-8 and hands them to its stream, escapes text and
// attribute values, and carries the convertor's interest flags and the
// stream's error flag.

#include "qbclient/markup/QBMLConvertorCallback.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

class CQBMLWriter {
public:
    // Both may be null: no stream writes nothing; no convertor leaves the
    // tags of the qb- elements out.
    explicit CQBMLWriter(IQBMLConvertorStream* stream, IQBMLConvertorCallback* convertor = nullptr)
        : m_stream(stream), m_convertor(convertor)
    {
    }
    CQBMLWriter(const CQBMLWriter&) = delete;
    CQBMLWriter& operator=(const CQBMLWriter&) = delete;

    IQBMLConvertorStream* GetStream() const { return m_stream; }
    IQBMLConvertorCallback* GetConvertor() const { return m_convertor; }

    DWORD GetInterestFlags() const { return m_interest; }
    void SetInterestFlags(DWORD flags) { m_interest = flags; }
    void AddInterestFlags(DWORD flags) { m_interest |= flags; }
    void RemoveInterestFlags(DWORD flags) { m_interest &= ~flags; }

    // 1 once a stream could not store bytes; the conversion goes on.
    int GetError() const { return m_error; }
    void SetError(int error) { m_error = error; }

    // "</name>" with the end flag; otherwise "<name", each attribute in map
    // order as ` name="value"` (value through EscapeAttribute), then "/>"
    // with the empty flag, else ">".
    void WriteTag(std::u16string_view name, const CXMLAttributeMap& attributes, DWORD flags);
    // The text with '"', '&', '<' and '>' escaped; with kQBMLScriptSafe also
    // U+2028 and U+2029 as script escapes.
    void WriteText(std::u16string_view text, DWORD flags);
    // Formats (wide printf of String.h) and writes the result; an empty
    // result writes nothing.
    template <class... Args>
    void WriteFormat(const char16_t* format, const Args&... args)
    {
        const std::u16string text = winx::FormatWideArgs(format, args...);
        WriteWide(std::u16string_view(text));
    }
    // Writes the units as UTF-8; empty writes nothing.
    void WriteWide(std::u16string_view text);
    void WriteWide(const char16_t* text) { WriteWide(std::u16string_view(text ? text : u"")); }
    void WriteWide(const CString& text) { WriteWide(text.View()); }

private:
    void AppendUtf8(std::u16string_view text);
    void Flush();

    IQBMLConvertorStream* m_stream;
    IQBMLConvertorCallback* m_convertor;
    DWORD m_interest = 0;
    int m_error = 0;
    // Reused by every write, so that a long note does not allocate per event.
    std::string m_utf8;
};

// The value escaped for a double-quoted attribute: '"', '<' and '>' always;
// '&' unless a character or entity reference ("&name;", "&#digits;",
// "&#xhex;") begins there, so that a value that was escaped twice reaches the
// output escaped once. Linear in the value's length.
CString EscapeAttribute(std::u16string_view value);

// Appends one character as HTML text: '&', '<' and '>' as "&amp;", "&lt;"
// and "&gt;", any other as it is.
void AppendEscapedText(CString& out, char16_t ch);

// Whether "&name;", "&#digits;" or "&#xhex;" begins at `at` (an '&').
bool IsCharacterReferenceAt(std::u16string_view text, std::size_t at);
