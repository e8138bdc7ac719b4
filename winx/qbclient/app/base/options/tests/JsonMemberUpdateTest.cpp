#include "qbclient/app/base/options/JsonMemberUpdate.h"

#include "qbclient/core/json/JSONValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

TEST(JsonMemberUpdateTest, EqualValuesChangeNothingAndOthersAreWritten)
{
    CJSONObject state;
    state.SetNumber(u"AutoShown", 3);
    EXPECT_FALSE(UpdateJsonInt(&state, u"AutoShown", 3));
    EXPECT_TRUE(UpdateJsonInt(&state, u"AutoShown", 4));
    int shown = 0;
    EXPECT_TRUE(state.GetInt(u"AutoShown", shown));
    EXPECT_EQ(shown, 4);

    state.SetString(u"Name", u"abc");
    EXPECT_TRUE(UpdateJsonString(&state, u"Name", u"Abc"));  // case matters
    EXPECT_FALSE(UpdateJsonString(&state, u"Name", u"Abc"));

    state.Set(u"Ratio", std::make_unique<CJSONNumber>(2.5));
    EXPECT_TRUE(UpdateJsonInt(&state, u"Ratio", 2));
    double ratio = 0;
    EXPECT_TRUE(state.GetDouble(u"Ratio", ratio));
    EXPECT_EQ(ratio, 2.0);
    EXPECT_FALSE(UpdateJsonDouble(&state, u"Ratio", 2.0));
    EXPECT_TRUE(UpdateJsonDouble(&state, u"Ratio", 0.25));

    state.Set(u"Broken", std::make_unique<CJSONNumber>(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(UpdateJsonDouble(&state, u"Broken", std::numeric_limits<double>::quiet_NaN()));

    state.SetBool(u"Skip", false);
    EXPECT_FALSE(UpdateJsonBool(&state, u"Skip", false));
    EXPECT_TRUE(UpdateJsonBool(&state, u"Skip", true));
}

TEST(JsonMemberUpdateTest, AMemberOfAnotherKindIsReplaced)
{
    CJSONObject state;
    state.SetString(u"Count", u"3");
    EXPECT_TRUE(UpdateJsonInt(&state, u"Count", 3));
    const CJSONValue* count = state.GetValue(u"Count");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->IsNumber());

    state.Set(u"Flag", std::make_unique<CJSONNull>());
    EXPECT_TRUE(UpdateJsonBool(&state, u"Flag", true));
    bool flag = false;
    EXPECT_TRUE(state.GetBool(u"Flag", flag));
    EXPECT_TRUE(flag);

    state.AddArray(u"Text");
    EXPECT_TRUE(UpdateJsonString(&state, u"Text", u""));
    CString text = u"x";
    EXPECT_TRUE(state.GetString(u"Text", text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(JsonMemberUpdateTest, MissingMembersAreAddedAndNullObjectsIgnored)
{
    CJSONObject state;
    EXPECT_TRUE(UpdateJsonString(&state, u"a", u""));
    EXPECT_TRUE(UpdateJsonInt(&state, u"b", 0));
    EXPECT_TRUE(UpdateJsonDouble(&state, u"c", 0.0));
    EXPECT_TRUE(UpdateJsonBool(&state, u"d", false));
    EXPECT_EQ(state.GetCount(), 4);

    EXPECT_FALSE(UpdateJsonString(nullptr, u"a", u"x"));
    EXPECT_FALSE(UpdateJsonInt(nullptr, u"a", 1));
    EXPECT_FALSE(UpdateJsonDouble(nullptr, u"a", 1.0));
    EXPECT_FALSE(UpdateJsonBool(nullptr, u"a", true));
}

}  // namespace
