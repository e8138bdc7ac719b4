#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONStream.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/json/JSONWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace {

std::u16string Text(const CJSONValue& value, UINT flags)
{
    CString text;
    EXPECT_TRUE(value.ToString(text, flags));
    return text.Str();
}

// b (number 1) and a (string x).
std::unique_ptr<CJSONObject> SmallObject()
{
    auto object = std::make_unique<CJSONObject>();
    object->SetNumber(u"b", 1);
    object->SetString(u"a", u"x");
    return object;
}

// A stream that takes a given number of writes, then fails.
class CFailingStream final : public IJSONStream {
public:
    explicit CFailingStream(int writesAllowed) : m_writesLeft(writesAllowed) {}
    bool Read(char16_t*, UINT, UINT& count) override
    {
        count = 0;
        return false;
    }
    bool Write(const char16_t* units, UINT count) override
    {
        ++m_calls;
        if (m_writesLeft-- <= 0)
            return false;
        m_text.append(units, count);
        return true;
    }
    int m_calls = 0;
    std::u16string m_text;

private:
    int m_writesLeft;
};

TEST(JSONWriterTest, LayoutUsesTabsCrLfAndSpacedColons)
{
    EXPECT_EQ(Text(*SmallObject(), 0), u"{\r\n\t\"a\" : \"x\",\r\n\t\"b\" : 1\r\n}\r\n");
    EXPECT_EQ(Text(*SmallObject(), JSON_COMPACT), u"{\"a\":\"x\",\"b\":1}");

    CJSONArray outer;
    outer.AddArray();
    EXPECT_EQ(Text(outer, JSON_COMPACT), u"[[]]");
    EXPECT_EQ(Text(outer, 0), u"[\r\n\t[\r\n\t]\r\n]\r\n");

    CJSONObject empty;
    EXPECT_EQ(Text(empty, 0), u"{\r\n}\r\n");
    EXPECT_EQ(Text(empty, JSON_COMPACT), u"{}");
    EXPECT_EQ(Text(CJSONBoolean(true), 0), u"true\r\n");
    EXPECT_EQ(Text(CJSONNull(), JSON_NO_NEWLINE), u"null");
}

TEST(JSONWriterTest, NestedContainersIndentOneTabPerLevel)
{
    CJSONObject root;
    CJSONArray* list = root.AddArray(u"list");
    list->Add(std::make_unique<CJSONNumber>(1));
    CJSONObject* item = list->AddObject();
    item->SetString(u"k", u"v");
    item->AddObject(u"empty");
    root.SetBool(u"ok", false);

    EXPECT_EQ(Text(root, 0),
              u"{\r\n"
              u"\t\"list\" : [\r\n"
              u"\t\t1,\r\n"
              u"\t\t{\r\n"
              u"\t\t\t\"empty\" : {\r\n"
              u"\t\t\t},\r\n"
              u"\t\t\t\"k\" : \"v\"\r\n"
              u"\t\t}\r\n"
              u"\t],\r\n"
              u"\t\"ok\" : false\r\n"
              u"}\r\n");

    // At a deeper level the opening bracket is indented too, unless the
    // caller asks it not to be.
    CString text;
    CJSONStringStream stream(text, 0);
    ASSERT_TRUE(list->Write(stream, 0, 2));
    EXPECT_EQ(text.Str().substr(0, 8), u"\t\t[\r\n\t\t\t");
    text.Empty();
    CJSONStringStream stream2(text, 0);
    ASSERT_TRUE(CJSONNumber(5).Write(stream2, JSON_NO_INDENT, 3));
    EXPECT_EQ(text, u"5\r\n");
}

TEST(JSONWriterTest, NumbersAreIntegersOrSixDecimalsAndNeverNanOrInf)
{
    struct Case {
        double value;
        const char16_t* text;
    };
    const Case cases[] = {
        {3, u"3"},
        {-3.0, u"-3"},
        {-0.0, u"0"},
        {2147483647, u"2147483647"},
        {-2147483648.0, u"-2147483648"},
        {2147483648.0, u"2147483648"},
        {4294967296.0, u"4294967296"},
        {-9007199254740993.0, u"-9007199254740992"},
        {0, u"0"},
        {-9223372036854775808.0, u"-9223372036854775808"},
        {9223372036854775808.0, u"9223372036854775808.000000"},
        {0.25, u"0.250000"},
        {-0.5, u"-0.500000"},
        {1e-7, u"0.000000"},
        {1e20, u"100000000000000000000.000000"},
        {std::numeric_limits<double>::quiet_NaN(), u"null"},
        {std::numeric_limits<double>::infinity(), u"null"},
        {-std::numeric_limits<double>::infinity(), u"null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Text(CJSONNumber(c.value), JSON_COMPACT), c.text);
    }
}

TEST(JSONWriterTest, NonFiniteNumbersLeaveReadableText)
{
    CJSONObject object;
    object.Set(u"nan", std::make_unique<CJSONNumber>(std::numeric_limits<double>::quiet_NaN()));
    object.Set(u"inf", std::make_unique<CJSONNumber>(std::numeric_limits<double>::infinity()));
    std::string text;
    ASSERT_TRUE(object.ToStdString(text, 0));

    CJSONReader reader;
    std::unique_ptr<CJSONObject> read = reader.ParseObjectUtf8(text);
    ASSERT_NE(read, nullptr) << JSONErrorName(reader.GetError()).ToUtf8();
    ASSERT_NE(read->GetValue(u"nan"), nullptr);
    EXPECT_TRUE(read->GetValue(u"nan")->IsNull());
    EXPECT_TRUE(read->GetValue(u"inf")->IsNull());
}

TEST(JSONWriterTest, EscapingPlainAndForEmbedding)
{
    const CString text(u"\"\\'\x01\u00e9/\x7F\xD800\b\t\n\f\r");
    CString plain;
    AppendJSONEscaped(plain, text, 0);
    EXPECT_EQ(plain, u"\\\"\\\\'\\u0001\u00e9/\x7F\xD800\\b\\t\\n\\f\\r");
    CString embedded;
    AppendJSONEscaped(embedded, text, JSON_ESCAPED);
    EXPECT_EQ(embedded, u"\\\\\\\"\\\\\\\\\\'\\u0001\u00e9/\x7F\xD800\\\\b\\\\t\\\\n\\\\f\\\\r");

    EXPECT_EQ(Text(CJSONString(CString(u"a\"b")), JSON_COMPACT), u"\"a\\\"b\"");
    EXPECT_EQ(Text(CJSONString(CString(u"a\"b")), JSON_COMPACT | JSON_ESCAPED), u"\\\"a\\\\\\\"b\\\"");
    CJSONObject object;
    object.SetString(u"k'", u"v");
    EXPECT_EQ(Text(object, JSON_COMPACT | JSON_ESCAPED), u"{\\\"k\\'\\\":\\\"v\\\"}");
    // A NUL unit inside a value is escaped, so it cannot end the text.
    EXPECT_EQ(Text(CJSONString(CString(std::u16string(u"a\0b", 3))), JSON_COMPACT), u"\"a\\u0000b\"");
}

TEST(JSONWriterTest, OutputsAppendAndTakeTheirEncoding)
{
    CString text(u"prefix:");
    ASSERT_TRUE(SmallObject()->ToString(text, JSON_COMPACT));
    EXPECT_EQ(text, u"prefix:{\"a\":\"x\",\"b\":1}");

    CString withBom;
    ASSERT_TRUE(CJSONNumber(1).ToString(withBom, JSON_COMPACT | JSON_BOM));
    EXPECT_EQ(withBom, u"\uFEFF1");

    std::string utf8("#");
    ASSERT_TRUE(CJSONString(CString(u"\u00e9")).ToStdString(utf8, JSON_COMPACT | JSON_BOM));
    EXPECT_EQ(utf8, "#\"\xC3\xA9\"");  // no BOM into a string that holds text
    std::string fresh;
    ASSERT_TRUE(CJSONString(CString(u"\u00e9")).ToStdString(fresh, JSON_COMPACT | JSON_BOM));
    EXPECT_EQ(fresh, "\xEF\xBB\xBF\"\xC3\xA9\"");

    CBuffer utf16;
    ASSERT_TRUE(CJSONArray().ToBuffer(utf16, JSON_COMPACT | JSON_UTF16 | JSON_BOM));
    ASSERT_EQ(utf16.GetSize(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(utf16.GetData()), 6), std::string("\xFF\xFE[\0]\0", 6));
    CBuffer bytes;
    ASSERT_TRUE(CJSONString(CString(u"\u00e9")).ToBuffer(bytes, JSON_COMPACT));
    EXPECT_EQ(bytes.ToStdString(), "\"\xC3\xA9\"");
}

TEST(JSONWriterTest, StopsAtTheFirstFailedWrite)
{
    CFailingStream stream(2);
    EXPECT_FALSE(SmallObject()->Write(stream, 0, 0));
    EXPECT_EQ(stream.m_calls, 3);
    EXPECT_EQ(stream.m_text, u"{\r\n\t\"a\" : ");
}

TEST(JSONWriterTest, RoundTripsThroughEveryOutput)
{
    CJSONObject root;
    root.SetString(u"text", u"line\r\n\ttab \"quoted\" back\\slash / \u00e9 \xD83D\xDE00 \x01");
    root.AddString(u"nul", CString(std::u16string(u"a\0b", 3)));
    root.SetString(u"key with \"quotes\"", u"");
    root.SetNumber(u"int", -42);
    root.SetUInt(u"uint", 4000000000u);
    root.Set(u"big", std::make_unique<CJSONNumber>(1e20));
    root.Set(u"fraction", std::make_unique<CJSONNumber>(0.125));
    root.SetBool(u"yes", true);
    root.Set(u"none", std::make_unique<CJSONNull>());
    CJSONArray* list = root.AddArray(u"list");
    list->AddObject()->AddArray(u"deeper")->AddString(u"x");
    list->AddArray();
    list->AddObject();

    const std::u16string expected = Text(root, JSON_COMPACT);
    for (UINT flags : {0u, JSON_COMPACT, JSON_BOM}) {
        SCOPED_TRACE(flags);
        CJSONReader reader;
        CString text;
        ASSERT_TRUE(root.ToString(text, flags));
        std::unique_ptr<CJSONValue> fromText = reader.ParseString(text);
        ASSERT_NE(fromText, nullptr) << JSONErrorName(reader.GetError()).ToUtf8();
        EXPECT_EQ(Text(*fromText, JSON_COMPACT), expected);

        std::string utf8;
        ASSERT_TRUE(root.ToStdString(utf8, flags));
        std::unique_ptr<CJSONValue> fromUtf8 = reader.ParseStdString(utf8);
        ASSERT_NE(fromUtf8, nullptr) << JSONErrorName(reader.GetError()).ToUtf8();
        EXPECT_EQ(Text(*fromUtf8, JSON_COMPACT), expected);

        for (UINT encoding : {0u, JSON_UTF16}) {
            CBuffer buffer;
            ASSERT_TRUE(root.ToBuffer(buffer, flags | encoding));
            // A UTF-16 buffer without a BOM is read as UTF-16 only when told.
            CJSONBufferStream stream(buffer, encoding);
            CString decoded;
            char16_t block[256];
            UINT count = 0;
            while (stream.Read(block, 255, count))
                decoded.Append(block, static_cast<int>(count));
            std::unique_ptr<CJSONValue> fromBuffer = reader.ParseString(decoded);
            ASSERT_NE(fromBuffer, nullptr) << JSONErrorName(reader.GetError()).ToUtf8();
            EXPECT_EQ(Text(*fromBuffer, JSON_COMPACT), expected);
        }
    }
}

}  // namespace
