#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::u16string Compact(const CJSONValue& value)
{
    CString text;
    EXPECT_TRUE(value.ToString(text, JSON_COMPACT));
    return text.Str();
}

CString HomePath(const char* name)
{
    return CString((coralink::testing::TestHome() + "/" + name).c_str());
}

void WriteBytes(const CString& path, const std::string& bytes)
{
    std::ofstream out(path.ToUtf8(), std::ios::binary);
    out << bytes;
}

TEST(JSONReaderTest, MalformedInputGivesItsErrorCodeAndPosition)
{
    struct Case {
        std::u16string input;
        int error;
        int position;  // the offending character; the input's length at its end
    };
    const Case cases[] = {
        {u"", JSON_SYNTAX_ERROR, 0},
        {u" \t\r\n", JSON_SYNTAX_ERROR, 4},
        {u"@", JSON_SYNTAX_ERROR, 0},
        {u"\u00a0[]", JSON_SYNTAX_ERROR, 0},  // no white space but TAB, LF, CR, SPACE
        {u"[1 2]", JSON_SYNTAX_ERROR, 3},
        {u"[1,2", JSON_SYNTAX_ERROR, 4},
        {u"{\"a\":1 \"b\":2}", JSON_SYNTAX_ERROR, 7},
        {u"tru", JSON_SYNTAX_ERROR, 3},
        {u"nul!", JSON_SYNTAX_ERROR, 3},
        {u"{1:2}", JSON_MISSING_PAIR_NAME, 1},
        {u"{", JSON_MISSING_PAIR_NAME, 1},
        {u"{\"a\" 1}", JSON_MISSING_PAIR_SEPARATOR, 5},
        {u"{\"a\"", JSON_MISSING_PAIR_SEPARATOR, 4},
        {u"\"abc", JSON_UNTERMINATED_STRING, 4},
        {std::u16string(u"[\"a\0b\"]", 7), JSON_UNTERMINATED_STRING, 3},
        {u"[\"\\x\"]", JSON_BAD_ESCAPE_SEQUENCE, 3},
        {u"[\"\\", JSON_BAD_ESCAPE_SEQUENCE, 3},
        {u"[\"\\u12G4\"]", JSON_INVALID_HEX_NUMBER, 6},
        {u"[-]", JSON_INVALID_NUMBER, 2},
        {u"[1.]", JSON_INVALID_NUMBER, 3},
        {u"[1e]", JSON_INVALID_NUMBER, 3},
        {u"[1e+]", JSON_INVALID_NUMBER, 4},
        {u"[.5]", JSON_SYNTAX_ERROR, 1},
        {u"[+5]", JSON_SYNTAX_ERROR, 1},
        {u"[,1]", JSON_NO_ERROR, 0},
        {u"{\"a\":}", JSON_NO_ERROR, 0},
        {u"// comment\n1", JSON_SYNTAX_ERROR, 0},
        {u"['a']", JSON_SYNTAX_ERROR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.input).ToUtf8());
        CJSONReader reader;
        EXPECT_EQ(reader.ParseString(CString(c.input)), nullptr);
        EXPECT_EQ(JSONErrorName(reader.GetError()), JSONErrorName(c.error));
        EXPECT_EQ(reader.GetErrorPosition(), c.position);
    }
}

TEST(JSONReaderTest, AcceptsTheLenientFormsAndStopsAfterOneValue)
{
    struct Case {
        std::u16string input;
        std::u16string compact;
    };
    const Case cases[] = {
        {u"[1,2,]", u"[1,2]"},
        {u"{\"a\":1,}", u"{\"a\":1}"},
        {u"{} followed by anything", u"{}"},
        {u"[]", u"[]"},
        {u"truex", u"true"},
        {u" \r\n\tnull", u"null"},
        {u"007", u"7"},
        {u"\"tab\there\"", u"\"tab\\there\""},  // a raw control character
        {u"{\"k\":1,\"k\":2}", u"{\"k\":2}"},     // a repeated key keeps the last value
        {u"{\"b\":[true,false,null],\"a\":{\"\":\"\"}}", u"{\"a\":{\"\":\"\"},\"b\":[true,false,null]}"},
        {u"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"", u"\"\\\"\\\\/\\b\\f\\n\\r\\t\u00e9\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.input).ToUtf8());
        CJSONReader reader;
        std::unique_ptr<CJSONValue> value = reader.ParseString(CString(c.input));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(reader.GetError(), JSON_NO_ERROR);
        EXPECT_EQ(Compact(*value), c.compact);
    }
}

TEST(JSONReaderTest, NumbersAreDoubles)
{
    struct Case {
        const char* input;
        double value;
    };
    const Case cases[] = {
        {"1.5e-3", 0.0015}, {"-0", -0.0}, {"007", 7}, {"1E2", 100}, {"2e+1", 20},
        {"123456789012345678", 123456789012345678.0}, {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0},
        {"999999999999999", 999999999999999.0}, {"-000000000000012", -12.0},
        {"9007199254740993", 9007199254740992.0}, {"-0.0", -0.0},
        // Decimals: correctly rounded, whether short or longer than 15 digits.
        {"0.1", 0.1}, {"0.3", 0.3}, {"48.123456", 48.123456}, {"-2.000001", -2.000001},
        {"12345678901234.5", 12345678901234.5}, {"0.000000000000001", 1e-15},
        {"1234567890123.456", 1234567890123.456}, {"0.1234567890123456789", 0.1234567890123456789},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CJSONReader reader;
        std::unique_ptr<CJSONValue> value = reader.ParseStdString(c.input);
        ASSERT_NE(value, nullptr);
        ASSERT_TRUE(value->IsNumber());
        const double parsed = static_cast<CJSONNumber&>(*value).GetValue();
        EXPECT_EQ(parsed, c.value);
        EXPECT_EQ(std::signbit(parsed), std::signbit(c.value));
    }
}

TEST(JSONReaderTest, StringsKeepTheirTextAndTheLastTokenStaysReadable)
{
    CJSONReader reader;
    std::unique_ptr<CJSONValue> value = reader.ParseStdString("\"a top-level string\"");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(static_cast<CJSONString&>(*value).GetValue().Str(), u"a top-level string");
    EXPECT_EQ(reader.GetTokenText().Str(), u"a top-level string");

    std::unique_ptr<CJSONObject> object =
        reader.ParseObjectUtf8("{\"a rather long key\":\"a rather long value\",\"k\":[\"x\",\"y\"]}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetStringOrEmpty(u"a rather long key").Str(), u"a rather long value");
    CString element;
    ASSERT_NE(object->GetArray(u"k"), nullptr);
    ASSERT_TRUE(object->GetArray(u"k")->GetStringAt(1, element));
    EXPECT_EQ(element.Str(), u"y");
}

TEST(JSONReaderTest, MembersAreOrderedByKeyAndARepeatedKeyKeepsItsLastValue)
{
    CJSONReader reader;
    std::unique_ptr<CJSONObject> object = reader.ParseObjectUtf8(
        "{\"b\":1,\"\\u00e9\":2,\"a\":{\"y\":0,\"x\":0},\"b\":3,\"A\":4,\"b\":5,\"\":6}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Compact(*object), u"{\"\":6,\"A\":4,\"a\":{\"x\":0,\"y\":0},\"b\":5,\"\u00e9\":2}");
    EXPECT_EQ(object->GetCount(), 5);

    // The parsed object takes further members in their place.
    object->SetNumber(u"B", 7);
    object->SetNumber(u"b", 8);
    ASSERT_TRUE(object->Remove(u"a"));
    EXPECT_EQ(Compact(*object), u"{\"\":6,\"A\":4,\"B\":7,\"b\":8,\"\u00e9\":2}");
    int value = 0;
    EXPECT_TRUE(object->GetInt(u"\u00e9", value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(object->Detach(u"zz"), nullptr);

    // A large object (beyond the small-object sort) the same way.
    std::string large = "{";
    for (int key = 99; key >= 30; --key)
        large += "\"k" + std::to_string(key) + "\":" + std::to_string(key) + ",";
    large += "\"k50\":-1}";
    object = reader.ParseObjectUtf8(large);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetCount(), 70);
    EXPECT_EQ(object->begin()->first.Str(), u"k30");
    EXPECT_TRUE(object->GetInt(u"k50", value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(object->GetInt(u"k99", value));
    EXPECT_EQ(value, 99);
}

TEST(JSONReaderTest, NumbersIgnoreTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    CJSONReader reader;
    std::unique_ptr<CJSONObject> object = reader.ParseObjectUtf8("{\"n\":1.5,\"m\":2.25e1}");
    CString written;
    if (object && !object->ToString(written, JSON_COMPACT))
        written.Empty();
    std::setlocale(LC_NUMERIC, saved.c_str());

    ASSERT_NE(object, nullptr);
    double n = 0;
    ASSERT_TRUE(object->GetDouble(u"n", n));
    EXPECT_EQ(n, 1.5);
    EXPECT_EQ(written, u"{\"m\":22.500000,\"n\":1.500000}");
}

TEST(JSONReaderTest, EscapesGiveCodeUnitsAsTheyAre)
{
    CJSONReader reader;
    std::unique_ptr<CJSONValue> value = reader.ParseString(u"\"\\ud83d\\ude00|\\u0000|\\uDC00\"");
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(value->IsString());
    EXPECT_EQ(static_cast<CJSONString&>(*value).GetValue().Str(),
              std::u16string(u"\xD83D\xDE00|\0|\xDC00", 6));
}

TEST(JSONReaderTest, TypedEntryPointsRefuseOtherKindsWithoutAnError)
{
    CJSONReader reader;
    EXPECT_EQ(reader.ParseObject(u"[1]"), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_NO_ERROR);
    EXPECT_EQ(reader.ParseArray(u"{}"), nullptr);
    EXPECT_EQ(reader.ParseArrayUtf8("3"), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_NO_ERROR);
    EXPECT_NE(reader.ParseArray(u"[3]"), nullptr);
    EXPECT_NE(reader.ParseObjectUtf8("{}"), nullptr);

    // The reader is reset by every parse.
    EXPECT_EQ(reader.ParseObject(u"{"), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_MISSING_PAIR_NAME);
    EXPECT_NE(reader.ParseObject(u"{}"), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_NO_ERROR);
}

TEST(JSONReaderTest, NestingIsBoundedSoDeepInputCannotExhaustTheStack)
{
    const auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    };
    CJSONReader reader;
    EXPECT_NE(reader.ParseStdString(nested(CJSONReader::kMaxDepth)), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_NO_ERROR);

    EXPECT_EQ(reader.ParseStdString(nested(CJSONReader::kMaxDepth + 1)), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_SYNTAX_ERROR);
    EXPECT_EQ(reader.GetErrorPosition(), CJSONReader::kMaxDepth);

    std::string objects;
    for (int i = 0; i < 1000000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(reader.ParseStdString(objects), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_SYNTAX_ERROR);
}

TEST(JSONReaderTest, TextCrossesReadBlocksWhole)
{
    // 254 units before a character that takes two, so that one read
    // delivers one unit more than it asked for.
    const std::string text = "[\"" + std::string(252, 'a') + "\xF0\x9F\x98\x80" + std::string(600, 'b') + "\"]";
    CJSONReader reader;
    std::unique_ptr<CJSONArray> array = reader.ParseArrayUtf8(text);
    ASSERT_NE(array, nullptr);
    CString value;
    ASSERT_TRUE(array->GetStringAt(0, value));
    EXPECT_EQ(value.Str(), std::u16string(252, u'a') + u"\xD83D\xDE00" + std::u16string(600, u'b'));
}

TEST(JSONReaderTest, InvalidUtf8EndsTheInputWithAnError)
{
    CJSONReader reader;
    EXPECT_EQ(reader.ParseStdString("[\"caf\xE9\"]"), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_UNTERMINATED_STRING);
    EXPECT_EQ(reader.GetErrorPosition(), 5);
}

TEST(JSONReaderTest, ATreeReadOnAThreadOutlivesItAndChangesElsewhere)
{
    // A reply read on a worker that has ended, then changed and freed here.
    std::unique_ptr<CJSONObject> object;
    std::thread([&object] {
        CJSONReader reader;
        object = reader.ParseObjectUtf8(R"({"notes":[{"guid":"a-long-guid-text","size":12},{"guid":"b","size":3}]})");
    }).join();
    ASSERT_NE(object, nullptr);
    CJSONArray* notes = object->GetArray(u"notes");
    ASSERT_NE(notes, nullptr);
    notes->AddObject()->SetString(u"guid", u"c-added-after-the-thread-ended");
    std::unique_ptr<CJSONValue> detached = object->Detach(u"notes");
    object.reset();
    EXPECT_EQ(Compact(*detached),
              u"[{\"guid\":\"a-long-guid-text\",\"size\":12},{\"guid\":\"b\",\"size\":3},"
              u"{\"guid\":\"c-added-after-the-thread-ended\"}]");
}

TEST(JSONReaderTest, ParsesFiles)
{
    const CString path = HomePath("settings.json");
    WriteBytes(path, "\xEF\xBB\xBF{\"name\" : \"caf\xC3\xA9\"}\r\n");
    CJSONReader reader;
    std::unique_ptr<CJSONObject> object = reader.ParseObjectFile(path);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetStringOrEmpty(u"name"), u"caf\u00e9");

    EXPECT_EQ(reader.ParseFile(HomePath("missing.json")), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_CANT_OPEN_FILE);
    EXPECT_EQ(reader.ParseFile(CString(coralink::testing::TestHome().c_str())), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_CANT_OPEN_FILE);

    const CString empty = HomePath("empty.json");
    WriteBytes(empty, "");
    EXPECT_EQ(reader.ParseFile(empty), nullptr);
    EXPECT_EQ(reader.GetError(), JSON_SYNTAX_ERROR);
}

TEST(JSONReaderTest, ErrorNames)
{
    const char16_t* names[] = {u"NO_ERROR",           u"CANT_OPEN_FILE",    u"BAD_ESCAPE_SEQUENCE",
                               u"UNTERMINATED_STRING", u"INVALID_HEX_NUMBER", u"INVALID_NUMBER",
                               u"MISSING_PAIR_NAME",   u"MISSING_PAIR_SEPARATOR", u"SYNTAX_ERROR"};
    for (int code = 0; code < 9; ++code)
        EXPECT_EQ(JSONErrorName(code), names[code]);
    EXPECT_EQ(JSONErrorName(42), u"42");
    EXPECT_EQ(JSONErrorName(-1), u"-1");
}

}  // namespace
