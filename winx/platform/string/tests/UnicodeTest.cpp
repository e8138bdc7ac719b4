#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

using namespace winx;

TEST(UnicodeTest, Utf8RoundTripsEveryPlane)
{
    const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
}

TEST(UnicodeTest, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case { std::string input; std::u16string expected; };
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD"},            // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},        // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a\xE2\x82", u"a\uFFFD"},              // truncated
        {"\xE2\x82x", u"\uFFFDx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.input;
        std::u16string out = u"kept";
        EXPECT_FALSE(TryUtf8ToUtf16(c.input, out));
        EXPECT_EQ(out, u"kept");
        EXPECT_FALSE(IsValidUtf8(c.input));
    }
}

TEST(UnicodeTest, LoneSurrogatesAreRejected)
{
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    std::string out;
    EXPECT_FALSE(TryUtf16ToUtf8(std::u16string(1, u'\xDC00'), out));
    EXPECT_TRUE(TryUtf16ToUtf8(u"\U0001F600", out));
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

TEST(UnicodeTest, CharacterClasses)
{
    struct Case { char32_t c; bool letter, digit, space, alphanumeric, cjk; };
    const Case cases[] = {
        {U'a', true, false, false, true, false},
        {U'7', false, true, false, true, false},
        {U'\u0663', false, true, false, true, false},     // Arabic-Indic three
        {U'\u00B2', false, false, false, true, false},    // superscript two: a number, not a digit
        {U'\u0301', false, false, false, true, false},    // combining acute keeps a word whole
        {U'\u4E2D', true, false, false, true, true},
        {U'\u3042', true, false, false, true, true},      // Hiragana
        {U'\uD55C', true, false, false, true, false},     // Hangul writes spaces: not CJK
        {U'\u3001', false, false, false, false, true},    // ideographic comma
        {U'\U00020000', true, false, false, true, true},
        {U'\u3000', false, false, true, false, true},
        {U'\u00A0', false, false, true, false, false},
        {U'\t', false, false, true, false, false},
        {U'-', false, false, false, false, false},
        {0xD800, false, false, false, false, false},
        {0x110000, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(IsLetter(c.c), c.letter);
        EXPECT_EQ(IsDigit(c.c), c.digit);
        EXPECT_EQ(IsSpace(c.c), c.space);
        EXPECT_EQ(IsAlphanumeric(c.c), c.alphanumeric);
        EXPECT_EQ(IsCJK(c.c), c.cjk);
    }
    EXPECT_TRUE(IsUpper(U'\u00C9'));
    EXPECT_TRUE(IsLower(U'\u00E9'));
    EXPECT_FALSE(IsUpper(U'\u4E2D'));
}

TEST(UnicodeTest, SimpleCaseMappingsAndFolding)
{
    struct Case { char32_t c; char32_t upper, lower, folded, withoutDiacritic; };
    const Case cases[] = {
        {U'A', U'A', U'a', U'a', U'a'},
        {U'\u00C9', U'\u00C9', U'\u00E9', U'\u00E9', U'e'},
        {U'\u00DF', U'\u00DF', U'\u00DF', U'\u00DF', U'\u00DF'},   // no expansion
        {U'\u0130', U'\u0130', U'i', U'\u0130', U'i'},             // kept by simple folding
        {U'\u03C2', U'\u03A3', U'\u03C2', U'\u03C3', U'\u03C3'},
        {U'\u01D5', U'\u01D5', U'\u01D6', U'\u01D6', U'\u01D6'},   // two marks: kept
        {U'\u0301', U'\u0301', U'\u0301', U'\u0301', 0},           // a removed mark
        {U'\U00010400', U'\U00010400', U'\U00010428', U'\U00010428', U'\U00010428'},
        {U'\uAB70', U'\u13A0', U'\uAB70', U'\uAB70', U'\uAB70'},   // newer than unicode61: not folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(ToUpper(c.c), c.upper);
        EXPECT_EQ(ToLower(c.c), c.lower);
        EXPECT_EQ(FoldCase(c.c), c.folded);
        EXPECT_EQ(FoldCase(c.c, true), c.withoutDiacritic);
    }
    const std::u16string text = u"\u00C9t\u00C9 E\u0301\U00010400" + std::u16string(1, u'\xDC00');
    EXPECT_EQ(FoldCase(text), u"\u00E9t\u00E9 e\u0301\U00010428" + std::u16string(1, u'\xDC00'));
    EXPECT_EQ(FoldCase(text, true), u"ete e\U00010428" + std::u16string(1, u'\xDC00'));
    EXPECT_EQ(ToUpper(u"stra\u00DFe"), u"STRA\u00DFE");
    EXPECT_EQ(ToLower(u"\U00010400X"), u"\U00010428x");
}

// Debian's SQLite library exports its unicode61 folding; where it does, our
// folding must agree with it for every code point, with and without
// diacritic removal.
TEST(UnicodeTest, FoldingMatchesSqliteUnicode61)
{
    using Fold = int (*)(int, int);
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        GTEST_SKIP() << "no SQLite library to compare with";
    const std::unique_ptr<void, int (*)(void*)> closer(library, dlclose);
    const auto sqliteFold = reinterpret_cast<Fold>(dlsym(library, "sqlite3FtsUnicodeFold"));
    if (!sqliteFold)
        GTEST_SKIP() << "this SQLite library does not export its folding";
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        for (const bool removeDiacritics : {false, true}) {
            const auto expected = static_cast<char32_t>(sqliteFold(static_cast<int>(c), removeDiacritics ? 1 : 0));
            if (FoldCase(c, removeDiacritics) != expected) {
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " folds to "
                              << static_cast<unsigned>(FoldCase(c, removeDiacritics)) << ", SQLite gives "
                              << static_cast<unsigned>(expected) << (removeDiacritics ? " (diacritics removed)" : "");
                ++mismatches;
            }
        }
    }
}

TEST(UnicodeTest, NfkcNormalisation)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"\uFB01", u"fi"},                    // ligature
        {u"\uFF21\uFF11", u"A1"},              // fullwidth
        {u"e\u0301", u"\u00E9"},               // composed
        {u"\u00B2\u2460", u"21"},
        {u"\uFDFA", u"\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064A\u0647 \u0648\u0633\u0644\u0645"},
        {u"\u1100\u1161", u"\uAC00"},
        {u"", u""},
    };
    for (const auto& [input, expected] : cases) {
        std::u16string out = u"old";
        EXPECT_TRUE(NormalizeNfkc(input, out));
        EXPECT_EQ(out, expected) << Utf16ToUtf8(input);
    }
}

TEST(UnicodeTest, HangulDecompositionAndComposition)
{
    struct Case { std::u16string text; bool mapJamo; std::u16string decomposed; };
    const Case cases[] = {
        {u"\uAC00", false, u"\u1100\u1161"},
        {u"\uD55C\uAE00", false, u"\u1112\u1161\u11AB\u1100\u1173\u11AF"},
        {u"a\uD7A3", false, u"a\u1112\u1175\u11C2"},
        {u"\u3131\u3133\u3140\u318E", true, u"\u1100\u11AA\u111A\u318E"},
        {u"\u3131", false, u"\u3131"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecomposeHangul(c.text, c.mapJamo), c.decomposed) << Utf16ToUtf8(c.text);
        if (!c.mapJamo) {
            EXPECT_EQ(ComposeHangul(c.decomposed), c.text) << Utf16ToUtf8(c.text);
        }
    }
    EXPECT_EQ(ComposeHangul(u"\u1100x\u1161\u11A8"), u"\u1100x\u1161\u11A8");  // no leading consonant before the vowel
}
