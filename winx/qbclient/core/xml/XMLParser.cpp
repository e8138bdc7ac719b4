#include "qbclient/core/xml/XMLParser.h"

#include "qbclient/core/encoding/Utf8.h"
#include "qbclient/core/xml/XMLCharClass.h"
#include "qbclient/core/xml/XMLParserCallback.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace {

enum class Match : unsigned char {
    Any,        // every unit
    Char,       // one unit
    Class,      // a class test of the unit
    DocTypeBody // the bracket count of the document type declaration stays open
};

// Token operations, applied in this order.
enum TokenOp : unsigned char {
    kReset = 0x1,      // empty the token and stop collecting
    kStart = 0x2,      // empty the token and start collecting
    kDropLast = 0x4,   // drop the token's last unit
    kStop = 0x8,       // stop collecting
};

// Name-stack operations, applied push first.
enum StackOp : unsigned char {
    kPush = 0x1,       // keep the token (the element name) while attributes are read
    kPop = 0x2,        // the kept name back into the token
};

enum Action : unsigned char {
    kNoAction = 0,
    kStartElement = 1,
    kStartElementAndTagEnd = 2,
    kStartTagEnd = 3,
    kEndElement = 4,
    kAttributeName = 5,
    kAttributeValue = 6,
    kText = 7,
    kEntityReference = 8,
    kCharacterReference = 9,
    kComment = 10,
    kPITarget = 11,
    kPIData = 12,
    kCDataEnd = 13,
    kDocType = 14,
};

constexpr int kErrorState = -1;

bool IsSpace(char16_t ch) { return IsXMLSpace(ch); }
bool IsDigit(char16_t ch) { return IsXMLDecimalDigit(ch); }
bool IsHexDigit(char16_t ch) { return IsXMLHexDigit(ch); }
bool IsText(char16_t ch) { return IsXMLTextChar(ch); }
bool IsNameStart(char16_t ch) { return IsXMLNameStartChar(ch); }
bool IsName(char16_t ch) { return IsXMLNameChar(ch); }

// The largest code point a character reference may name (U+10FFFF is refused).
constexpr unsigned kMaxCharRef = 0x10FFFE;

// Reads the digits of a character reference ("65" or "x41"); 0 when they are
// empty, not all digits of their base, or beyond kMaxCharRef.
unsigned ParseCharRefValue(std::u16string_view digits)
{
    unsigned base = 10;
    if (!digits.empty() && digits.front() == u'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return 0;
    unsigned value = 0;
    for (char16_t ch : digits) {
        unsigned digit;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (base == 16 && ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (base == 16 && ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        else
            return 0;
        value = value * base + digit;
        if (value > kMaxCharRef)
            return 0;
    }
    return value;
}

void AppendCodePoint(std::u16string& out, unsigned value)
{
    if (value < 0x10000) {
        out += static_cast<char16_t>(value);
    } else {
        value -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (value >> 10));
        out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    }
}

// Widens ASCII bytes to UTF-16 units, four at a time where the units' byte
// order allows it: each byte moves to the low half of its own 16-bit lane.
void WidenAscii(const unsigned char* bytes, size_t count, char16_t* units)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= count; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, bytes + i, sizeof four);
            std::uint64_t lanes = four;
            lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFFull;
            lanes = (lanes | (lanes << 8)) & 0x00FF00FF00FF00FFull;
            std::memcpy(units + i, &lanes, sizeof lanes);
        }
    }
    for (; i < count; ++i)
        units[i] = bytes[i];
}

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// The states whose collected text is checked for paired surrogates.
bool ChecksSurrogates(int state)
{
    switch (state) {
    case 1: case 13: case 15: case 26: case 30: case 39:
        return true;
    default:
        return false;
    }
}

}  // namespace

struct CXMLParser::Transition {
    Match match = Match::Any;
    char16_t ch = 0;
    bool (*test)(char16_t) = nullptr;
    int next = kErrorState;
    Action action = kNoAction;
    unsigned char tokenOps = 0;
    unsigned char stackOps = 0;
};

namespace {

using Transition = CXMLParser::Transition;

constexpr Transition On(char16_t ch, int next, Action action = kNoAction,
                        unsigned char tokenOps = 0, unsigned char stackOps = 0)
{
    return {Match::Char, ch, nullptr, next, action, tokenOps, stackOps};
}

constexpr Transition If(bool (*test)(char16_t), int next, Action action = kNoAction,
                        unsigned char tokenOps = 0, unsigned char stackOps = 0)
{
    return {Match::Class, 0, test, next, action, tokenOps, stackOps};
}

constexpr Transition InDocType(int next, unsigned char tokenOps = 0)
{
    return {Match::DocTypeBody, 0, nullptr, next, kNoAction, tokenOps, 0};
}

// Every row ends with the any-unit transition to the error state.
constexpr Transition kRefuse{};

using Row = std::array<Transition, 6>;

constexpr Row Make(std::initializer_list<Transition> transitions)
{
    Row row{};
    size_t i = 0;
    for (const Transition& t : transitions)
        row[i++] = t;
    row[i] = kRefuse;
    return row;
}

// The automaton. Each row lists its transitions in the order they are tried.
const std::array<Row, 50> kStates = {{
    /* 0 content */ Make({On(u'<', 2), On(u'&', 16), If(IsText, 1, kNoAction, kStart)}),
    /* 1 character data */ Make({On(u'<', 2, kText), On(u'&', 16, kText), If(IsText, 1)}),
    /* 2 after "<" */ Make({If(IsNameStart, 3, kNoAction, kStart), On(u'!', 21, kNoAction, kReset),
                            On(u'?', 23, kNoAction, kReset), On(u'/', 6, kNoAction, kStart)}),
    /* 3 element name */ Make({If(IsName, 3), If(IsSpace, 4, kStartElement, kStop),
                               On(u'/', 5, kStartElementAndTagEnd, kStop),
                               On(u'>', 0, kStartElementAndTagEnd)}),
    /* 4 inside a start tag */ Make({If(IsSpace, 4), If(IsNameStart, 9, kNoAction, kStart, kPush),
                                     On(u'/', 5, kStartTagEnd, kStop), On(u'>', 0, kStartTagEnd)}),
    /* 5 after the "/" of "/>" */ Make({On(u'>', 0, kEndElement)}),
    /* 6 after "</" */ Make({If(IsNameStart, 7, kNoAction, kStart)}),
    /* 7 end-tag name */ Make({If(IsName, 7), If(IsSpace, 8, kEndElement), On(u'>', 0, kEndElement)}),
    /* 8 after the end-tag name */ Make({If(IsSpace, 8), On(u'>', 0)}),
    /* 9 attribute name */ Make({If(IsName, 9), If(IsSpace, 10, kAttributeName),
                                 On(u'=', 11, kAttributeName)}),
    /* 10 before "=" */ Make({If(IsSpace, 10), On(u'=', 11)}),
    /* 11 after "=" */ Make({If(IsSpace, 11), On(u'\'', 12, kNoAction, kReset),
                             On(u'"', 14, kNoAction, kReset)}),
    /* 12 empty single-quoted value */ Make({On(u'\'', 4, kAttributeValue, kStop, kPop),
                                             On(u'<', kErrorState), If(IsText, 13, kNoAction, kStart)}),
    /* 13 single-quoted value */ Make({On(u'\'', 4, kAttributeValue, kStop, kPop),
                                       On(u'<', kErrorState), If(IsText, 13)}),
    /* 14 empty double-quoted value */ Make({On(u'"', 4, kAttributeValue, kStop, kPop),
                                             On(u'<', kErrorState), If(IsText, 15, kNoAction, kStart)}),
    /* 15 double-quoted value */ Make({On(u'"', 4, kAttributeValue, kStop, kPop),
                                       On(u'<', kErrorState), If(IsText, 15)}),
    /* 16 after "&" */ Make({If(IsNameStart, 17, kNoAction, kStart), On(u'#', 18)}),
    /* 17 entity name */ Make({If(IsName, 17), On(u';', 0, kEntityReference, kStop)}),
    /* 18 after "&#" */ Make({If(IsDigit, 19, kNoAction, kStart), On(u'x', 20, kNoAction, kStart)}),
    /* 19 decimal reference */ Make({If(IsDigit, 19), On(u';', 0, kCharacterReference, kStop)}),
    /* 20 hexadecimal reference */ Make({If(IsHexDigit, 20), On(u';', 0, kCharacterReference, kStop)}),
    /* 21 after "<!" */ Make({On(u'-', 28), On(u'[', 22), On(u'D', 42)}),
    /* 22 after "<![" */ Make({On(u'C', 33)}),
    /* 23 after "<?" */ Make({On(u'?', 27, kPITarget), If(IsNameStart, 24, kNoAction, kStart)}),
    /* 24 target */ Make({If(IsName, 24), If(IsSpace, 25, kPITarget, kStop),
                          On(u'?', 27, kPITarget, kReset)}),
    /* 25 after the target */ Make({If(IsSpace, 25), On(u'?', 27, kNoAction, kReset),
                                    If(IsText, 26, kNoAction, kStart)}),
    /* 26 instruction data */ Make({On(u'?', 27, kNoAction, kStop), If(IsText, 26)}),
    /* 27 after "?" */ Make({On(u'>', 0, kPIData)}),
    /* 28 after "<!-" */ Make({On(u'-', 29)}),
    /* 29 comment start */ Make({On(u'-', 31), If(IsText, 30, kNoAction, kStart)}),
    /* 30 comment text */ Make({On(u'-', 31), If(IsText, 30)}),
    /* 31 after "-" */ Make({On(u'-', 32, kNoAction, kStop | kDropLast), If(IsText, 30)}),
    /* 32 after "--" */ Make({On(u'>', 0, kComment)}),
    /* 33 "<![C" */ Make({On(u'D', 34)}),
    /* 34 "<![CD" */ Make({On(u'A', 35)}),
    /* 35 "<![CDA" */ Make({On(u'T', 36)}),
    /* 36 "<![CDAT" */ Make({On(u'A', 37)}),
    /* 37 "<![CDATA" */ Make({On(u'[', 38)}),
    /* 38 CDATA start */ Make({On(u']', 40, kNoAction, kStart), If(IsText, 39, kNoAction, kStart)}),
    /* 39 CDATA text */ Make({On(u']', 40), If(IsText, 39)}),
    /* 40 after "]" */ Make({On(u']', 41), If(IsText, 39)}),
    /* 41 after "]]" */ Make({On(u'>', 0, kCDataEnd, kStop), On(u']', 41), If(IsText, 39)}),
    /* 42 "<!D" */ Make({On(u'O', 43)}),
    /* 43 "<!DO" */ Make({On(u'C', 44)}),
    /* 44 "<!DOC" */ Make({On(u'T', 45)}),
    /* 45 "<!DOCT" */ Make({On(u'Y', 46)}),
    /* 46 "<!DOCTY" */ Make({On(u'P', 47)}),
    /* 47 "<!DOCTYP" */ Make({On(u'E', 48)}),
    /* 48 after "<!DOCTYPE" */ Make({InDocType(49, kStart)}),
    // After the declaration the automaton returns to content (state 0), so
    // that text right after it is collected like any other text.
    /* 49 declaration body */ Make({InDocType(49), If(IsText, 0, kDocType, kReset)}),
}};

// The state after "<!DOCTYPE", where the bracket count of the declaration starts.
constexpr int kDocTypeStartState = 48;

// The character at the start of the input as one UTF-16 unit: the bytes or
// units it takes, 0 when it needs two units or cannot be decoded (the caller's
// own decoding then deals with it).
size_t DecodeOneUnit(const char* bytes, size_t count, char16_t& unit)
{
    char16_t units[2];
    bool twoUnits = false;
    const UINT used = DecodeUtf8CharToUtf16(bytes, static_cast<UINT>(std::min<size_t>(count, 8)), units, twoUnits);
    if (used == 0 || twoUnits)
        return 0;
    unit = units[0];
    return used;
}

size_t DecodeOneUnit(const char16_t* units, size_t, char16_t& unit)
{
    unit = units[0];
    return 1;
}

}  // namespace

// For each state and ASCII unit, the transition the automaton takes, found
// once instead of by trying the row's tests unit by unit; and the units
// whose transition leads back to the state itself, which a run may take
// without looking at the table. Line ends are never among those (they are
// reported one by one). The document type's states are left to the row
// itself: their transitions count brackets as they go.
class CXMLParser::AsciiTransitions {
public:
    static constexpr signed char kAskTheRow = -1;

    // Made once, by the first parser.
    static const AsciiTransitions& Get()
    {
        static const AsciiTransitions table;
        return table;
    }

    AsciiTransitions()
    {
        for (size_t state = 0; state < kStates.size(); ++state) {
            for (char16_t unit = 0; unit < 0x80; ++unit) {
                const signed char index = IndexOf(kStates[state], unit);
                m_index[state][unit] = index;
                m_loops[state][unit] = index != kAskTheRow && unit != 0 && unit != u'\r' && unit != u'\n' &&
                                       kStates[state][static_cast<size_t>(index)].next == static_cast<int>(state);
            }
        }
    }
    // Indexed by the ASCII units.
    const std::array<bool, 0x80>& ForState(int state) const { return m_loops[static_cast<size_t>(state)]; }
    // The index in the state's row of the transition for an ASCII unit, or
    // kAskTheRow.
    signed char IndexOf(int state, char16_t unit) const
    {
        return m_index[static_cast<size_t>(state)][unit];
    }

private:
    static signed char IndexOf(const Row& row, char16_t unit)
    {
        for (size_t i = 0; i < row.size(); ++i) {
            const Transition& t = row[i];
            switch (t.match) {
            case Match::Any:
                return static_cast<signed char>(i);
            case Match::DocTypeBody:
                return kAskTheRow;
            case Match::Char:
                if (t.ch == unit)
                    return static_cast<signed char>(i);
                break;
            case Match::Class:
                if (t.test(unit))
                    return static_cast<signed char>(i);
                break;
            }
        }
        return kAskTheRow;
    }

    std::array<std::array<signed char, 0x80>, 50> m_index{};
    std::array<std::array<bool, 0x80>, 50> m_loops{};
};

CXMLParser::CXMLParser(IXMLParserCallback* callback, DWORD flags)
    : m_callback(callback), m_ascii(AsciiTransitions::Get()), m_flags(flags)
{
}

void CXMLParser::SetToken(std::u16string_view text)
{
    m_token.assign(text);
}

bool CXMLParser::Fail(int state)
{
    m_state = state;
    return false;
}

bool CXMLParser::PutChar(char16_t unit)
{
    if (m_state < 0)
        return false;

    if (unit == u'\r') {
        m_afterCR = true;
        unit = u'\n';
        if (m_callback)
            m_callback->OnNewLine(*this);
    } else if (unit == u'\n') {
        if (m_afterCR) {
            m_afterCR = false;
            return true;
        }
        if (m_callback)
            m_callback->OnNewLine(*this);
    } else {
        m_afterCR = false;
    }

    const Transition* transition = FindTransition(unit);
    if (transition == nullptr)
        return false;
    if (!Take(*transition))
        return false;
    if (m_collecting)
        return AppendCollected(unit);
    return true;
}

const CXMLParser::Transition* CXMLParser::FindTransition(char16_t unit)
{
    const Row& row = kStates[static_cast<size_t>(m_state)];
    if (unit < 0x80) {
        const signed char index = m_ascii.IndexOf(m_state, unit);
        if (index != AsciiTransitions::kAskTheRow)
            return &row[static_cast<size_t>(index)];
    }
    for (const Transition& t : row) {
        switch (t.match) {
        case Match::Any:
            return &t;
        case Match::Char:
            if (t.ch == unit)
                return &t;
            break;
        case Match::Class:
            if (t.test(unit))
                return &t;
            break;
        case Match::DocTypeBody:
            if (CountDocTypeChar(unit))
                return &t;
            break;
        }
    }
    return nullptr;
}

bool CXMLParser::CountDocTypeChar(char16_t unit)
{
    if (m_state == kDocTypeStartState) {
        m_inSingleQuotes = false;
        m_inDoubleQuotes = false;
        m_bracketDepth = 1;
    }
    if (unit == u'"' && !m_inSingleQuotes) {
        m_inDoubleQuotes = !m_inDoubleQuotes;
    } else if (unit == u'\'' && !m_inDoubleQuotes) {
        m_inSingleQuotes = !m_inSingleQuotes;
    } else if (!m_inSingleQuotes && !m_inDoubleQuotes) {
        if (unit == u'<')
            ++m_bracketDepth;
        else if (unit == u'>')
            --m_bracketDepth;
    }
    return m_bracketDepth > 0;
}

bool CXMLParser::Take(const Transition& transition)
{
    if (transition.next == m_state)
        return true;
    if (m_surrogatePending)
        return Fail(kStateSyntaxError);

    const Action action = transition.action;
    if (action == kNoAction && transition.tokenOps == 0 && transition.stackOps == 0) {
        m_state = transition.next;
        return m_state >= 0;
    }

    if (action == kEntityReference || action == kCharacterReference) {
        // An unresolved reference hands its text back to the automaton; the
        // state is then whatever parsing it left.
        const bool resolved = action == kEntityReference ? ResolveEntityReference()
                                                         : ResolveCharacterReference();
        if (m_state < 0)
            return false;
        if (!resolved)
            return true;
    } else if (action != kNoAction && !PerformAction(action)) {
        return false;
    }

    // The kept names are copied into storage the stack and the token keep:
    // trading the buffers instead would hand the token a short name's small
    // buffer after each attribute, and the next text would allocate anew.
    try {
        if (transition.stackOps & kPush) {
            if (m_nameDepth == m_nameStack.size())
                m_nameStack.emplace_back();
            m_nameStack[m_nameDepth++].assign(m_token);
        }
        if (transition.stackOps & kPop) {
            if (m_nameDepth == 0) {
                m_token.clear();
            } else {
                m_token.assign(m_nameStack[--m_nameDepth]);
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail(kStateNoMemory);
    }
    if (transition.tokenOps & kReset) {
        m_token.clear();
        m_collecting = false;
    }
    if (transition.tokenOps & kStart) {
        m_token.clear();
        m_collecting = true;
    }
    if ((transition.tokenOps & kDropLast) && !m_token.empty())
        m_token.pop_back();
    if (transition.tokenOps & kStop)
        m_collecting = false;

    m_state = transition.next;
    return m_state >= 0;
}

bool CXMLParser::Raise(bool (IXMLParserCallback::*event)(CXMLParser&))
{
    if (m_callback == nullptr || (m_callback->*event)(*this))
        return true;
    return Fail(kStateCallbackRefused);
}

bool CXMLParser::PerformAction(int action)
{
    switch (action) {
    case kStartElement:
        return StartElement(false);
    case kStartElementAndTagEnd:
        return StartElement(true);
    case kStartTagEnd:
        return Raise(&IXMLParserCallback::OnStartTagEnd);
    case kEndElement:
        return EndElement();
    case kAttributeName:
        return Raise(&IXMLParserCallback::OnAttributeName);
    case kAttributeValue:
        NormaliseAttributeValue();
        return Raise(&IXMLParserCallback::OnAttributeValue);
    case kText:
        return Raise(&IXMLParserCallback::OnText);
    case kComment:
        return Raise(&IXMLParserCallback::OnComment);
    case kPITarget:
        return Raise(&IXMLParserCallback::OnPITarget);
    case kPIData:
        return Raise(&IXMLParserCallback::OnPIData);
    case kCDataEnd:
        EndCData();
        return Raise(&IXMLParserCallback::OnCData);
    case kDocType:
        TrimDocType();
        return Raise(&IXMLParserCallback::OnDocType);
    default:
        return true;
    }
}

bool CXMLParser::StartElement(bool tagEnds)
{
    if (m_openElements.size() >= kXMLMaxNestingDepth)
        return Fail(kStateTooDeep);
    try {
        m_openElements.emplace_back(m_token);
    } catch (const std::bad_alloc&) {
        return Fail(kStateNoMemory);
    }
    if (!Raise(&IXMLParserCallback::OnStartElement))
        return false;
    return !tagEnds || Raise(&IXMLParserCallback::OnStartTagEnd);
}

bool CXMLParser::EndElement()
{
    const bool goOn = Raise(&IXMLParserCallback::OnEndElement);
    if (!m_openElements.empty())
        m_openElements.pop_back();
    return goOn;
}

bool CXMLParser::ResolveEntityReference()
{
    if (const XMLEntity* entity = FindXMLEntity(m_token)) {
        m_token.assign(1, entity->character);
        return Raise(&IXMLParserCallback::OnText);
    }
    if (!Raise(&IXMLParserCallback::OnUnknownEntity))
        return false;
    ParseTokenAgain();
    return false;
}

bool CXMLParser::ResolveCharacterReference()
{
    const unsigned value = ParseCharRefValue(m_token);
    if (value != 0) {
        m_token.clear();
        AppendCodePoint(m_token, value);
        return Raise(&IXMLParserCallback::OnText);
    }
    if (!Raise(&IXMLParserCallback::OnBadCharRef))
        return false;
    ParseTokenAgain();
    return false;
}

bool CXMLParser::ParseTokenAgain()
{
    const std::u16string text = std::move(m_token);
    m_token.clear();
    m_collecting = false;
    m_state = kStateContent;
    for (char16_t unit : text) {
        if (!PutChar(unit))
            return false;
    }
    return true;
}

bool CXMLParser::AppendCollected(char16_t unit)
{
    if (ChecksSurrogates(m_state)) {
        if (m_surrogatePending) {
            if (!IsLowSurrogate(unit))
                return Fail(kStateSyntaxError);
            m_surrogatePending = false;
        } else if (IsHighSurrogate(unit)) {
            m_surrogatePending = true;
        } else if (IsLowSurrogate(unit)) {
            return Fail(kStateSyntaxError);
        }
    }
    if (unit == 0)
        return true;
    try {
        m_token += unit;
    } catch (const std::bad_alloc&) {
        std::u16string().swap(m_token);
        return Fail(kStateNoMemory);
    }
    return true;
}

namespace {

// Whether an attribute value stays as it is under the normalisation: no
// reference, and, unless white space is kept, no space at either end and no
// white space other than single spaces.
bool IsNormalAttributeValue(std::u16string_view value, bool keepSpace)
{
    if (!keepSpace && !value.empty() && (IsCLocaleSpace(value.front()) || IsCLocaleSpace(value.back())))
        return false;
    // The XML white space (IsXMLSpace), tested here without a call per unit.
    auto isSpace = [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r'; };
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t ch = value[i];
        if (ch == u'&')
            return false;
        if (!keepSpace && isSpace(ch) && (ch != u' ' || (i + 1 < value.size() && isSpace(value[i + 1]))))
            return false;
    }
    return true;
}

}  // namespace

void CXMLParser::NormaliseAttributeValue()
{
    if (IsNormalAttributeValue(m_token, (m_flags & kXMLKeepAttributeSpace) != 0))
        return;
    std::u16string_view value = m_token;
    std::u16string folded;
    if (!(m_flags & kXMLKeepAttributeSpace)) {
        while (!value.empty() && IsCLocaleSpace(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && IsCLocaleSpace(value.back()))
            value.remove_suffix(1);
        folded.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            if (IsXMLSpace(value[i])) {
                folded += u' ';
                while (i + 1 < value.size() && IsXMLSpace(value[i + 1]))
                    ++i;
            } else {
                folded += value[i];
            }
        }
        value = folded;
    }

    // Each reference of the value is replaced once, left to right: text that
    // a replacement produced is not looked at again.
    std::u16string resolved;
    resolved.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] != u'&') {
            resolved += value[i++];
            continue;
        }
        const size_t semicolon = value.find(u';', i + 1);
        if (semicolon != std::u16string_view::npos) {
            const std::u16string_view name = value.substr(i + 1, semicolon - i - 1);
            if (!name.empty() && name.front() == u'#') {
                const unsigned code = ParseCharRefValue(name.substr(1));
                if (code != 0) {
                    AppendCodePoint(resolved, code);
                    i = semicolon + 1;
                    continue;
                }
            } else if (const XMLEntity* entity = FindXMLEntity(name)) {
                resolved += entity->character;
                i = semicolon + 1;
                continue;
            }
        }
        resolved += value[i++];
    }
    m_token = std::move(resolved);
}

void CXMLParser::EndCData()
{
    if (m_token.size() >= 2)
        m_token.resize(m_token.size() - 2);
    if (m_token.size() < 6)
        return;
    // The writer escapes "]]>" inside a section as "]]&gt;"; turn it back.
    static constexpr std::u16string_view kEscaped = u"]]&gt;";
    std::u16string restored;
    restored.reserve(m_token.size());
    size_t start = 0;
    for (size_t found; (found = m_token.find(kEscaped, start)) != std::u16string::npos;
         start = found + kEscaped.size()) {
        restored.append(m_token, start, found - start);
        restored += u"]]>";
    }
    restored.append(m_token, start, std::u16string::npos);
    m_token = std::move(restored);
}

void CXMLParser::TrimDocType()
{
    size_t first = 0;
    while (first < m_token.size() && IsCLocaleSpace(m_token[first]))
        ++first;
    size_t last = m_token.size();
    while (last > first && IsCLocaleSpace(m_token[last - 1]))
        --last;
    m_token = m_token.substr(first, last - first);
}

template <class Unit>
size_t CXMLParser::TakeRunOf(const Unit* units, size_t count)
{
    // A pending high surrogate must meet its low half, which no ASCII unit is.
    if (m_state < 0 || m_surrogatePending || count == 0)
        return 0;
    // Most calls meet a unit that leaves the state (a tag's "<", a quote):
    // they end here.
    const std::array<bool, 0x80>& loops = m_ascii.ForState(m_state);
    const auto first = static_cast<std::make_unsigned_t<Unit>>(units[0]);
    if (first < 0x80 && !loops[first])
        return 0;
    return TakeLongRunOf(units, count);
}

template <class Unit>
size_t CXMLParser::TakeLongRunOf(const Unit* units, size_t count)
{
    const std::array<bool, 0x80>& loops = m_ascii.ForState(m_state);
    // Beyond ASCII the table itself is asked (the document type's states,
    // whose test counts brackets, excepted).
    const bool mayLoopBeyondAscii = m_state != kDocTypeStartState && m_state != kDocTypeStartState + 1;
    size_t taken = 0;
    try {
        while (taken < count) {
            size_t ascii = taken;
            while (ascii < count) {
                const auto unit = static_cast<std::make_unsigned_t<Unit>>(units[ascii]);
                if (unit >= 0x80 || !loops[unit])
                    break;
                ++ascii;
            }
            if (ascii != taken && m_collecting) {
                const size_t start = m_token.size();
                m_token.resize(start + (ascii - taken));
                std::copy(units + taken, units + ascii, m_token.begin() + static_cast<std::ptrdiff_t>(start));
            }
            taken = ascii;
            if (taken == count || !mayLoopBeyondAscii ||
                static_cast<std::make_unsigned_t<Unit>>(units[taken]) < 0x80)
                break;
            char16_t unit = 0;
            const size_t used = DecodeOneUnit(units + taken, count - taken, unit);
            if (used == 0 || IsHighSurrogate(unit) || IsLowSurrogate(unit))
                break;
            const Transition* transition = FindTransition(unit);
            if (transition == nullptr || transition->next != m_state)
                break;
            if (m_collecting)
                m_token += unit;
            taken += used;
        }
    } catch (const std::bad_alloc&) {
        std::u16string().swap(m_token);
        Fail(kStateNoMemory);
        return 0;
    }
    if (taken != 0)
        m_afterCR = false;
    return taken;
}

size_t CXMLParser::TakeRun(const char* bytes, size_t count)
{
    return TakeRunOf(bytes, count);
}

size_t CXMLParser::TakeRun(const char16_t* units, size_t count)
{
    return TakeRunOf(units, count);
}

bool CXMLParser::ParseText(const char16_t* units, size_t count)
{
    for (size_t i = 0; i < count;) {
        size_t taken = 0;
        if (!PutAscii(units + i, count - i, taken))
            return false;
        i += taken;
        if (i == count)
            break;
        i += TakeRun(units + i, count - i);
        if (i == count || units[i] < 0x80)
            continue;
        if (!PutChar(units[i++]))
            return false;
    }
    return true;
}

template <class Unit>
bool CXMLParser::PutAsciiOf(const Unit* units, size_t count, size_t& taken)
{
    // The automaton of PutChar, with its common case taken here without a
    // call per byte: an ASCII byte that is no line end moves straight through
    // its transition, and a byte that keeps the state (the inside of a name,
    // a value, a text) starts a run that is scanned in one loop and widened
    // into the token in one step. Line ends, bytes the table leaves to the
    // row and a pending surrogate half go through PutChar.
    using UnsignedUnit = std::conditional_t<std::is_same_v<Unit, char>, unsigned char, Unit>;
    const auto* in = reinterpret_cast<const UnsignedUnit*>(units);
    size_t pos = 0;
    bool goOn = true;
    while (pos < count && in[pos] < 0x80) {
        const auto byte = static_cast<unsigned char>(in[pos]);
        if (m_state < 0) {
            goOn = false;
            break;
        }
        const signed char index =
            byte == u'\r' || byte == u'\n' || m_surrogatePending ? AsciiTransitions::kAskTheRow
                                                                  : m_ascii.IndexOf(m_state, byte);
        if (index == AsciiTransitions::kAskTheRow) {
            ++pos;
            if (!(goOn = PutChar(byte)))
                break;
            continue;
        }
        m_afterCR = false;
        const std::array<bool, 0x80>& loops = m_ascii.ForState(m_state);
        if (loops[byte]) {
            size_t end = pos + 1;
            while (end < count && in[end] < 0x80 && loops[in[end]])
                ++end;
            goOn = !m_collecting || AppendAscii(in + pos, end - pos);
            pos = end;
            if (!goOn)
                break;
            continue;
        }
        ++pos;
        if (!(goOn = Take(kStates[static_cast<size_t>(m_state)][static_cast<size_t>(index)])))
            break;
        if (!m_collecting || byte == 0)
            continue;
        // The byte starts (or goes on with) a token: it is taken together
        // with the run the new state keeps after it.
        const std::array<bool, 0x80>& keeps = m_ascii.ForState(m_state);
        size_t end = pos;
        while (end < count && in[end] < 0x80 && keeps[in[end]])
            ++end;
        if (!(goOn = AppendAscii(in + pos - 1, end - pos + 1)))
            break;
        pos = end;
    }
    taken = pos;
    return goOn;
}

bool CXMLParser::PutAscii(const char* bytes, size_t count, size_t& taken)
{
    return PutAsciiOf(bytes, count, taken);
}

bool CXMLParser::PutAscii(const char16_t* units, size_t count, size_t& taken)
{
    return PutAsciiOf(units, count, taken);
}

bool CXMLParser::ParseUtf8(const char* bytes, size_t count)
{
    for (size_t pos = 0; pos < count;) {
        size_t taken = 0;
        if (!PutAscii(bytes + pos, count - pos, taken))
            return false;
        pos += taken;
        if (pos == count)
            break;
        // A character beyond ASCII: a run the state keeps, or one character.
        pos += TakeRun(bytes + pos, count - pos);
        if (pos == count || static_cast<unsigned char>(bytes[pos]) < 0x80)
            continue;
        char16_t units[2];
        bool twoUnits = false;
        const size_t left = std::min<size_t>(count - pos, 0xFFFFFFFFu);
        const UINT used = DecodeUtf8CharToUtf16(bytes + pos, static_cast<UINT>(left), units, twoUnits);
        if (used == 0)
            return false;
        pos += used;
        if (!PutChar(units[0]) || (twoUnits && !PutChar(units[1])))
            return false;
    }
    return true;
}

bool CXMLParser::AppendAscii(const char16_t* units, size_t count)
{
    try {
        m_token.append(units, count);
    } catch (const std::bad_alloc&) {
        std::u16string().swap(m_token);
        return Fail(kStateNoMemory);
    }
    return true;
}

bool CXMLParser::AppendAscii(const unsigned char* bytes, size_t count)
{
    constexpr size_t kShortRun = 12;
    // A short run unit by unit; a longer one widened through a small buffer,
    // so that the token grows by one copy and no unit is written twice.
    try {
        if (count <= kShortRun) {
            for (size_t i = 0; i < count; ++i)
                m_token.push_back(bytes[i]);
            return true;
        }
        char16_t wide[64];
        while (count != 0) {
            const size_t piece = std::min(count, std::size(wide));
            WidenAscii(bytes, piece, wide);
            m_token.append(wide, piece);
            bytes += piece;
            count -= piece;
        }
    } catch (const std::bad_alloc&) {
        std::u16string().swap(m_token);
        return Fail(kStateNoMemory);
    }
    return true;
}

CString CXMLParserCallback::GetCurrentElementName(const CXMLParser& parser)
{
    const std::vector<CString>& open = parser.GetOpenElements();
    return open.empty() ? CString() : open.back();
}
