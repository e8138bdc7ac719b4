#include "qbclient/store/search/QBTASWordScanner.h"

#include "qbclient/store/search/CjkScriptClass.h"
#include "qbclient/store/search/QBTASWordLists.h"

#include "platform/Unicode.h"

#include <string_view>

namespace {

bool IsTrimmed(char16_t unit)
{
    return unit == u'&' || unit == u'_';
}

// Letters, digits and combining marks: a mark never splits a word, so
// decomposed accents and the vowel signs of Indic scripts stay inside it.
bool IsWordChar(char32_t c)
{
    if (c < 0x80)  // the same answer as the Unicode classes, without asking them
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'&' ||
               c == U'_';
    return winx::IsAlphanumeric(c);
}

// A skipped character that does not break a phrase: a space other than the
// line feed, or a Japanese middle dot.
bool IsSoftSeparator(char32_t c)
{
    if (c == U'\n')
        return false;
    return winx::IsSpace(c) || c == 0x30FB || c == 0xFF65;
}

// A character that never joins a Latin-script or Hangul token.
bool IsSegmentedChar(char32_t c)
{
    return c > 0x3000 && c <= 0xFFFF && IsCjkSegmentedClass(GetCjkScriptClass(static_cast<char16_t>(c)));
}

UINT MaxSegment(UINT scriptClass)
{
    switch (scriptClass) {
    case kScriptKatakana:
        return CQBTASWordScanner::kMaxKatakanaSegment;
    case kScriptHiragana:
        return CQBTASWordScanner::kMaxHiraganaSegment;
    default:
        return CQBTASWordScanner::kMaxHanSegment;
    }
}

// Han single words and Hiragana particles stand alone.
bool StandsAlone(UINT scriptClass, char16_t unit)
{
    const std::u16string_view one(&unit, 1);
    if (scriptClass == kScriptHan)
        return IsHanSingleWord(one);
    if (scriptClass == kScriptHiragana)
        return IsHiraganaParticle(one);
    return false;
}

}  // namespace

char32_t CQBTASWordScanner::CharAt(UINT index, UINT& units) const
{
    const char16_t unit = m_text[index];
    units = 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < m_length) {
        const char16_t low = m_text[index + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            units = 2;
            return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;  // a lone surrogate is no word character
}

bool CQBTASWordScanner::IsWordCharAt(UINT index) const
{
    UINT units = 0;
    return index < m_length && IsWordChar(CharAt(index, units));
}

void CQBTASWordScanner::NextToken(QBTASToken& token)
{
    while (m_index < m_length) {
        NextRawToken(token);
        if (token.length == 0)
            return;
        if (!token.ampersandOnly) {
            while (token.length > 0 && IsTrimmed(m_text[token.start])) {
                ++token.start;
                --token.length;
            }
            while (token.length > 0 && IsTrimmed(m_text[token.start + token.length - 1]))
                --token.length;
            token.textPointer = m_text + token.start;
        }
        if (token.length > 0)
            return;
    }
    token.Reset();
}

void CQBTASWordScanner::NextRawToken(QBTASToken& token)
{
    token.Reset();
    const UINT entry = m_index;
    bool hardSeparator = false;
    UINT units = 0;
    while (m_index < m_length) {
        const char32_t c = CharAt(m_index, units);
        if (IsWordChar(c))
            break;
        if (!IsSoftSeparator(c))
            hardSeparator = true;
        m_index += units;
    }
    if (m_index >= m_length)
        return;

    token.start = m_index;
    token.textPointer = m_text + m_index;
    token.phraseBreak = entry == 0 || token.start == 0 || hardSeparator;
    token.scriptClass = GetCjkScriptClass(m_text[m_index]);
    token.isCJK = IsCjkSegmentedClass(token.scriptClass);

    if (token.isCJK) {
        ScanCJK(token);
    } else {
        CharAt(m_index, units);
        m_index += units;
        while (m_index < m_length) {
            const char32_t c = CharAt(m_index, units);
            if (IsSegmentedChar(c))
                break;
            if (c == U'-') {
                // Inside a word only: "e-mail" stays whole, "end-" loses the
                // hyphen, and so does a hyphen before a Han segment.
                UINT nextUnits = 0;
                if (m_index + 1 >= m_length || !IsWordCharAt(m_index + 1) ||
                    IsSegmentedChar(CharAt(m_index + 1, nextUnits)))
                    break;
            } else if (!IsWordChar(c)) {
                break;
            }
            m_index += units;
        }
        token.length = m_index - token.start;
    }
    token.ampersandOnly = token.length == 1 && m_text[token.start] == u'&';
}

void CQBTASWordScanner::ScanCJK(QBTASToken& token)
{
    const UINT scriptClass = token.scriptClass;
    const UINT maxLength = MaxSegment(scriptClass);
    const bool alone = StandsAlone(scriptClass, m_text[m_index]);
    ++m_index;  // every unit of classes 1 to 4 is a whole character
    if (!alone) {
        while (m_index < m_length && m_index - token.start < maxLength) {
            const char16_t unit = m_text[m_index];
            if (!IsWordChar(unit) || GetCjkScriptClass(unit) != scriptClass || StandsAlone(scriptClass, unit))
                break;
            ++m_index;
        }
    }
    token.length = m_index - token.start;
}

bool CQBTASWordScanner::IsUrlPart(const QBTASToken& token) const
{
    if (token.start == 0 || token.start > m_length)
        return false;
    const char16_t before = m_text[token.start - 1];
    switch (before) {
    case u' ':
        return false;
    case u'&':
    case u'?':
    case u'/':
    case u'=':
        return true;
    case u'.': {
        const UINT after = token.start + token.length;
        return after < m_length && m_text[after] == u'.';
    }
    default:
        return false;
    }
}
