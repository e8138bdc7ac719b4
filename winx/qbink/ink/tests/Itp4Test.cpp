#include "qbink/include/Itp4.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using namespace kx::ink;

std::string Encode(const std::vector<int64_t>& values)
{
    std::string text;
    itp4::appendList(text, values.data(), values.size());
    return text;
}

// Every value of a list, or nothing from the first malformed item on.
std::vector<int64_t> Decode(std::string_view text)
{
    std::vector<int64_t> values;
    size_t at = 0;
    int64_t previous = 0, value = 0;
    while (at < text.size() && itp4::decodeItem(text, at, previous, value))
        values.push_back(previous = value);
    return values;
}

TEST(Itp4Test, TheExampleListsCharacterForCharacter)
{
    struct Case { std::vector<int64_t> values; const char* text; };
    const Case cases[] = {
        {{100, 101, 99, 150, 150}, "@64:aB@96:-"},
        {{-5, -5, 31}, "@-5:-~"},
        {{255, 200, 210}, "@ff:@c8:j"},
        {{0, 36, -1}, "@0:~@-1:"},
        {{7, 7, 7}, "@7:--"},
        {{0, -36, 1}, "@0:9@1:"},  // -36 is one character, +37 is absolute
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.values), c.text);
        EXPECT_EQ(Decode(c.text), c.values) << c.text;
    }
}

TEST(Itp4Test, ThirtyTwoBitExtremesRoundTrip)
{
    const std::vector<int64_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, INT32_MIN, 0,
                                         -36, 0, 37, 0, -37};
    const std::string text = Encode(values);
    EXPECT_EQ(text.substr(0, 11), "@-80000000:");
    EXPECT_EQ(Decode(text), values);
}

TEST(Itp4Test, MalformedItemsStopWithoutReadingPastTheText)
{
    struct Case { const char* text; size_t decoded; };
    const Case cases[] = {
        {"@64", 0},       // no colon
        {"@6g:", 0},      // not hexadecimal
        {"@:", 0},        // no digits
        {"@1:a!", 2},     // a character outside the alphabet
        {"@100000000:", 0},  // beyond 32 bits
        {"@64:a@", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text).size(), c.decoded) << c.text;
    EXPECT_EQ(Decode("@FF:"), std::vector<int64_t>{255});  // upper-case digits
    EXPECT_EQ(Decode("a"), std::vector<int64_t>{1});        // relative to 0
}

}  // namespace
