#include "platform/MediaTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MediaTypesTest, TableLookupByExtension)
{
    const std::string table = "# comment line text/x-none none\n"
                              "text/css\t\t\tcss\n"
                              "application/x-first  dup  Both\n"
                              "application/x-second dup\r\n"
                              "image/x-lonely\n"
                              "audio/ogg oga ogg # trailing comment opus\n";
    struct Case {
        const char16_t* extension;
        const char* type;  // empty: none
    };
    const Case cases[] = {
        {u".css", "text/css"}, {u"CSS", "text/css"},        {u".dup", "application/x-first"},
        {u".both", "application/x-first"},                  {u".ogg", "audio/ogg"},
        {u".opus", ""},        {u".none", ""},              {u".lonely", ""},
        {u"", ""},             {u".", ""},
    };
    for (const Case& c : cases) {
        CString type = u"unchanged";
        EXPECT_EQ(winx::FindContentTypeInTable(table, c.extension, type), *c.type != 0) << CString(c.extension).ToUtf8();
        EXPECT_EQ(type.ToUtf8(), *c.type ? c.type : "unchanged");
    }
}

TEST(MediaTypesTest, SystemTableKnowsCommonTypes)
{
    CString type;
    ASSERT_TRUE(winx::QuerySystemContentType(u".css", type)) << "the media-types package provides /etc/mime.types";
    EXPECT_EQ(type.ToUtf8(), "text/css");
    EXPECT_FALSE(winx::QuerySystemContentType(u".no-such-extension", type));
}

}  // namespace
