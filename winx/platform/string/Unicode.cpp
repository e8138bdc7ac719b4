#include "platform/Unicode.h"

#include "platform/Locale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

namespace winx {

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one code point at `pos`; returns false for a malformed sequence
// and sets `pos` past the bytes that belong to it.
bool DecodeUtf8(std::string_view s, size_t& pos, char32_t& out)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        ++pos;
        return true;
    }
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2; value = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; value = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; value = lead & 0x07; minimum = 0x10000;
    } else {
        ++pos;  // continuation byte, overlong lead C0/C1 or a 5/6-byte lead
        return false;
    }
    size_t i = 1;
    for (; i < length; ++i) {
        if (pos + i >= s.size() || (byte(pos + i) & 0xC0) != 0x80)
            break;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (i < length) {
        pos += i;
        return false;
    }
    pos += length;
    if (value < minimum || value > 0x10FFFF || IsSurrogate(value))
        return false;
    out = value;
    return true;
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Walks UTF-16 code points; false for a lone surrogate.
bool DecodeUtf16(std::u16string_view s, size_t& pos, char32_t& out)
{
    const char16_t unit = s[pos++];
    if (unit < 0xD800 || unit > 0xDFFF) {
        out = unit;
        return true;
    }
    if (unit <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        out = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (s[pos] - 0xDC00);
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        AppendUtf16(out, DecodeUtf8(utf8, pos, c) ? c : kReplacementChar);
    }
    return out;
}

// The end of the run of ASCII code units that starts at `pos`.
template <class Char>
size_t AsciiRunEnd(std::basic_string_view<Char> text, size_t pos)
{
    while (pos < text.size() && static_cast<std::make_unsigned_t<Char>>(text[pos]) < 0x80)
        ++pos;
    return pos;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t pos = 0; pos < utf16.size();) {
        // Most text is ASCII: its runs are copied whole.
        if (const size_t end = AsciiRunEnd(utf16, pos); end != pos) {
            out.append(utf16.begin() + pos, utf16.begin() + end);
            pos = end;
            continue;
        }
        char32_t c;
        AppendUtf8(out, DecodeUtf16(utf16, pos, c) ? c : kReplacementChar);
    }
    return out;
}

bool TryUtf8ToUtf16(std::string_view utf8, std::u16string& out)
{
    std::u16string result;
    result.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        if (const size_t end = AsciiRunEnd(utf8, pos); end != pos) {
            result.append(utf8.begin() + pos, utf8.begin() + end);
            pos = end;
            continue;
        }
        char32_t c;
        if (!DecodeUtf8(utf8, pos, c))
            return false;
        AppendUtf16(result, c);
    }
    out = std::move(result);
    return true;
}

bool TryUtf16ToUtf8(std::u16string_view utf16, std::string& out)
{
    std::string result;
    result.reserve(utf16.size());
    for (size_t pos = 0; pos < utf16.size();) {
        if (const size_t end = AsciiRunEnd(utf16, pos); end != pos) {
            result.append(utf16.begin() + pos, utf16.begin() + end);
            pos = end;
            continue;
        }
        char32_t c;
        if (!DecodeUtf16(utf16, pos, c))
            return false;
        AppendUtf8(result, c);
    }
    out = std::move(result);
    return true;
}

bool IsValidUtf8(std::string_view utf8)
{
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c;
        if (!DecodeUtf8(utf8, pos, c))
            return false;
    }
    return true;
}

namespace {

bool IsCodePoint(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

UChar32 AsIcu(char32_t c) { return static_cast<UChar32>(c); }

// The general-category masks of the ASCII characters, read once: text is
// mostly ASCII, and the search indexes ask for every character of it.
const std::array<std::uint32_t, 0x80>& AsciiCategoryMasks()
{
    static const std::array<std::uint32_t, 0x80> masks = [] {
        std::array<std::uint32_t, 0x80> table{};
        for (char32_t c = 0; c < table.size(); ++c)
            table[c] = U_GET_GC_MASK(AsIcu(c));
        return table;
    }();
    return masks;
}

bool HasCategory(char32_t c, std::uint32_t mask)
{
    if (c < 0x80)
        return (AsciiCategoryMasks()[c] & mask) != 0;
    return IsCodePoint(c) && (U_GET_GC_MASK(AsIcu(c)) & mask) != 0;
}

// Whether Unicode 6.1 assigns the code point (unassigned ones have age 0).
bool InUnicode61(char32_t c)
{
    UVersionInfo age;
    u_charAge(AsIcu(c), age);
    return age[0] != 0 && (age[0] < 6 || (age[0] == 6 && age[1] <= 1));
}

// The combining marks that unicode61's diacritic removal deletes: those that
// appear in the decompositions it strips.
bool IsRemovedDiacritic(char32_t c)
{
    static constexpr char32_t kMarks[][2] = {
        {0x0300, 0x0304}, {0x0306, 0x030C}, {0x030F, 0x030F}, {0x0311, 0x0311}, {0x031B, 0x031B},
        {0x0323, 0x0328}, {0x032D, 0x032E}, {0x0330, 0x0331},
    };
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [c](const char32_t* range) { return c >= range[0] && c <= range[1]; });
}

const UNormalizer2* Nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFDInstance(&status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

const UNormalizer2* Nfkc()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFKCInstance(&status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

// The one-level canonical decomposition of c, empty when it has none.
std::u16string RawDecomposition(const UNormalizer2* normalizer, char32_t c)
{
    char16_t buffer[32];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        normalizer ? unorm2_getRawDecomposition(normalizer, AsIcu(c), buffer, std::size(buffer), &status) : -1;
    if (U_FAILURE(status) || length <= 0)
        return {};
    return std::u16string(buffer, static_cast<size_t>(length));
}

char32_t WithoutDiacritic(char32_t c)
{
    if (IsRemovedDiacritic(c))
        return 0;
    const std::u16string decomposition = RawDecomposition(Nfd(), c);
    if (decomposition.size() < 2 || decomposition[0] >= 0x80 || !u_isalpha(decomposition[0]))
        return c;
    for (size_t i = 1; i < decomposition.size(); ++i)
        if (u_charType(decomposition[i]) != U_NON_SPACING_MARK)
            return c;
    return static_cast<char32_t>(u_tolower(decomposition[0]));
}

constexpr char32_t kDropped = 0xFFFFFFFF;

// Maps every code point of `text` through `map`; a mapping to kDropped
// leaves the character out. Lone surrogates are copied.
template <class Map>
std::u16string MapCodePoints(std::u16string_view text, Map map)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        char32_t c;
        if (!DecodeUtf16(text, pos, c)) {
            out += text[start];
            continue;
        }
        if (const char32_t mapped = map(c); mapped != kDropped)
            AppendUtf16(out, mapped);
    }
    return out;
}

}  // namespace

bool IsLetter(char32_t c) { return HasCategory(c, U_GC_L_MASK); }
bool IsDigit(char32_t c) { return HasCategory(c, U_GC_ND_MASK); }
bool IsSpace(char32_t c) { return IsCodePoint(c) && u_isUWhiteSpace(AsIcu(c)); }
bool IsUpper(char32_t c) { return HasCategory(c, U_GC_LU_MASK); }
bool IsLower(char32_t c) { return HasCategory(c, U_GC_LL_MASK); }
bool IsAlphanumeric(char32_t c) { return HasCategory(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); }

bool IsCJK(char32_t c)
{
    if (c < 0x3000)
        return false;
    static constexpr char32_t kRanges[][2] = {
        {0x3000, 0x303F}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3100, 0x312F}, {0x3190, 0x31BF},
        {0x31F0, 0x31FF}, {0x3200, 0x9FFF}, {0xF900, 0xFAFF}, {0xFF65, 0xFF9F}, {0x1B000, 0x1B16F},
        {0x20000, 0x2FA1F}, {0x30000, 0x323AF},
    };
    const auto* range = std::lower_bound(std::begin(kRanges), std::end(kRanges), c,
                                         [](const char32_t* r, char32_t value) { return r[1] < value; });
    return range != std::end(kRanges) && c >= (*range)[0];
}

char32_t ToUpper(char32_t c) { return IsCodePoint(c) ? static_cast<char32_t>(u_toupper(AsIcu(c))) : c; }
char32_t ToLower(char32_t c) { return IsCodePoint(c) ? static_cast<char32_t>(u_tolower(AsIcu(c))) : c; }

std::u16string ToUpper(std::u16string_view text)
{
    return MapCodePoints(text, [](char32_t c) { return ToUpper(c); });
}

std::u16string ToLower(std::u16string_view text)
{
    return MapCodePoints(text, [](char32_t c) { return ToLower(c); });
}

char32_t FoldCase(char32_t c, bool removeDiacritics)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (!IsCodePoint(c) || !InUnicode61(c))
        return c;
    const auto folded = static_cast<char32_t>(u_foldCase(AsIcu(c), U_FOLD_CASE_DEFAULT));
    return removeDiacritics && folded < 0x10000 ? WithoutDiacritic(folded) : folded;
}

std::u16string FoldCase(std::u16string_view text, bool removeDiacritics)
{
    return MapCodePoints(text, [removeDiacritics](char32_t c) {
        const char32_t folded = FoldCase(c, removeDiacritics);
        return folded == 0 && c != 0 ? kDropped : folded;
    });
}

bool NormalizeNfkc(std::u16string_view text, std::u16string& out)
{
    const UNormalizer2* normalizer = Nfkc();
    if (!normalizer || text.size() > static_cast<size_t>(INT32_MAX / 2))
        return false;
    const auto length = static_cast<int32_t>(text.size());
    std::u16string result(text.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = unorm2_normalize(normalizer, text.data(), length, result.data(),
                                      static_cast<int32_t>(result.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.assign(static_cast<size_t>(needed), u'\0');
        status = U_ZERO_ERROR;
        needed = unorm2_normalize(normalizer, text.data(), length, result.data(), needed, &status);
    }
    if (U_FAILURE(status))
        return false;
    result.resize(static_cast<size_t>(needed));
    out = std::move(result);
    return true;
}

namespace {

constexpr char16_t kSyllableFirst = 0xAC00;
constexpr char16_t kSyllableLast = 0xD7A3;
constexpr char16_t kLeadingBase = 0x1100;
constexpr char16_t kVowelBase = 0x1161;
constexpr char16_t kTrailingBase = 0x11A7;
constexpr int kVowelCount = 21;
constexpr int kTrailingCount = 28;
constexpr int kLeadingCount = 19;
constexpr int kSyllablesPerLeading = kVowelCount * kTrailingCount;  // 588

}  // namespace

std::u16string DecomposeHangul(std::u16string_view text, bool mapCompatibilityJamo)
{
    const UNormalizer2* compatibility = mapCompatibilityJamo ? Nfkc() : nullptr;
    std::u16string out;
    out.reserve(text.size() * 3);
    for (const char16_t c : text) {
        if (mapCompatibilityJamo && c >= 0x3131 && c <= 0x318D) {
            const std::u16string jamo = RawDecomposition(compatibility, c);
            out += jamo.size() == 1 ? jamo : std::u16string(1, c);
        } else if (c >= kSyllableFirst && c <= kSyllableLast) {
            const int s = c - kSyllableFirst;
            out += static_cast<char16_t>(kLeadingBase + s / kSyllablesPerLeading);
            out += static_cast<char16_t>(kVowelBase + (s % kSyllablesPerLeading) / kTrailingCount);
            if (s % kTrailingCount != 0)
                out += static_cast<char16_t>(kTrailingBase + s % kTrailingCount);
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string ComposeHangul(std::u16string_view text)
{
    const auto isLeading = [](char16_t c) { return c >= kLeadingBase && c < kLeadingBase + kLeadingCount; };
    const auto isVowel = [](char16_t c) { return c >= kVowelBase && c < kVowelBase + kVowelCount; };
    const auto isTrailing = [](char16_t c) { return c > kTrailingBase && c < kTrailingBase + kTrailingCount; };
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && isLeading(text[i]) && isVowel(text[i + 1])) {
            int syllable = kSyllableFirst + (text[i] - kLeadingBase) * kSyllablesPerLeading +
                (text[i + 1] - kVowelBase) * kTrailingCount;
            i += 1;
            if (i + 1 < text.size() && isTrailing(text[i + 1])) {
                syllable += text[i + 1] - kTrailingBase;
                i += 1;
            }
            out += static_cast<char16_t>(syllable);
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- Collation ----

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// One collator per thread and locale: an ICU collator is not to be used by
// two threads at once, and opening one costs far more than a comparison.
struct CachedCollator {
    std::string locale;
    std::unique_ptr<UCollator, CollatorCloser> collator;
};

UCollator* LogicalCollator(std::u16string_view localeTag)
{
    std::u16string tag(localeTag);
    if (tag.empty()) {
        char16_t name[LOCALE_NAME_MAX_LENGTH] = {};
        if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SNAME, name, LOCALE_NAME_MAX_LENGTH) > 0)
            tag = name;
    }
    std::string locale = Utf16ToUtf8(tag);
    std::replace(locale.begin(), locale.end(), '-', '_');

    thread_local CachedCollator cached;
    if (cached.collator && cached.locale == locale)
        return cached.collator.get();

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status))
        return nullptr;
    cached.locale = std::move(locale);
    cached.collator = std::move(collator);
    return cached.collator.get();
}

}  // namespace

bool CompareLogical(std::u16string_view a, std::u16string_view b, std::u16string_view localeTag, int& result)
{
    UCollator* collator = LogicalCollator(localeTag);
    if (!collator || a.size() > INT32_MAX || b.size() > INT32_MAX)
        return false;
    const UCollationResult order = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()),
                                                static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                                                static_cast<int32_t>(b.size()));
    result = order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
    return true;
}

}  // namespace winx
