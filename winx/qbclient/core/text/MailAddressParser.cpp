#include "qbclient/core/text/MailAddressParser.h"

#include <array>

namespace {

// ---- Character classes --------------------------------------------------
// Tables of the 128 ASCII units, fixed at compile time so that concurrent
// first uses cannot race. A unit of 128 or above is in no table; each rule
// below says what happens to such units.

using CharTable = std::array<bool, 128>;

constexpr CharTable MakeTable(bool (*member)(int))
{
    CharTable table{};
    for (int ch = 0; ch < 128; ++ch)
        table[static_cast<size_t>(ch)] = member(ch);
    return table;
}

constexpr bool AtomMember(int ch)
{
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    for (const char special : "!#$%&'*+-/=?^_`{|}~")
        if (special != '\0' && ch == special)
            return true;
    return false;
}

// Every control and visible character but NUL, TAB, LF, CR and space...
constexpr bool TextMember(int ch)
{
    return ch >= 1 && ch <= 127 && ch != '\t' && ch != '\n' && ch != '\r' && ch != ' ';
}

// ...nor the parentheses and the backslash.
constexpr bool CommentMember(int ch)
{
    return TextMember(ch) && ch != '(' && ch != ')' && ch != '\\';
}

// ...nor the brackets and the backslash.
constexpr bool DomainLiteralMember(int ch)
{
    return TextMember(ch) && ch != '[' && ch != ']' && ch != '\\';
}

// All but NUL, LF, CR, the double quote and the backslash (TAB and space
// belong here).
constexpr bool QuotedMember(int ch)
{
    return ch >= 1 && ch <= 127 && ch != '\n' && ch != '\r' && ch != '"' && ch != '\\';
}

constexpr CharTable kAtomChars = MakeTable(AtomMember);
constexpr CharTable kCommentChars = MakeTable(CommentMember);
constexpr CharTable kDomainLiteralChars = MakeTable(DomainLiteralMember);
constexpr CharTable kQuotedChars = MakeTable(QuotedMember);

bool InTable(const CharTable& table, char16_t ch)
{
    return ch < 128 && table[ch];
}

bool IsAtomChar(char16_t ch) { return InTable(kAtomChars, ch); }
bool IsCommentChar(char16_t ch) { return InTable(kCommentChars, ch); }
bool IsDomainLiteralChar(char16_t ch) { return InTable(kDomainLiteralChars, ch); }
bool IsQuotedChar(char16_t ch) { return InTable(kQuotedChars, ch); }
bool IsMailWhiteSpace(char16_t ch) { return ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' '; }

[[noreturn]] void Fail(int kind)
{
    throw FormatException(kind);
}

// ---- Backward scanning steps ----------------------------------------------
// Each takes the index of the character to look at and returns the index of
// the next character still to be looked at (below 0: the start was passed).

// Over spaces, TABs and CR LF pairs. A CR not followed by LF, or an LF not
// preceded by CR, is malformed.
int SkipFoldingSpaceReverse(const CString& text, int index)
{
    while (index >= 0) {
        const char16_t ch = text[index];
        if (ch == u' ' || ch == u'\t') {
            --index;
        } else if (ch == u'\n') {
            if (index == 0 || text[index - 1] != u'\r')
                Fail(FormatException::kInvalidFormat);
            index -= 2;
        } else if (ch == u'\r') {
            Fail(FormatException::kInvalidFormat);
        } else {
            break;
        }
    }
    return index;
}

// When the character at `index` is escaped by an odd run of backslashes in
// front of it: the count of characters to step over (the run and the
// character). 0 when it is not escaped.
int CountEscapedReverse(const CString& text, int index, bool allowNonAscii)
{
    int run = 0;
    while (index - 1 - run >= 0 && text[index - 1 - run] == u'\\')
        ++run;
    if (run % 2 == 0)
        return 0;
    if (!allowNonAscii && text[index] > 127)
        Fail(FormatException::kInvalidCharacter);
    return run + 1;
}

// Over folding space and comments (read backwards: ")" opens a comment).
int SkipCommentsAndSpaceReverse(const CString& text, int index)
{
    index = SkipFoldingSpaceReverse(text, index);
    if (index < 0)
        return index;
    int depth = 0;
    for (;;) {
        const int escaped = depth > 0 ? CountEscapedReverse(text, index, true) : 0;
        if (escaped > 0) {
            index -= escaped;
        } else {
            const char16_t ch = text[index];
            if (ch == u')') {
                ++depth;
            } else if (ch == u'(') {
                if (--depth < 0)
                    Fail(FormatException::kInvalidCharacter);
            } else if (depth == 0) {
                return index;
            } else if (ch < 128 && !IsCommentChar(ch)) {
                Fail(FormatException::kInvalidCharacter);
            }
            --index;
        }
        index = SkipFoldingSpaceReverse(text, index);
        if (index < 0) {
            if (depth > 0)
                Fail(FormatException::kInvalidCharacter);
            return index;
        }
    }
}

int ReadDotAtomReverse(const CString& text, int index)
{
    const int start = index;
    while (index >= 0) {
        const char16_t ch = text[index];
        if (!IsAtomChar(ch) && ch != u'.' && ch < 128)
            break;
        --index;
    }
    if (index == start || text[index + 1] == u'.')
        Fail(FormatException::kInvalidCharacter);
    return index;
}

// From the closing quote at `index`; returns the index left of the opening
// quote.
int ReadQuotedStringReverse(const CString& text, int index, bool allowNonAscii)
{
    --index;
    for (;;) {
        index = SkipFoldingSpaceReverse(text, index);
        if (index < 0)
            Fail(FormatException::kInvalidCharacter);
        if (const int escaped = CountEscapedReverse(text, index, allowNonAscii)) {
            index -= escaped;
            continue;
        }
        const char16_t ch = text[index];
        if (ch == u'"')
            return index - 1;
        if (ch < 128 && !IsQuotedChar(ch))
            Fail(FormatException::kInvalidCharacter);
        --index;
    }
}

// The same without bounding quotes: ends on a comma (its index is returned)
// or when the start is passed.
int ReadUnquotedPhraseReverse(const CString& text, int index, bool allowNonAscii)
{
    for (;;) {
        index = SkipFoldingSpaceReverse(text, index);
        if (index < 0)
            return index;
        if (const int escaped = CountEscapedReverse(text, index, allowNonAscii)) {
            index -= escaped;
            continue;
        }
        const char16_t ch = text[index];
        if (ch == u',')
            return index;
        if (ch < 128 && !IsQuotedChar(ch))
            Fail(FormatException::kInvalidCharacter);
        --index;
    }
}

// From the "]" at `index`; returns the index left of the "[".
int ReadDomainLiteralReverse(const CString& text, int index)
{
    --index;
    for (;;) {
        index = SkipFoldingSpaceReverse(text, index);
        if (index < 0)
            Fail(FormatException::kInvalidCharacter);
        if (const int escaped = CountEscapedReverse(text, index, false)) {
            index -= escaped;
            continue;
        }
        const char16_t ch = text[index];
        if (ch == u'[')
            return index - 1;
        if (ch > 127 || !IsDomainLiteralChar(ch))
            Fail(FormatException::kInvalidCharacter);
        --index;
    }
}

// The text from just right of `left` up to and including `right`.
CString Between(const CString& text, int left, int right)
{
    return text.Mid(left + 1, right - left);
}

// The display name that ends at `index`; leaves `index` on the comma in
// front of it or below 0.
CString ParseDisplayNameReverse(const CString& text, int& index)
{
    const int probe = SkipCommentsAndSpaceReverse(text, index);
    if (probe >= 0 && text[probe] == u'"') {
        const int left = ReadQuotedStringReverse(text, probe, true);
        // Between the quotes: the opening one is at left + 1.
        CString name = text.Mid(left + 2, probe - left - 2);
        index = SkipCommentsAndSpaceReverse(text, left);
        if (index >= 0 && text[index] != u',')
            Fail(FormatException::kInvalidCharacter);
        return name;
    }
    // Read from the current index, not the probe: comments in front of the
    // brackets belong to the name.
    const int left = ReadUnquotedPhraseReverse(text, index, true);
    CString name = Between(text, left, index);
    name.Trim(u" \t\r\n");
    index = left;
    return name;
}

}  // namespace

const char* FormatException::what() const noexcept
{
    switch (m_kind) {
    case kInvalidCharacter:
        return "MailHeaderFieldInvalidCharacter";
    case kMalformedHeader:
        return "MailHeaderFieldMalformedHeader";
    case kInvalidFormat:
        return "MailAddressInvalidFormat";
    case kInvalidHeaderName:
        return "InvalidHeaderName";
    default:
        return "Default FormatException";
    }
}

MailAddressPtr ParseMailAddress(const CString& text, int& index)
{
    int i = SkipCommentsAndSpaceReverse(text, index);
    if (i < 0)
        Fail(FormatException::kInvalidFormat);

    const bool bracketed = text[i] == u'>';
    if (bracketed)
        --i;

    // The domain.
    i = SkipCommentsAndSpaceReverse(text, i);
    if (i < 0)
        Fail(FormatException::kInvalidFormat);
    int start = i;
    i = text[i] == u']' ? ReadDomainLiteralReverse(text, i) : ReadDotAtomReverse(text, i);
    const CString domain = Between(text, i, start);
    i = SkipCommentsAndSpaceReverse(text, i);
    if (i < 0 || text[i] != u'@')
        Fail(FormatException::kInvalidFormat);
    --i;

    // The user name.
    i = SkipCommentsAndSpaceReverse(text, i);
    if (i < 0)
        Fail(FormatException::kInvalidFormat);
    start = i;
    if (text[i] == u'"') {
        i = ReadQuotedStringReverse(text, i, true);
    } else {
        i = ReadDotAtomReverse(text, i);
        if (i >= 0) {
            const char16_t ch = text[i];
            const bool allowed = IsMailWhiteSpace(ch) || ch == u')' || (bracketed && ch == u'<') || ch == u',' ||
                                 ch == u'"';
            if (!allowed)
                Fail(FormatException::kInvalidCharacter);
        }
    }
    const CString userName = Between(text, i, start);
    i = SkipCommentsAndSpaceReverse(text, i);

    if (bracketed) {
        if (i < 0 || text[i] != u'<')
            Fail(FormatException::kInvalidCharacter);
        // Only folding space: comments in front of the bracket belong to
        // the display name.
        i = SkipFoldingSpaceReverse(text, i - 1);
    }

    CString displayName;
    if (i >= 0 && text[i] != u',')
        displayName = ParseDisplayNameReverse(text, i);

    index = i;
    return MakeMailAddress(displayName, userName, domain);
}

int ParseMailAddresses(const CString& text, std::vector<MailAddressPtr>& addresses)
{
    addresses.clear();
    std::vector<MailAddressPtr> found;  // last address first
    int index = text.GetLength() - 1;
    while (index >= 0) {
        found.push_back(ParseMailAddress(text, index));
        --index;  // over the separating comma
    }
    addresses.assign(found.rbegin(), found.rend());
    return static_cast<int>(addresses.size());
}

int ParseMailAddressList(const CString& line, std::vector<CString>& addresses)
{
    addresses.clear();
    if (line.IsEmpty())
        return 0;
    std::vector<MailAddressPtr> parsed;
    try {
        ParseMailAddresses(line, parsed);
    } catch (const FormatException&) {
        return 0;
    }
    for (const MailAddressPtr& address : parsed) {
        CString text = address->GetAddress();
        if (!text.IsEmpty())
            addresses.push_back(std::move(text));
    }
    return static_cast<int>(addresses.size());
}
