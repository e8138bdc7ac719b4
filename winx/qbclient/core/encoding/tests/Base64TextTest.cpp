#include "qbclient/core/encoding/Base64Text.h"

#include "qbclient/core/buffers/Buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string BytesOf(const CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

}  // namespace

TEST(Base64TextTest, AppendsBase64)
{
    CString text(u"x=");
    EXPECT_TRUE(AppendBase64ToString("abc", 3, text));
    EXPECT_EQ(text, CString(u"x=YWJj"));
    CString two;
    EXPECT_TRUE(AppendBase64ToString("ab", -1, two));
    EXPECT_EQ(two, CString(u"YWI="));
    CString none;
    EXPECT_TRUE(AppendBase64ToString("", 0, none));
    EXPECT_TRUE(none.IsEmpty());

    // Longer input is encoded 57 bytes at a time, without line breaks.
    const std::string bytes(100, '\xA5');
    CString longText;
    EXPECT_TRUE(AppendBase64ToString(bytes.data(), static_cast<int>(bytes.size()), longText));
    EXPECT_EQ(longText.GetLength(), 136);
    EXPECT_EQ(longText.Find(u'\n'), -1);

    CBuffer decoded;
    EXPECT_TRUE(Base64DecodeToBuffer(longText, decoded));
    EXPECT_EQ(BytesOf(decoded), bytes);
}

TEST(Base64TextTest, DecodesOrFails)
{
    struct Case {
        const char16_t* text;
        bool ok;
        std::string bytes;  // what the buffer holds afterwards
    };
    const Case cases[] = {
        {u"YWJj", true, "abc"},
        {u"YWJ", false, ""},
        {u"", true, ""},
        {u"YW\u0141j", false, ""},    // outside ASCII: refused, not read as its low byte
        {u"YWJj\r\nYWJj", false, ""}, // line breaks are not accepted
    };
    for (const Case& c : cases) {
        CBuffer buffer;
        EXPECT_EQ(Base64DecodeToBuffer(CString(c.text), buffer), c.ok);
        EXPECT_EQ(BytesOf(buffer), c.bytes);
    }
}

TEST(Base64TextTest, KeepsEarlierBlocksWhenALaterOneFails)
{
    // 76 characters (57 bytes) decode as one block; the broken tail fails.
    std::u16string text(76, u'A');
    text += u"QQ";
    CBuffer buffer;
    buffer.Append("pre", 3);
    EXPECT_FALSE(Base64DecodeToBuffer(CString(text), buffer));
    EXPECT_EQ(buffer.GetSize(), 3u + 57u);
}
