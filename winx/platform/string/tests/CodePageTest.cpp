#include "platform/CodePage.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Decode(UINT codePage, const std::string& bytes, DWORD flags = 0)
{
    const int needed = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string text(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), needed),
                  needed);
    }
    return text;
}

}  // namespace

TEST(CodePageTest, DecodesNamedCodePages)
{
    struct Case {
        UINT codePage;
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {CP_ACP, "Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},  // the ANSI code page is UTF-8
        {CP_UTF8, "\xE2\x82\xAC", u"€"},
        {1252, "\x80\xE9", u"€é"},
        {28591, "\xE9\xFF", u"éÿ"},
        {437, "\x82\xE1", u"éß"},
        {28599, "\xDD\xFD", u"İı"},
        {28595, "\xB0", u"А"},
        {20866, "\xC1", u"а"},
        {932, "\x82\xA0", u"あ"},
        {936, "\xC4\xE3", u"你"},
        {1200, std::string("h\0i\0", 4), u"hi"},
        {1201, std::string("\0h\0i", 4), u"hi"},
        {50220, "\x1B$B$\"\x1B(B", u"あ"},
        {500, "\xC1", u"A"},               // EBCDIC
        {20127, "a\x80", u"a\uFFFD"},      // a byte outside ASCII
        {CP_UTF8, "a\xC0\xAF", u"a\uFFFD\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.expected) << c.codePage;
}

TEST(CodePageTest, RefusesWhatItCannotDecode)
{
    char16_t out[8];
    // A code page this platform does not carry (ISCII Devanagari).
    EXPECT_FALSE(winx::IsCodePageValid(57002));
    EXPECT_EQ(MultiByteToWideChar(57002, 0, "a", 1, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Strict decoding of a byte that is not ASCII.
    EXPECT_EQ(MultiByteToWideChar(20127, MB_ERR_INVALID_CHARS, "a\x80", 2, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // Too little room.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, out, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // -1 counts the terminating NUL, which is decoded too.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, out, 8), 3);
    EXPECT_EQ(out[2], u'\0');
}
