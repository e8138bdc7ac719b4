#include "qbclient/core/json/JSONReader.h"

#include "qbclient/core/json/JSONStream.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <locale.h>

namespace {

constexpr const char16_t* kErrorNames[] = {
    u"NO_ERROR",
    u"CANT_OPEN_FILE",
    u"BAD_ESCAPE_SEQUENCE",
    u"UNTERMINATED_STRING",
    u"INVALID_HEX_NUMBER",
    u"INVALID_NUMBER",
    u"MISSING_PAIR_NAME",
    u"MISSING_PAIR_SEPARATOR",
    u"SYNTAX_ERROR",
};

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

int HexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// The "C" locale, made once: numbers in JSON always have a point, whatever
// the locale the user interface set for the process.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Unit classes for CJSONReader::TakeRun, as types so that the test is
// compiled into each run's loop.
struct IsWhiteSpace {
    bool operator()(char16_t ch) const { return ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' '; }
};

struct IsPlainStringChar {
    bool operator()(char16_t ch) const { return ch != u'"' && ch != u'\\' && ch != 0; }
};

struct IsDigitChar {
    bool operator()(char16_t ch) const { return ch >= u'0' && ch <= u'9'; }
};

// Numbers of up to 15 digits are converted without the C library: most
// numbers of the service's replies (counts, times, sizes, coordinates).
constexpr size_t kExactDigits = 15;
// Powers of ten that a double holds exactly (all up to 10^22).
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15};

// The value of a number token (a sign, digits, a point and an exponent, all
// ASCII). The nearest double; beyond its range an infinity or zero.
double NumberValue(const CString& token)
{
    const std::u16string_view text = token.View();
    const bool negative = !text.empty() && text.front() == u'-';
    const std::u16string_view digits = text.substr(negative ? 1 : 0);
    // Up to 15 digits with at most one point and no exponent: the digits
    // make an exact integer and the power of ten an exact divisor, so one
    // division gives the correctly rounded value, as strtod would.
    const size_t point = digits.find(u'.');
    const size_t digitCount = digits.size() - (point == std::u16string_view::npos ? 0 : 1);
    if (digitCount > 0 && digitCount <= kExactDigits &&
        std::all_of(digits.begin(), digits.end(), [](char16_t ch) { return (ch >= u'0' && ch <= u'9') || ch == u'.'; })) {
        long long integer = 0;
        for (char16_t ch : digits) {
            if (ch != u'.')
                integer = integer * 10 + (ch - u'0');
        }
        double value = static_cast<double>(integer);
        if (point != std::u16string_view::npos)
            value /= kExactPowersOfTen[digits.size() - point - 1];
        return negative ? -value : value;  // "-0" is negative zero
    }
    char small[64];
    std::string large;
    char* narrow = small;
    if (text.size() >= sizeof small) {
        large.resize(text.size());
        narrow = large.data();
    }
    for (size_t i = 0; i < text.size(); ++i)
        narrow[i] = static_cast<char>(text[i]);
    narrow[text.size()] = '\0';
    if (const locale_t locale = CLocale())
        return strtod_l(narrow, nullptr, locale);
    // Without a locale object (out of memory) the locale-free parser serves;
    // it leaves the value alone when the magnitude is out of range.
    double value = 0;
    std::from_chars(narrow, narrow + text.size(), value);
    return value;
}

// The level of the reader's stack of open members or elements when a
// container starts; whatever the container leaves above it, taken or not
// (after an error), goes when the container's parse returns.
template <class Stack>
class OpenStackMark {
public:
    explicit OpenStackMark(Stack& stack) : m_stack(stack), m_base(stack.size()) {}
    ~OpenStackMark() { m_stack.erase(First(), m_stack.end()); }
    OpenStackMark(const OpenStackMark&) = delete;
    OpenStackMark& operator=(const OpenStackMark&) = delete;

    typename Stack::iterator First() const { return m_stack.begin() + static_cast<std::ptrdiff_t>(m_base); }

private:
    Stack& m_stack;
    size_t m_base;
};

template <class T>
std::unique_ptr<T> OnlyOfKind(std::unique_ptr<CJSONValue> value, bool (CJSONValue::*isKind)() const)
{
    if (!value || !((*value).*isKind)())
        return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(value.release()));
}

}  // namespace

CString JSONErrorName(int code)
{
    if (code >= 0 && code < static_cast<int>(std::size(kErrorNames)))
        return CString(kErrorNames[code]);
    CString text;
    text.Format(u"%d", code);
    return text;
}

// ---- Entry points -----------------------------------------------------------

std::unique_ptr<CJSONValue> CJSONReader::ParseString(const CString& text)
{
    CJSONStringStream stream(text, 0);
    return Parse(stream);
}

std::unique_ptr<CJSONValue> CJSONReader::ParseStdString(const std::string& utf8)
{
    CJSONStdStringStream stream(utf8, 0);
    return Parse(stream);
}

std::unique_ptr<CJSONValue> CJSONReader::ParseBuffer(CBuffer& buffer)
{
    CJSONBufferStream stream(buffer, 0);
    return Parse(stream);
}

std::unique_ptr<CJSONValue> CJSONReader::ParseFile(const CString& path)
{
    CJSONFileStream stream(0);
    if (!stream.Open(path)) {
        Reset(nullptr);
        m_error = JSON_CANT_OPEN_FILE;
        return nullptr;
    }
    return Parse(stream);
}

std::unique_ptr<CJSONObject> CJSONReader::ParseObject(const CString& text)
{
    return OnlyOfKind<CJSONObject>(ParseString(text), &CJSONValue::IsObject);
}

std::unique_ptr<CJSONArray> CJSONReader::ParseArray(const CString& text)
{
    return OnlyOfKind<CJSONArray>(ParseString(text), &CJSONValue::IsArray);
}

std::unique_ptr<CJSONObject> CJSONReader::ParseObjectUtf8(const std::string& utf8)
{
    return OnlyOfKind<CJSONObject>(ParseStdString(utf8), &CJSONValue::IsObject);
}

std::unique_ptr<CJSONArray> CJSONReader::ParseArrayUtf8(const std::string& utf8)
{
    return OnlyOfKind<CJSONArray>(ParseStdString(utf8), &CJSONValue::IsArray);
}

std::unique_ptr<CJSONObject> CJSONReader::ParseObjectBuffer(CBuffer& buffer)
{
    return OnlyOfKind<CJSONObject>(ParseBuffer(buffer), &CJSONValue::IsObject);
}

std::unique_ptr<CJSONObject> CJSONReader::ParseObjectFile(const CString& path)
{
    return OnlyOfKind<CJSONObject>(ParseFile(path), &CJSONValue::IsObject);
}

void CJSONReader::Reset(IJSONStream* stream)
{
    m_stream = stream;
    m_token = Token::None;
    m_tokenText.Empty();
    m_error = JSON_NO_ERROR;
    m_errorPosition = 0;
    m_depth = 0;
    m_blockCount = 0;
    m_blockPosition = 0;
    m_pushedBack.clear();
    m_openMembers.clear();
    m_openElements.clear();
    m_consumed = 0;
    m_lastOffset = 0;
    m_tokenStart = 0;
}

std::unique_ptr<CJSONValue> CJSONReader::Parse(IJSONStream& stream)
{
    Reset(&stream);
    std::unique_ptr<CJSONValue> value = ParseValue(false);
    m_stream = nullptr;
    return value;
}

// ---- Characters -------------------------------------------------------------

char16_t CJSONReader::GetChar()
{
    char16_t ch = 0;
    if (!m_pushedBack.empty()) {
        ch = m_pushedBack.back();
        m_pushedBack.pop_back();
    } else if (m_blockPosition < m_blockCount) {
        ch = m_block[m_blockPosition++];
    } else {
        UINT count = 0;
        if (m_stream->Read(m_block, kReadBlock, count) && count > 0) {
            m_blockCount = count;
            m_blockPosition = 1;
            ch = m_block[0];
        } else {
            m_blockCount = 0;
            m_blockPosition = 0;
        }
    }
    m_lastOffset = m_consumed;
    if (ch != 0)
        ++m_consumed;
    return ch;
}

template <class Keep>
void CJSONReader::TakeRun(Keep keep, bool append)
{
    if (!m_pushedBack.empty())
        return;
    const char16_t* start = m_block + m_blockPosition;
    const char16_t* end = m_block + m_blockCount;
    const char16_t* run = start;
    while (run != end && keep(*run))
        ++run;
    if (run == start)
        return;
    const auto count = static_cast<int>(run - start);
    if (append)
        m_tokenText.Append(start, count);
    m_blockPosition += static_cast<UINT>(count);
    m_consumed += count;
    m_lastOffset = m_consumed - 1;
}

void CJSONReader::PushBack(char16_t ch)
{
    m_pushedBack.push_back(ch);
    if (ch != 0)
        --m_consumed;
    m_lastOffset = m_consumed > 0 ? m_consumed - 1 : 0;
}

void CJSONReader::SetError(int code, int position)
{
    if (m_error != JSON_NO_ERROR)
        return;
    m_error = code;
    m_errorPosition = position;
}

void CJSONReader::SetError(int code)
{
    SetError(code, m_lastOffset);
}

void CJSONReader::SetTokenError(int code)
{
    SetError(code, m_tokenStart);
}

// ---- Tokens -----------------------------------------------------------------

bool CJSONReader::NextToken()
{
    m_tokenText.Empty();
    m_token = Token::None;
    char16_t ch = GetChar();
    while (IsWhiteSpace()(ch)) {
        TakeRun(IsWhiteSpace(), false);
        ch = GetChar();
    }
    m_tokenStart = m_lastOffset;
    switch (ch) {
    case 0:
        m_token = Token::End;
        return false;
    case u'{': m_token = Token::ObjectBegin; break;
    case u'}': m_token = Token::ObjectEnd; break;
    case u'[': m_token = Token::ArrayBegin; break;
    case u']': m_token = Token::ArrayEnd; break;
    case u':': m_token = Token::Colon; break;
    case u',': m_token = Token::Comma; break;
    case u'"':
        if (ReadString())
            m_token = Token::String;
        break;
    case u't': ReadWord(u"rue", Token::True); break;
    case u'f': ReadWord(u"alse", Token::False); break;
    case u'n': ReadWord(u"ull", Token::Null); break;
    default:
        if (ch == u'-' || IsDigit(ch))
            ReadNumber(ch);
        break;
    }
    if (m_token == Token::None) {
        SetError(JSON_SYNTAX_ERROR);
        return false;
    }
    return true;
}

bool CJSONReader::ReadWord(const char16_t* rest, Token token)
{
    for (; *rest; ++rest) {
        if (GetChar() != *rest)
            return false;
    }
    m_token = token;
    return true;
}

bool CJSONReader::ReadString()
{
    for (;;) {
        TakeRun(IsPlainStringChar(), true);
        const char16_t ch = GetChar();
        switch (ch) {
        case 0:
            SetError(JSON_UNTERMINATED_STRING);
            return false;
        case u'"':
            return true;
        case u'\\':
            break;
        default:
            m_tokenText.AppendChar(ch);
            continue;
        }
        const char16_t escape = GetChar();
        switch (escape) {
        case u'"':
        case u'/':
        case u'\\': m_tokenText.AppendChar(escape); break;
        case u'b': m_tokenText.AppendChar(0x08); break;
        case u'f': m_tokenText.AppendChar(0x0C); break;
        case u'n': m_tokenText.AppendChar(0x0A); break;
        case u'r': m_tokenText.AppendChar(0x0D); break;
        case u't': m_tokenText.AppendChar(0x09); break;
        case u'u': {
            unsigned unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = HexValue(GetChar());
                if (digit < 0) {
                    SetError(JSON_INVALID_HEX_NUMBER);
                    return false;
                }
                unit = unit * 16 + static_cast<unsigned>(digit);
            }
            // One code unit as it is: a surrogate pair arrives as two escapes.
            m_tokenText.AppendChar(static_cast<char16_t>(unit));
            break;
        }
        default:
            SetError(JSON_BAD_ESCAPE_SEQUENCE);
            return false;
        }
    }
}

bool CJSONReader::ReadDigits(char16_t& ch)
{
    bool any = false;
    while (IsDigit(ch)) {
        m_tokenText.AppendChar(ch);
        TakeRun(IsDigitChar(), true);
        ch = GetChar();
        any = true;
    }
    return any;
}

bool CJSONReader::ReadNumber(char16_t first)
{
    char16_t ch = first;
    if (ch == u'-') {
        m_tokenText.AppendChar(ch);
        ch = GetChar();
    }
    bool valid = ReadDigits(ch);
    if (valid && ch == u'.') {
        m_tokenText.AppendChar(ch);
        ch = GetChar();
        valid = ReadDigits(ch);
    }
    if (valid && (ch == u'e' || ch == u'E')) {
        m_tokenText.AppendChar(ch);
        ch = GetChar();
        if (ch == u'+' || ch == u'-') {
            m_tokenText.AppendChar(ch);
            ch = GetChar();
        }
        valid = ReadDigits(ch);
    }
    if (!valid) {
        SetError(JSON_INVALID_NUMBER);
        return false;
    }
    // The character after the number belongs to the next token.
    PushBack(ch);
    m_token = Token::Number;
    return true;
}

// ---- Values -----------------------------------------------------------------

std::unique_ptr<CJSONValue> CJSONReader::ParseValue(bool haveToken)
{
    if (!haveToken)
        NextToken();
    switch (m_token) {
    case Token::None:
    case Token::End:
        SetTokenError(JSON_SYNTAX_ERROR);
        return nullptr;
    case Token::String:
        // A copy sized once; the token's buffer keeps its room for the next.
        return std::make_unique<CJSONString>(CString(m_tokenText.View()));
    case Token::Number:
        return std::make_unique<CJSONNumber>(NumberValue(m_tokenText));
    case Token::True:
        return std::make_unique<CJSONBoolean>(true);
    case Token::False:
        return std::make_unique<CJSONBoolean>(false);
    case Token::Null:
        return std::make_unique<CJSONNull>();
    case Token::ObjectBegin:
    case Token::ArrayBegin: {
        if (m_depth >= kMaxDepth) {
            SetTokenError(JSON_SYNTAX_ERROR);
            return nullptr;
        }
        ++m_depth;
        std::unique_ptr<CJSONValue> container =
            m_token == Token::ObjectBegin ? ParseObjectMembers() : ParseArrayElements();
        --m_depth;
        return container;
    }
    case Token::ObjectEnd:
    case Token::ArrayEnd:
    case Token::Colon:
    case Token::Comma:
        break;
    }
    return nullptr;
}

std::unique_ptr<CJSONValue> CJSONReader::ParseObjectMembers()
{
    auto object = std::make_unique<CJSONObject>();
    const OpenStackMark<CJSONObject::Members> mark(m_openMembers);
    NextToken();
    if (m_token == Token::ObjectEnd)
        return object;
    for (;;) {
        if (m_token != Token::String) {
            SetTokenError(JSON_MISSING_PAIR_NAME);
            return nullptr;
        }
        CString key(m_tokenText.View());
        NextToken();
        if (m_token != Token::Colon) {
            SetTokenError(JSON_MISSING_PAIR_SEPARATOR);
            return nullptr;
        }
        std::unique_ptr<CJSONValue> value = ParseValue(false);
        if (!value)
            return nullptr;
        m_openMembers.emplace_back(std::move(key), std::move(value));
        NextToken();
        if (m_token == Token::Comma) {
            NextToken();
        } else if (m_token != Token::ObjectEnd) {
            SetTokenError(JSON_SYNTAX_ERROR);
            return nullptr;
        }
        if (m_token == Token::ObjectEnd) {
            object->TakeParsedMembers(mark.First(), m_openMembers.end());
            return object;
        }
    }
}

std::unique_ptr<CJSONValue> CJSONReader::ParseArrayElements()
{
    auto array = std::make_unique<CJSONArray>();
    const OpenStackMark<CJSONArray::Elements> mark(m_openElements);
    NextToken();
    if (m_token == Token::ArrayEnd)
        return array;
    for (;;) {
        std::unique_ptr<CJSONValue> value = ParseValue(true);
        if (!value)
            return nullptr;
        m_openElements.push_back(std::move(value));
        NextToken();
        if (m_token == Token::Comma) {
            NextToken();
        } else if (m_token != Token::ArrayEnd) {
            SetTokenError(JSON_SYNTAX_ERROR);
            return nullptr;
        }
        if (m_token == Token::ArrayEnd) {
            array->TakeParsedElements(mark.First(), m_openElements.end());
            return array;
        }
    }
}
