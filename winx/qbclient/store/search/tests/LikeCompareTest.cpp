#include "qbclient/store/search/LikeCompare.h"

#include "qbclient/store/tests/CaseNames.h"

#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LikeCase {
    const char* pattern;
    const char* text;
    UINT escape;
    int expected;
};

void PrintTo(const LikeCase& row, std::ostream* out)
{
    storetest::PrintCaseName(std::string(row.pattern) + " " + row.text, out);
}


const LikeCase kCases[] = {
    {"caf%", "CAF\xC3\x89 au lait", 0, 1},
    {"CAFE", "caf\xC3\xA9", 0, 1},
    {"caf\xC3\xA9", "CAFE", 0, 1},
    {"a_c", "a\xC3\x9F" "c", 0, 1},      // "_" takes a whole multi-byte character
    {"a_c", "ac", 0, 0},
    {"a__c", "a\xC3\x9F" "c", 0, 0},
    {"a%", "a", 0, 1},
    {"%", "", 0, 1},
    {"", "", 0, 1},
    {"", "a", 0, 0},
    {"%%_", "", 0, 0},                     // needs at least one character
    {"%%_", "x", 0, 1},
    {"%_%_", "x", 0, 0},
    {"%b%d", "abcd", 0, 1},
    {"%b%d", "abcde", 0, 0},
    {"%\xC3\xA9t\xC3\xA9", "L'\xC3\x89T\xC3\x89", 0, 1},
    {"\xCE\xA3%", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", 0, 1},  // Greek capital sigma folds to small sigma
    {"100\\%", "100%", '\\', 1},
    {"100\\%", "1000", '\\', 0},
    {"a\\_c", "a_c", '\\', 1},
    {"a\\_c", "abc", '\\', 0},
    {"a\\\\", "a\\", '\\', 1},
    {"a%", "abc", '%', 1},                 // an escape that is "%" stays a wildcard
    {"a_", "ab", '_', 1},
    {"ab\\", "ab", '\\', 1},               // a trailing escape escapes nothing
    {"e\xCC\x81", "\xC3\xA9", 0, 1},         // a combining accent of the pattern needs no character
    {"a\xE0", "b", 0, 0},                  // a lead byte cut off by the end is read no further
    {"x\xF0", "x\xF0", 0, 1},
    {"%\xE2", "abc\xE2", 0, 1},
};

class LikeCompareCaseTest : public ::testing::TestWithParam<LikeCase> {};

TEST_P(LikeCompareCaseTest, MatchesTheWholeText)
{
    const LikeCase& row = GetParam();
    EXPECT_EQ(LikeCompare(row.pattern, row.text, row.escape), row.expected)
        << "'" << row.pattern << "' against '" << row.text << "'";
}

INSTANTIATE_TEST_SUITE_P(LikeCompareTest, LikeCompareCaseTest, ::testing::ValuesIn(kCases));

TEST(LikeCompareTest, ManyWildcardsGiveUpOnceTheTextRunsOut)
{
    // Every "%" would try every position again: without giving up early
    // this would take longer than any test run.
    std::string pattern;
    for (int i = 0; i < 40; ++i) {
        pattern += "%a";
    }
    pattern += "%b";
    const std::string text(2000, 'a');
    EXPECT_EQ(LikeCompare(pattern.c_str(), text.c_str(), 0), 0);
    EXPECT_EQ(LikeCompare(pattern.c_str(), (text + "b").c_str(), 0), 1);
}

// The matcher runs on SQLite's threads, which may have as little stack as
// a Windows thread's default of 1 MiB.
struct LikeOnSmallStack {
    std::string pattern;
    std::string text;
    int result = -1;

    static DWORD Run(LPVOID parameter)
    {
        auto* self = static_cast<LikeOnSmallStack*>(parameter);
        self->result = LikeCompare(self->pattern.c_str(), self->text.c_str(), 0);
        return 0;
    }

    int Compare()
    {
        const winx::CHandle thread(CreateThread(nullptr, 1 << 20, &LikeOnSmallStack::Run, this, 0, nullptr));
        EXPECT_NE(thread.Get(), nullptr);
        if (!thread.IsValid())
            return -1;
        WaitForSingleObject(thread.Get(), INFINITE);
        return result;
    }
};

TEST(LikeCompareTest, APatternOfManyWildcardsNeedsNoDeepStack)
{
    // 48 KB of pattern, under the 50,000 bytes the LIKE function accepts.
    std::string pattern;
    for (int i = 0; i < 24 * 1024; ++i) {
        pattern += "%a";
    }
    const std::string text(24 * 1024, 'a');
    EXPECT_EQ((LikeOnSmallStack{pattern, text}.Compare()), 1);
    EXPECT_EQ((LikeOnSmallStack{pattern, text.substr(1)}.Compare()), 0);
    EXPECT_EQ((LikeOnSmallStack{pattern + "%b", text + "b"}.Compare()), 1);
}

TEST(LikeCompareTest, NullArgumentsMatchNothing)
{
    EXPECT_EQ(LikeCompare(nullptr, "a", 0), 0);
    EXPECT_EQ(LikeCompare("a", nullptr, 0), 0);
}

}  // namespace
