#include "qbclient/core/net/WinInetErrorName.h"

#include <gtest/gtest.h>

TEST(WinInetErrorNameTest, NamesAndFallbacks)
{
    EXPECT_EQ(GetWinInetErrorName(0), u"SUCCESS");
    EXPECT_EQ(GetWinInetErrorName(12001), u"INTERNET_OUT_OF_HANDLES");
    EXPECT_EQ(GetWinInetErrorName(12007), u"INTERNET_NAME_NOT_RESOLVED");
    EXPECT_EQ(GetWinInetErrorName(12057), u"INTERNET_SEC_CERT_REV_FAILED");
    EXPECT_EQ(GetWinInetErrorName(12150), u"HTTP_HEADER_NOT_FOUND");
    EXPECT_EQ(GetWinInetErrorName(12175), u"INTERNET_DECODING_FAILED");
    // Outside the table: the system's text, or the digits.
    EXPECT_FALSE(GetWinInetErrorName(12035).IsEmpty());
    EXPECT_NE(GetWinInetErrorName(12035), u"INTERNET_SEC_CERT_DATE_INVALID");
    EXPECT_EQ(GetWinInetErrorName(4000000000u), u"4000000000");
}
