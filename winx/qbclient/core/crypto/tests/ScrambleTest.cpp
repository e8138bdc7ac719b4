#include "qbclient/core/crypto/Scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScrambleTest, ScramblingIsItsOwnInverse)
{
    const char16_t* plain = u"dummy-client-id:0123456789abcdef";
    CString scrambled;
    UnscrambleString(scrambled, plain);  // the rule produces the stored form too
    ASSERT_EQ(scrambled.GetLength(), CString(plain).GetLength());
    EXPECT_NE(scrambled, CString(plain));
    for (int i = 0; i < scrambled.GetLength(); ++i) {
        EXPECT_NE(scrambled[i], 0);
        EXPECT_FALSE(scrambled[i] >= 0xD800 && scrambled[i] <= 0xDFFF);
    }
    CString back;
    EXPECT_EQ(UnscrambleString(back, scrambled), CString(plain));
}

TEST(ScrambleTest, ResultEndsAtItsFirstNul)
{
    // A stored form whose third unit decodes to NUL.
    std::u16string stored(u"ab\0d", 4);
    CString keys;
    UnscrambleString(keys, std::u16string(4, u'\x0001').c_str());
    for (int i = 0; i < 4; ++i)
        stored[static_cast<size_t>(i)] = static_cast<char16_t>(stored[static_cast<size_t>(i)] ^ keys[i] ^ 1);
    CString out;
    EXPECT_EQ(UnscrambleString(out, stored.c_str()), CString(u"ab"));
    EXPECT_EQ(UnscrambleString(out, nullptr), CString());
}

}  // namespace
