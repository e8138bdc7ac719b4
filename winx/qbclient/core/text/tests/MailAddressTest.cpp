#include "qbclient/core/text/MailAddress.h"

#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/encoding/Utf8ToCString.h"

#include <gtest/gtest.h>

TEST(MailAddressTest, FormsTheAddressOnlyWhenComplete)
{
    const MailAddressPtr full = MakeMailAddress(u"Ann Lee", u"ann", u"example.org");
    EXPECT_EQ(full->GetDisplayName(), CString(u"Ann Lee"));
    EXPECT_EQ(full->GetAddress(), CString(u"ann@example.org"));
    EXPECT_TRUE(MakeMailAddress(u"Ann", u"ann", u"")->GetAddress().IsEmpty());
    EXPECT_TRUE(MakeMailAddress(u"Ann", u"", u"example.org")->GetAddress().IsEmpty());
}

TEST(MailAddressTest, SmallSharedTexts)
{
    CString size;
    FormatByteSize(size, 1536, 0);
    EXPECT_EQ(size, CString(u"1.5 KB"));
    FormatByteSize(size, 1536, kByteSizeNoDecimals);
    EXPECT_EQ(size, CString(u"2 KB"));
    FormatByteSize(size, 512, 0);
    EXPECT_EQ(size, CString(u"512 B"));

    EXPECT_TRUE(Utf8ToCString(nullptr).IsEmpty());
    EXPECT_TRUE(Utf8ToCString("").IsEmpty());
    EXPECT_EQ(Utf8ToCString("A\xC3\xA9"), CString(u"Aé"));
}
