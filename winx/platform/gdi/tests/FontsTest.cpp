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

}  // namespace
