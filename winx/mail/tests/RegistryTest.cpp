// The registries: standard rows, lookups, caller registrations and the
// Cyrillic converters.

#include "ImaTestSupport.h"

using namespace imatest;

using ImaRegistryTest = CImaTest;

TEST_F(ImaRegistryTest, StandardRowsAnswerLookups)
{
    EXPECT_STREQ(ImaGetRegisteredCharsetStr(0x000A), "us-ascii");
    EXPECT_EQ(ImaGetRegisteredCharsetId("ASCII"), 0x000A);
    EXPECT_EQ(ImaGetRegisteredContentTypeId("image/x-png"), 0xFFFF);
    EXPECT_EQ(ImaGetRegisteredContentTypeId("image"), 0x0200);
    EXPECT_EQ(ImaGetRegisteredContentTypeId("TEXT/HTML"), 0x0191);
    EXPECT_STREQ(ImaGetRegisteredContentTypeStr(0x07F1), "application/ms-tnef");
    EXPECT_EQ(ImaGetRegisteredContentXferId("Base64"), 0x0004);
    EXPECT_STREQ(ImaGetRegisteredContentXferStr(0x8001), "x-uuencode");
    EXPECT_EQ(ImaGetRegisteredContentDispId("attachment"), 0x0002);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldId("content-type"), 0x0102);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldId("X-Unknown"), 0);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldIndex(0x0102), 25);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldIndex(0x0999), -1);
    EXPECT_NE(ImaGetRegisteredHeaderFieldPtr(0x0007), nullptr);  // the Date parser
    EXPECT_EQ(ImaGetRegisteredHeaderFieldPtr(0x0002), nullptr);
}

TEST_F(ImaRegistryTest, CallerRegistrations)
{
    EXPECT_EQ(ImaRegisterHeaderField("Content-Location", 0x0107, nullptr), 1);
    EXPECT_EQ(ImaRegisterHeaderField("Content-Location", 0x0107, nullptr), 1);
    EXPECT_EQ(ImaRegisterHeaderField("Content-Location", 0x0108, nullptr), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_STATE);
    EXPECT_EQ(ImaGetRegisteredHeaderFieldId("content-location"), 0x0107);
    EXPECT_EQ(ImaRegisterContentType("text/xml", 0x0192, nullptr), 1);
    EXPECT_EQ(ImaUnregisterContentType(0x0192), 1);
    EXPECT_EQ(ImaUnregisterContentType(0x0192), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_UNREGISTERED);

    EXPECT_EQ(ImaUnregisterCharset(0x8001), 1);
    EXPECT_STREQ(ImaGetRegisteredCharsetStr(0x8001), "koi8-u");

    LSZ* own = nullptr;
    const IMASTDSTRING rows[] = {{1, "one", nullptr}, {2, "two", nullptr}, {3, "one", nullptr}};
    EXPECT_EQ(ImaRegisterStdStrings(&own, rows, 0), 1);
    EXPECT_EQ(ImaRegisterStdStrings(&own, rows, 3), 0);  // stops at the clash
    EXPECT_EQ(ImaListCount(own), 2);
    EXPECT_EQ(ImaGetRegisteredStringById(2, own), own->plszNext);
    EXPECT_EQ(ImaGetRegisteredStringByString("TWO", own), own->plszNext);
    EXPECT_EQ(ImaUnregisterAllStrings(&own), 1);
    EXPECT_EQ(own, nullptr);
}

TEST_F(ImaRegistryTest, CyrillicConversions)
{
    struct Case {
        uint16_t charset;
        bool fromCharset;
        unsigned char in;
        unsigned char out;
    };
    const Case cases[] = {
        {0x8001, false, 0xC0, 0xE1},  // А into koi8-r
        {0x8001, true, 0xE1, 0xC0},
        {0x8001, true, 0x80, '?'},    // a box-drawing byte of koi8-r
        {0x8001, false, 0xA8, 0xB3},  // Ё
        {0x8002, false, 0xFF, 0xEF},  // я into cp866
        {0x8002, true, 0xF1, 0xB8},   // ё from cp866
        {0x0005, false, 0xC0, 0xB0},  // А into iso-8859-5
        {0x0005, true, 0x85, 0xC5},   // iso-8859-5 controls read as capitals
        {0x0005, true, 0xA6, 'I'},    // a look-alike
        {0x0005, true, 0xFD, 0x15},
        {0x0005, false, 0xB9, '?'},   // № has no place
    };
    for (const Case& c : cases) {
        char text[] = {'a', static_cast<char>(c.in), '\0'};
        const int converted = c.fromCharset ? ImaConvertFromCharset(text, IMA_ZT, c.charset)
                                            : ImaConvertToCharset(text, 2, c.charset);
        EXPECT_EQ(converted, 1);
        EXPECT_EQ(text[0], 'a');
        EXPECT_EQ(static_cast<unsigned char>(text[1]), c.out) << std::hex << c.charset << " " << int(c.in);
    }
    char text[] = "\xC0";
    EXPECT_EQ(ImaConvertToCharset(text, IMA_ZT, 0x8004), 0);  // no converter
    EXPECT_EQ(ImaConvertToCharset(nullptr, 0, 0x8001), 0);
}
