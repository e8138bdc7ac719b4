#pragma once
// CString: the UTF-16 text type of every interface, store and option.
//
// It holds char16_t code units; literals are u"...". Format strings follow
// the Windows wide-printf conventions (see "Formatting" below). A CString
// itself may be given to Format/FormatWideArgs as it is (it is passed as its
// GetString()); to FormatV and the va_list forms pass GetString().

#include "platform/Types.h"

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

namespace winx::detail {

std::u16string FormatWideVariadic(const char16_t* format, ...);
std::string FormatNarrowVariadic(const char* format, ...);

// What a variadic format function receives for one argument: numbers,
// enumerations and pointers as they are, a CString as its text pointer.
// Anything else (a std::string, a struct) would reach the engine as garbage,
// so it does not compile.
template <class T>
auto FormatArgument(const T& value)
{
    using Decayed = std::decay_t<const T&>;
    if constexpr (std::is_same_v<Decayed, CString>) {
        return value.GetString();
    } else {
        static_assert(std::is_scalar_v<Decayed>,
                      "format arguments are numbers and pointers; pass text as a pointer (c_str(), GetString())");
        return static_cast<Decayed>(value);
    }
}

}  // namespace winx::detail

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
    void SetString(const char16_t* text) { *this = text; }
    void SetString(const char16_t* text, int length) { *this = CString(text, length); }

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

    // Formatting (see winx::FormatWideInto); FormatV/AppendFormatV take a va_list.
    template <class... Args>
    void Format(const char16_t* format, const Args&... args)
    {
        m_text = winx::detail::FormatWideVariadic(format, winx::detail::FormatArgument(args)...);
    }
    template <class... Args>
    void AppendFormat(const char16_t* format, const Args&... args)
    {
        m_text += winx::detail::FormatWideVariadic(format, winx::detail::FormatArgument(args)...);
    }
    void FormatV(const char16_t* format, va_list args);
    void AppendFormatV(const char16_t* format, va_list args);

    // Searching; results are indexes or -1 (also for a start outside the
    // text; an empty text to find is found at `start`).
    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* text, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* chars) const;

    // Pieces. Counts and positions are clamped to the text, as ATL does:
    // Left(-1) and Mid(99) are empty, Right(99) is the whole text.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const char16_t* chars) const;
    CString SpanExcluding(const char16_t* chars) const;
    // The next token from `start` after skipping delimiters; `start` moves
    // past the delimiter that ends it. When no token is left the result is
    // empty and `start` becomes -1. Without delimiters the rest of the text
    // is one token.
    CString Tokenize(const char16_t* delimiters, int& start) const;

    // Editing in place; Replace and Remove return the count of changes
    // (non-overlapping, left to right; 0 for an empty old text or when a
    // character would be replaced by itself). Trim() removes white space as
    // winx::IsSpace defines it; the other forms the given characters.
    // MakeUpper/MakeLower use the simple case mappings of winx::ToUpper and
    // winx::ToLower; MakeReverse keeps surrogate pairs in order.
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
    // first (winx::FoldCase: simple case folding). Results are -1, 0 or 1.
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

// Formatting
//
// Wide printf in the Windows conventions, on char16_t. Directives are
// %[flags][width][.precision][size]conversion with the flags "-+ #0", and a
// width or precision of "*" taken from the arguments (a negative width means
// "-", a negative precision none).
//
//   %s %ls %ws   const char16_t* (UTF-16); null prints "(null)"
//   %S %hs       const char* (UTF-8), converted
//   %c %lc %wc   a UTF-16 unit, promoted to int
//   %C %hc       a narrow char, promoted to int (a byte above 0x7F prints U+FFFD)
//   %d %i        int32 (also with l: LONG is 32-bit); %hd int16; %hhd int8
//   %u %x %X %o  uint32 (also with l: DWORD); h 16-bit; hh 8-bit
//   %I64d %lld   64-bit (I64 and ll with every integer conversion)
//   %Id %zu      pointer-sized (I, z, t and j); %I32d 32-bit
//   %f %F %e %E %g %G %a %A   double (L is accepted and still takes a
//                double: the formats come from a platform where long double
//                is double); always formatted in the C locale
//   %p           a pointer: 16 upper-case hex digits, zero-padded, no "0x"
//   %%           a percent sign
//
// A string precision is the most units read from the argument (it need not
// be terminated then); it never cuts a character in two: a surrogate pair or
// a UTF-8 sequence that does not fit whole is left out. "0" pads strings and
// characters with zeros too, as the Windows runtime does.
// %n is refused: it prints nothing and takes no argument, so that a format
// from outside cannot write memory. An unknown conversion, and one whose
// width or precision (other than a string's precision) exceeds 1,048,576,
// is copied as it stands.

namespace winx {

// Length of a NUL-terminated UTF-16 string (0 for null).
size_t WideLength(const char16_t* text);

// Formats into `dest` with the legacy _vsnwprintf contract, which the byte
// buffer's AppendFormatV relies on: writes at most `room` units. When the
// result and its terminator fit, returns the count of units written (without
// the terminator); when the result needs exactly `room` units it is written
// without terminator and `room` is returned; when it needs more, the first
// `room` units are written, unterminated, and -1 is returned. A null format
// (or a null dest with room) gives -1 and writes nothing.
int FormatWideInto(char16_t* dest, size_t room, const char16_t* format, va_list args);

// The whole formatted text; a null format gives the empty text.
std::u16string FormatWide(const char16_t* format, va_list args);

template <class... Args>
std::u16string FormatWideArgs(const char16_t* format, const Args&... args)
{
    return detail::FormatWideVariadic(format, detail::FormatArgument(args)...);
}

// Narrow printf (UTF-8) with the same conventions, seen from a narrow
// format: %s and %hs are narrow, %S, %ls and %ws wide (converted to UTF-8);
// %c and %hc a byte, %C, %lc and %wc a UTF-16 unit.
std::string FormatNarrow(const char* format, va_list args);

template <class... Args>
std::string FormatNarrowArgs(const char* format, const Args&... args)
{
    return detail::FormatNarrowVariadic(format, detail::FormatArgument(args)...);
}

}  // namespace winx
