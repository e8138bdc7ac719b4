#include "platform/String.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

bool Contains(const char16_t* chars, char16_t ch)
{
    for (; chars && *chars; ++chars)
        if (*chars == ch)
            return true;
    return false;
}

}  // namespace

namespace winx {

size_t WideLength(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

}  // namespace winx

CString::CString(const char16_t* text)
    : m_text(text ? text : u"")
{
}

CString::CString(const char16_t* text, int length)
    : m_text(text && length > 0 ? std::u16string(text, static_cast<size_t>(length)) : std::u16string())
{
}

CString::CString(char16_t ch, int repeat)
    : m_text(static_cast<size_t>(repeat < 0 ? 0 : repeat), ch)
{
}

CString::CString(const char* utf8)
    : m_text(utf8 ? winx::Utf8ToUtf16(utf8) : std::u16string())
{
}

CString::CString(std::string_view utf8)
    : m_text(winx::Utf8ToUtf16(utf8))
{
}

CString& CString::operator=(const char16_t* text)
{
    m_text = text ? text : u"";
    return *this;
}

CString& CString::operator=(char16_t ch)
{
    m_text.assign(1, ch);
    return *this;
}

char16_t* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength())
        m_text.resize(static_cast<size_t>(minLength));
    return m_text.data();
}

char16_t* CString::GetBufferSetLength(int length)
{
    m_text.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = static_cast<int>(winx::WideLength(m_text.c_str()));
    Truncate(newLength);
}

void CString::Truncate(int length)
{
    if (length >= 0 && length < GetLength())
        m_text.resize(static_cast<size_t>(length));
}

CString& CString::operator+=(const char16_t* text)
{
    if (text)
        m_text += text;
    return *this;
}

void CString::Append(const char16_t* text, int length)
{
    if (text && length > 0)
        m_text.append(text, static_cast<size_t>(length));
}

int CString::Insert(int index, const char16_t* text)
{
    index = std::clamp(index, 0, GetLength());
    if (text)
        m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Insert(int index, char16_t ch)
{
    index = std::clamp(index, 0, GetLength());
    m_text.insert(m_text.begin() + index, ch);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    if (count > 0 && index < GetLength())
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

void CString::FormatV(const char16_t* format, va_list args)
{
    m_text = winx::FormatWide(format, args);
}

void CString::AppendFormatV(const char16_t* format, va_list args)
{
    m_text += winx::FormatWide(format, args);
}

int CString::Find(char16_t ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    const size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char16_t* text, int start) const
{
    if (!text || start < 0 || start > GetLength())
        return -1;
    const size_t at = m_text.find(text, static_cast<size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char16_t ch) const
{
    const size_t at = m_text.rfind(ch);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char16_t* chars) const
{
    if (!chars)
        return -1;
    const size_t at = m_text.find_first_of(chars);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char16_t* chars) const
{
    size_t n = 0;
    while (n < m_text.size() && Contains(chars, m_text[n]))
        ++n;
    return CString(m_text.substr(0, n));
}

CString CString::SpanExcluding(const char16_t* chars) const
{
    size_t n = 0;
    while (n < m_text.size() && !Contains(chars, m_text[n]))
        ++n;
    return CString(m_text.substr(0, n));
}

CString CString::Tokenize(const char16_t* delimiters, int& start) const
{
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    size_t pos = static_cast<size_t>(start);
    while (pos < m_text.size() && Contains(delimiters, m_text[pos]))
        ++pos;
    if (pos >= m_text.size()) {
        start = -1;
        return CString();
    }
    size_t end = pos;
    while (end < m_text.size() && !Contains(delimiters, m_text[end]))
        ++end;
    start = static_cast<int>(end + 1);
    return CString(m_text.substr(pos, end - pos));
}

int CString::Replace(const char16_t* oldText, const char16_t* newText)
{
    const size_t oldLength = winx::WideLength(oldText);
    if (oldLength == 0)
        return 0;
    const std::u16string replacement = newText ? newText : u"";
    int count = 0;
    for (size_t pos = m_text.find(oldText); pos != std::u16string::npos;
         pos = m_text.find(oldText, pos + replacement.size())) {
        m_text.replace(pos, oldLength, replacement);
        ++count;
    }
    return count;
}

int CString::Replace(char16_t oldCh, char16_t newCh)
{
    if (oldCh == newCh)
        return 0;  // nothing changes, so nothing is counted
    int count = 0;
    for (char16_t& c : m_text)
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    return count;
}

int CString::Remove(char16_t ch)
{
    const size_t before = m_text.size();
    std::erase(m_text, ch);
    return static_cast<int>(before - m_text.size());
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_text.size() && winx::IsSpace(m_text[n]))
        ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_text.size();
    while (n > 0 && winx::IsSpace(m_text[n - 1]))
        --n;
    m_text.resize(n);
    return *this;
}
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }

CString& CString::TrimLeft(char16_t ch)
{
    const char16_t chars[2] = {ch, 0};
    return TrimLeft(chars);
}

CString& CString::TrimRight(char16_t ch)
{
    const char16_t chars[2] = {ch, 0};
    return TrimRight(chars);
}

CString& CString::Trim(const char16_t* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::TrimLeft(const char16_t* chars)
{
    size_t n = 0;
    while (n < m_text.size() && Contains(chars, m_text[n]))
        ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight(const char16_t* chars)
{
    size_t n = m_text.size();
    while (n > 0 && Contains(chars, m_text[n - 1]))
        --n;
    m_text.resize(n);
    return *this;
}

CString& CString::MakeUpper()
{
    m_text = winx::ToUpper(m_text);
    return *this;
}

CString& CString::MakeLower()
{
    m_text = winx::ToLower(m_text);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_text.begin(), m_text.end());
    // A reversed pair reads low-high; put it back in order.
    for (size_t i = 0; i + 1 < m_text.size(); ++i) {
        if (m_text[i] >= 0xDC00 && m_text[i] <= 0xDFFF && m_text[i + 1] >= 0xD800 && m_text[i + 1] <= 0xDBFF) {
            std::swap(m_text[i], m_text[i + 1]);
            ++i;
        }
    }
    return *this;
}

int CString::Compare(const char16_t* text) const
{
    const int r = m_text.compare(text ? text : u"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char16_t* text) const
{
    const int r = winx::FoldCase(m_text).compare(winx::FoldCase(text ? text : u""));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string CString::ToUtf8() const
{
    return winx::Utf16ToUtf8(m_text);
}
