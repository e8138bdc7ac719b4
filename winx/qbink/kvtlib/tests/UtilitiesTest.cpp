// The array, sort, distance and escape helpers of the recognition library.

#include "qbink/kvtlib/DataArr.h"
#include "qbink/kvtlib/Context.h"
#include "qbink/kvtlib/Session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvt {
namespace {

TEST(KvtUtilitiesTest, SortByFirstAndBySecondThenFirst)
{
    IntPair pairs[] = {{7, 5}, {2, 5}, {1, 3}};
    ASSERT_TRUE(Sort(pairs, 3, sizeof(IntPair), CompareBySecondThenFirst));
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[1].first, 2);
    EXPECT_EQ(pairs[2].first, 7);

    std::vector<IntPair> many;
    for (int i = 0; i < 500; ++i)
        many.push_back(IntPair{(i * 7919) % 257, i});
    ASSERT_TRUE(Sort(many.data(), int32_t(many.size()), sizeof(IntPair), CompareByFirst));
    for (size_t i = 1; i < many.size(); ++i)
        ASSERT_LE(many[i - 1].first, many[i].first) << i;
}

TEST(KvtUtilitiesTest, ApproximateDistance)
{
    EXPECT_EQ(ApproximateDistance(0, 0, 3, 4), 4);
    EXPECT_EQ(ApproximateDistance(0, 0, 10, 10), 13);
    EXPECT_EQ(ApproximateDistance(10, 10, 0, 0), 13);
}

TEST(KvtUtilitiesTest, ArrayGrowthAndEdits)
{
    CDataArr<int32_t> array;
    ASSERT_TRUE(array.Grow(10));
    ASSERT_TRUE(array.Grow(5));
    EXPECT_EQ(array.Capacity(), 10) << "growing below the capacity changes nothing";
    for (int32_t i = 0; i < 70; ++i)
        ASSERT_TRUE(array.Append(i));
    EXPECT_EQ(array.Capacity(), 74);
    ASSERT_TRUE(array.InsertAt(0, -1));
    array.RemoveAt(5);
    EXPECT_EQ(array.Count(), 70);
    EXPECT_EQ(array[0], -1);
    EXPECT_EQ(array[5], 5);
    EXPECT_EQ(array[4], 3);
}

TEST(KvtUtilitiesTest, EffectiveFlagsFolderAndEngineCodes)
{
    EXPECT_EQ(EffectiveSessionFlags(0), 0xFFFF4000u);
    EXPECT_EQ(EffectiveSessionFlags(0x2), 0x40010003u);
    EXPECT_EQ(EffectiveSessionFlags(0x1), 0x40010001u);
    EXPECT_EQ(EffectiveSessionFlags(0x4), 0x4u);
    EXPECT_EQ(EffectiveSessionFlags(0x10), 0x10u);
    EXPECT_EQ(FolderOf("/opt/coralink/KVT/libKVT.so"), "/opt/coralink/KVT/");
    EXPECT_EQ(FolderOf("libKVT.so"), "");
    const int32_t mapped[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 1}, {5, 2}, {6, 5}, {7, 1}, {-1, 1}};
    for (const auto& pair : mapped)
        EXPECT_EQ(MapEngineResult(pair[0]), pair[1]) << pair[0];
}

TEST(KvtUtilitiesTest, FormattedAppendGrowsPastTheLocalBuffer)
{
    CCharArray text;
    const std::string fits(127, 'a'), spills(128, 'b');
    EXPECT_EQ(AppendFormat(text, 0, "%s", fits.c_str()), 127);
    EXPECT_EQ(AppendFormat(text, 127, "%s", spills.c_str()), 128);
    EXPECT_EQ(text.Count(), 256);
    EXPECT_EQ(std::string(text.Data()), fits + spills);
}

std::string Encode(CKVTSession& session, const std::u16string& word)
{
    return std::string(session.EncodeWord(reinterpret_cast<const uint16_t*>(word.data()), word.size()));
}

TEST(KvtUtilitiesTest, WordEscape)
{
    CKVTSession session;
    ASSERT_EQ(session.Start(0), 0);
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Hello world", "Hello_world"},
        {u"a, b", "a@2C:_b"},
        {u"\u4E00\u4E01\u4DFF", "@4E00aB:"},
        {u"x<y", "x@3C:y"},
        {u"\u00E9t\u00E9", "@E9:t@E9:"},
        {u"\u4E00 \u4E01.", "@4E00_a.:"},  // neutral characters stay inside a step run
        {u"\u4E00\u4F00", "@4E00@4F00:"},   // a step beyond 40 starts a new escape
        {u"a_b", "a@5F:b"},
        {u"", ""},
    };
    for (const auto& [word, expected] : cases)
        EXPECT_EQ(Encode(session, word), expected);
}

TEST(KvtUtilitiesTest, LongWordLosesItsLastChunks)
{
    CKVTSession session;
    ASSERT_EQ(session.Start(0), 0);
    // 479 bytes fit the 480-byte buffer with its terminator ...
    EXPECT_EQ(Encode(session, std::u16string(479, u'a')).size(), 256u + 223u);
    // ... a second full chunk does not, and nothing after it is kept.
    EXPECT_EQ(Encode(session, std::u16string(600, u'a')), std::string(256, 'a'));
}

}  // namespace
}  // namespace kvt
