#pragma once
// CString: the UTF-16 text type of every interface, store and option.
//
// It holds char16_t code units; literals are u"...". Format strings follow
// the Windows wide-printf conventions: in a wide format %s and %ls take a
// UTF-16 string (const char16_t*), %S and %hs a narrow UTF-8 string
// (const char*), %c a UTF-16 unit, %C and %hc a narrow char; %d, %u, %x
// and %ld take 32-bit values, %I64d, %lld and %llu 64-bit ones, %Id and %Iu
// pointer-sized ones. A CString itself is passed to a format as GetString().

#include "platform/Types.h"

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char16_t* text);                 // null gives the empty string
    CString(const char16_t* text, int length);
    CString(std::u16string_view text) : m_text(text) {}
    CString(std::u16string text) : m_text(std::move(text)) {}
    CString(char16_t ch, int repeat = 1);
    // From UTF-8 (the ANSI code page here); invalid bytes become U+FFFD.
    explicit CString(const char* utf8);
    explicit CString(std::string_view utf8);

    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char16_t* text);
    CString& operator=(char16_t ch);

    // Size and access
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char16_t* GetString() const { return m_text.c_str(); }
    operator const char16_t*() const { return m_text.c_str(); }
    char16_t GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    void SetAt(int index, char16_t ch) { m_text.at(static_cast<size_t>(index)) = ch; }
    char16_t operator[](int index) const { return GetAt(index); }
    const std::u16string& Str() const { return m_text; }
    std::u16string_view View() const { return m_text; }

    // Direct buffer access: GetBuffer gives room for at least minLength units
    // plus a terminator; ReleaseBuffer(-1) takes the length up to the first NUL.
    char16_t* GetBuffer(int minLength = 0);
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Preallocate(int length) { m_text.reserve(static_cast<size_t>(length < 0 ? 0 : length)); }
    void Truncate(int length);

    // Building
    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const char16_t* text);
    CString& operator+=(char16_t ch) { m_text += ch; return *this; }
    void Append(const char16_t* text, int length);
    void Append(const CString& other) { m_text += other.m_text; }
    void AppendChar(char16_t ch) { m_text += ch; }
    int Insert(int index, const char16_t* text);
    int Insert(int index, char16_t ch);
    int Delete(int index, int count = 1);

    // Formatting (see the conventions above); FormatV/AppendFormatV take a va_list.
    void Format(const char16_t* format, ...);
    void AppendFormat(const char16_t* format, ...);
    void FormatV(const char16_t* format, va_list args);
    void AppendFormatV(const char16_t* format, va_list args);

    // Searching; results are indexes or -1.
    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* text, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* chars) const;

    // Pieces
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const char16_t* chars) const;
    CString SpanExcluding(const char16_t* chars) const;
    CString Tokenize(const char16_t* delimiters, int& start) const;

    // Editing in place; Replace and Remove return the count of changes.
    int Replace(const char16_t* oldText, const char16_t* newText);
    int Replace(char16_t oldCh, char16_t newCh);
    int Remove(char16_t ch);
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char16_t ch);
    CString& TrimLeft(char16_t ch);
    CString& TrimRight(char16_t ch);
    CString& Trim(const char16_t* chars);
    CString& TrimLeft(const char16_t* chars);
    CString& TrimRight(const char16_t* chars);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Comparing: Compare is ordinal by code unit; CompareNoCase folds case
    // (simple Unicode case folding) first.
    int Compare(const char16_t* text) const;
    int CompareNoCase(const char16_t* text) const;

    // UTF-8 form of the text; lone surrogates become U+FFFD.
    std::string ToUtf8() const;

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.Compare(b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char16_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const char16_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, char16_t b) { CString r(a); r += b; return r; }

private:
    std::u16string m_text;
};

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.Str()); }
};

namespace winx {

// Length of a NUL-terminated UTF-16 string (0 for null).
size_t WideLength(const char16_t* text);

// Wide printf with the conventions above, in the legacy mode of the C
// runtime: writes at most `room` units into `dest`. When the result and its
// terminator fit, returns the count of units written (without the
// terminator); when the result needs exactly `room` units it is written
// without terminator and `room` is returned; when it needs more, returns -1.
// Numbers are always formatted in the C locale.
int FormatWideInto(char16_t* dest, size_t room, const char16_t* format, va_list args);

// The whole formatted text.
std::u16string FormatWide(const char16_t* format, va_list args);
std::u16string FormatWideArgs(const char16_t* format, ...);

// Narrow printf (UTF-8) with the same conventions, seen from a narrow
// format: %s and %hs are narrow, %S and %ls wide.
std::string FormatNarrow(const char* format, va_list args);
std::string FormatNarrowArgs(const char* format, ...);

}  // namespace winx
