#include "platform/Fonts.h"

#include <gtest/gtest.h>

namespace {

TEST(FontsTest, OnlyInstalledFamiliesCount)
{
    // DejaVu comes with fontconfig's own dependencies on this system.
    EXPECT_TRUE(winx::IsFontFamilyInstalled(u"DejaVu Sans"));
    EXPECT_TRUE(winx::IsFontFamilyInstalled(u"dejavu sans"));
    // A face that only an alias could stand in for is not installed.
    EXPECT_FALSE(winx::IsFontFamilyInstalled(u"Coralink No Such Face"));
    EXPECT_FALSE(winx::IsFontFamilyInstalled(u""));
}

TEST(FontsTest, InstalledNamesAreSpelledAsTheFontSpellsThem)
{
    EXPECT_EQ(winx::InstalledFontFamilyName(u"dejavu sans"), CString(u"DejaVu Sans"));
    // Tahoma is drawn with an alias, but is not installed.
    EXPECT_TRUE(winx::InstalledFontFamilyName(u"Tahoma").IsEmpty());
}

}  // namespace
