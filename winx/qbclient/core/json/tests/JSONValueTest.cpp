#include "qbclient/core/json/JSONStream.h"
#include "qbclient/core/json/JSONValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A value that reports its own deletion.
class CTrackedValue final : public CJSONValue {
public:
    explicit CTrackedValue(bool& deleted) : m_deleted(deleted) {}
    ~CTrackedValue() override { m_deleted = true; }
    bool IsNull() const override { return true; }
    std::unique_ptr<CJSONValue> Clone() const override { return std::make_unique<CJSONNull>(); }
    bool Write(IJSONStream& stream, UINT flags, int level) const override { return CJSONNull().Write(stream, flags, level); }

private:
    bool& m_deleted;
};

std::u16string Compact(const CJSONValue& value)
{
    CString text;
    EXPECT_TRUE(value.ToString(text, JSON_COMPACT));
    return text.Str();
}

std::vector<std::u16string> Keys(const CJSONObject& object)
{
    std::vector<std::u16string> keys;
    for (const auto& [key, value] : object)
        keys.push_back(key.Str());
    return keys;
}

TEST(JSONValueTest, KeysFollowCodeUnitOrderNotInsertionOrder)
{
    CJSONObject object;
    for (const char16_t* key : {u"b", u"a", u"B", u"ab", u"", u"\u00e9", u"\xD83D\xDE00", u"\uFFFD"})
        object.SetBool(key, true);
    // Code units compared as unsigned numbers: a surrogate (0xD83D) sorts
    // before U+FFFD, a prefix before its extensions.
    EXPECT_EQ(Keys(object), (std::vector<std::u16string>{u"", u"B", u"a", u"ab", u"b", u"\u00e9",
                                                          u"\xD83D\xDE00", u"\uFFFD"}));
    EXPECT_EQ(object.GetCount(), 8);
}

TEST(JSONValueTest, SettingAKeyAgainReplacesAndDeletesTheOldValue)
{
    bool firstDeleted = false;
    CJSONObject object;
    object.Set(u"k", std::make_unique<CTrackedValue>(firstDeleted));
    object.SetNumber(u"k", 2);
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(object.GetCount(), 1);
    EXPECT_EQ(Compact(object), u"{\"k\":2}");

    // A null value leaves no empty member behind.
    object.Set(u"k", nullptr);
    EXPECT_EQ(object.GetCount(), 0);
    EXPECT_EQ(object.GetValue(u"k"), nullptr);
}

TEST(JSONValueTest, SetDoubleKeepsTheFractionAndReplacesOtherKinds)
{
    CJSONObject object;
    object.SetString(u"ratio", u"half");
    object.SetDouble(u"ratio", 0.25);
    object.SetDouble(u"tiny", -1e-300);
    double ratio = 0;
    double tiny = 0;
    ASSERT_TRUE(object.GetDouble(u"ratio", ratio));
    ASSERT_TRUE(object.GetDouble(u"tiny", tiny));
    EXPECT_EQ(ratio, 0.25);
    EXPECT_EQ(tiny, -1e-300);
    EXPECT_EQ(object.GetCount(), 2);
}

TEST(JSONValueTest, NumberGettersTruncateTowardZeroAndClampOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int asInt;
        UINT asUInt;
        std::int64_t asInt64;
        std::uint64_t asUInt64;
    };
    const Case cases[] = {
        {2.9, 2, 2, 2, 2},
        {-2.9, -2, 0xFFFFFFFEu, -2, 0xFFFFFFFFFFFFFFFEull},
        {-1, -1, 0xFFFFFFFFu, -1, 0xFFFFFFFFFFFFFFFFull},
        {4294967296.0, INT32_MAX, UINT32_MAX, 4294967296LL, 4294967296ULL},
        {-1e10, INT32_MIN, static_cast<UINT>(-10000000000LL), -10000000000LL,
         static_cast<std::uint64_t>(-10000000000LL)},
        {1e30, INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX},
        {nan, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CJSONObject object;
        object.Set(u"n", std::make_unique<CJSONNumber>(c.value));
        int i = 7;
        UINT u = 7;
        std::int64_t i64 = 7;
        std::uint64_t u64 = 7;
        ASSERT_TRUE(object.GetInt(u"n", i));
        ASSERT_TRUE(object.GetUInt(u"n", u));
        ASSERT_TRUE(object.GetInt64(u"n", i64));
        ASSERT_TRUE(object.GetUInt64(u"n", u64));
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(u, c.asUInt);
        EXPECT_EQ(i64, c.asInt64);
        EXPECT_EQ(u64, c.asUInt64);
    }
}

TEST(JSONValueTest, TypedGettersFailOnOtherKindsAndLeaveTheOutputAlone)
{
    CJSONObject object;
    object.AddString(u"s", CString(u"5"));
    object.SetUInt(u"u", 4000000000u);
    object.AddObject(u"o")->SetBool(u"x", true);
    object.AddArray(u"a");

    int i = 7;
    EXPECT_FALSE(object.GetInt(u"s", i));
    EXPECT_FALSE(object.GetInt(u"missing", i));
    EXPECT_EQ(i, 7);
    CString text(u"keep");
    EXPECT_FALSE(object.GetString(u"u", text));
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(object.GetStringOrEmpty(u"u"), u"");
    EXPECT_EQ(object.GetStringOrEmpty(u"s"), u"5");
    double d = 0;
    EXPECT_TRUE(object.GetDouble(u"u", d));
    EXPECT_EQ(d, 4000000000.0);

    EXPECT_NE(object.GetObject(u"o"), nullptr);
    EXPECT_EQ(object.GetObject(u"a"), nullptr);
    EXPECT_NE(object.GetArray(u"a"), nullptr);
    EXPECT_EQ(object.GetArray(u"o"), nullptr);
    EXPECT_NE(object.GetValue(u"s"), nullptr);
}

TEST(JSONValueTest, GetBoolTakesTextOnlyWhenAsked)
{
    CJSONObject object;
    object.SetBool(u"b", true);
    object.SetString(u"upper", u"TRUE");
    object.SetString(u"no", u"False");
    object.SetString(u"other", u"yes");
    object.SetNumber(u"n", 1);

    bool value = false;
    EXPECT_TRUE(object.GetBool(u"b", value));
    EXPECT_TRUE(value);
    value = false;
    EXPECT_FALSE(object.GetBool(u"upper", value, false));
    EXPECT_TRUE(object.GetBool(u"upper", value, true));
    EXPECT_TRUE(value);
    EXPECT_TRUE(object.GetBool(u"no", value, true));
    EXPECT_FALSE(value);
    EXPECT_FALSE(object.GetBool(u"other", value, true));
    EXPECT_FALSE(object.GetBool(u"n", value, true));
}

TEST(JSONValueTest, ArrayGettersByIndex)
{
    CJSONArray array;
    array.AddString(u"text");
    array.Add(std::make_unique<CJSONNumber>(3));
    array.AddObject()->SetNumber(u"k", 1);
    array.AddArray()->AddString(u"x");
    array.Add(std::make_unique<CJSONNumber>(-7.5));

    int i = 9;
    EXPECT_TRUE(array.GetIntAt(0, i));  // a string counts as 0
    EXPECT_EQ(i, 0);
    std::int64_t i64 = 9;
    EXPECT_FALSE(array.GetInt64At(0, i64));
    EXPECT_EQ(i64, 9);
    EXPECT_TRUE(array.GetInt64At(4, i64));
    EXPECT_EQ(i64, -7);
    UINT u = 0;
    EXPECT_TRUE(array.GetUIntAt(1, u));
    EXPECT_EQ(u, 3u);
    EXPECT_FALSE(array.GetIntAt(5, i));
    EXPECT_FALSE(array.GetIntAt(-1, i));

    CString text(u"old");
    EXPECT_TRUE(array.GetStringAt(0, text));
    EXPECT_EQ(text, u"text");
    EXPECT_TRUE(array.GetStringAt(1, text));
    EXPECT_EQ(text, u"3");
    EXPECT_TRUE(array.GetStringAt(2, text));
    EXPECT_EQ(text, u"{\r\n\t\"k\" : 1\r\n}");
    EXPECT_TRUE(array.GetStringAt(3, text));
    EXPECT_EQ(text, u"[\r\n\t\"x\"\r\n]");
    EXPECT_FALSE(array.GetStringAt(5, text));

    EXPECT_NE(array.GetObjectAt(2), nullptr);
    EXPECT_EQ(array.GetObjectAt(3), nullptr);
    EXPECT_EQ(array.GetObjectAt(99), nullptr);
}

TEST(JSONValueTest, DetachHandsTheValueOverRemoveDeletesIt)
{
    bool deleted = false;
    std::unique_ptr<CJSONValue> detached;
    {
        CJSONObject object;
        object.Set(u"kept", std::make_unique<CTrackedValue>(deleted));
        object.SetNumber(u"gone", 1);
        detached = object.Detach(u"kept");
        EXPECT_EQ(object.Detach(u"kept"), nullptr);
        EXPECT_TRUE(object.Remove(u"gone"));
        EXPECT_FALSE(object.Remove(u"gone"));
        EXPECT_EQ(object.GetCount(), 0);
    }
    EXPECT_FALSE(deleted);
    detached.reset();
    EXPECT_TRUE(deleted);
}

TEST(JSONValueTest, CloneAndCopyFromAreDeep)
{
    CJSONObject original;
    original.SetString(u"s", u"x");
    CJSONArray* list = original.AddArray(u"list");
    list->AddObject()->SetNumber(u"n", 1);
    list->Add(std::make_unique<CJSONNull>());

    std::unique_ptr<CJSONValue> clone = original.Clone();
    CJSONObject copy;
    copy.SetNumber(u"old", 1);
    copy.CopyFrom(original);
    list->GetObjectAt(0)->SetNumber(u"n", 2);

    EXPECT_EQ(Compact(*clone), u"{\"list\":[{\"n\":1},null],\"s\":\"x\"}");
    EXPECT_EQ(Compact(copy), u"{\"list\":[{\"n\":1},null],\"s\":\"x\"}");

    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetCount(), 2);

    // Copying from a member of itself must not read what it just deleted.
    CJSONObject outer;
    outer.AddObject(u"inner")->SetNumber(u"v", 5);
    outer.CopyFrom(*outer.GetObject(u"inner"));
    EXPECT_EQ(Compact(outer), u"{\"v\":5}");
    CJSONArray nested;
    nested.AddArray()->AddString(u"a");
    nested.CopyFrom(*static_cast<const CJSONArray*>(&**nested.begin()));
    EXPECT_EQ(Compact(nested), u"[\"a\"]");
}

TEST(JSONObjectTest, StringOrFallbackTakesOnlyStrings)
{
    CJSONObject object;
    object.SetString(u"text", u"value");
    object.SetNumber(u"number", 5);
    EXPECT_EQ(GetJsonStringOr(object, u"text", u"none"), CString(u"value"));
    EXPECT_EQ(GetJsonStringOr(object, u"number", u"none"), CString(u"none"));
    EXPECT_EQ(GetJsonStringOr(object, u"missing", u"none"), CString(u"none"));
}

}  // namespace
