#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BufferTextTest, TextConstructorKeepsTheTerminator)
{
    const CBuffer buffer(u"abc");
    ASSERT_EQ(buffer.GetSize(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 4), std::string("abc\0", 4));
    EXPECT_EQ(buffer.ToStdString(), "abc");
    EXPECT_EQ(buffer.ToCString(), CString(u"abc"));

    const CBuffer none(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_EQ(none.GetCapacity(), 0u);
    EXPECT_EQ(none.ToStdString(), "");
}

TEST(BufferTextTest, AppendUtf8GrowsAsItGoes)
{
    CBuffer buffer;
    std::u16string text;
    for (int i = 0; i < 300; ++i)
        text += u"\u00E9\U0001F600x";
    EXPECT_EQ(buffer.AppendUtf8(text.data(), static_cast<UINT>(text.size())), 300u * 7);
    EXPECT_EQ(buffer.GetSize(), 300u * 7);
    EXPECT_EQ(buffer.ToCString(), CString(text));
    EXPECT_EQ(buffer.AppendUtf8(text.data(), 0), 0u);
    const char16_t lone[] = {0xDC00};
    EXPECT_EQ(buffer.AppendUtf8(lone, 1), 1u);
    EXPECT_EQ(buffer.ToStdString().back(), '?');
}

TEST(BufferTextTest, StdStringKeepsInnerNulsUnlessTheLastByteIsNul)
{
    CBuffer buffer;
    buffer.Append("a\0b", 3);
    EXPECT_EQ(buffer.ToStdString(), std::string("a\0b", 3));
    buffer.Append("", 1);
    EXPECT_EQ(buffer.ToStdString(), "a");
    EXPECT_EQ(buffer.ToCString(), CString(u"a"));
}

}  // namespace
