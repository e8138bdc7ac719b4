#include "qbclient/store/values/UidVector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

CUidVector Make(const std::vector<UINT>& uids)
{
    CUidVector vector;
    vector.Assign(uids);
    return vector;
}

TEST(UidVectorTest, InsertKeepsTheUidsSortedAndUnique)
{
    CUidVector uids;
    EXPECT_TRUE(uids.Insert(5));
    EXPECT_TRUE(uids.Insert(3));
    EXPECT_TRUE(uids.Insert(9));
    EXPECT_FALSE(uids.Insert(3));
    EXPECT_EQ(uids.GetUids(), (std::vector<UINT>{3, 5, 9}));
    EXPECT_TRUE(uids.IsSortedUnique());
    EXPECT_EQ(uids.Find(5) - uids.begin(), 1);
    EXPECT_EQ(uids.Find(4), uids.end());
    EXPECT_EQ(uids.Find(10), uids.end());
    EXPECT_TRUE(uids.Remove(5));
    EXPECT_FALSE(uids.Remove(5));
    EXPECT_EQ(uids.GetUids(), (std::vector<UINT>{3, 9}));
    uids.SetSingle(42);
    EXPECT_EQ(uids.GetUids(), (std::vector<UINT>{42}));
}

TEST(UidVectorTest, AssignAndInsertAllTellWhetherAnythingWasAdded)
{
    CUidVector uids;
    EXPECT_TRUE(uids.Assign({7, 7, 1}));
    EXPECT_EQ(uids.GetUids(), (std::vector<UINT>{1, 7}));
    EXPECT_FALSE(uids.InsertAll({1, 7}));
    EXPECT_TRUE(uids.InsertAll({7, 8}));
    EXPECT_FALSE(uids.Assign({}));
    EXPECT_TRUE(uids.IsEmpty());
}

TEST(UidVectorTest, SetOperationsMergeBothSides)
{
    CUidVector intersected = Make({1, 3, 5, 7});
    intersected.Intersect(Make({3, 4, 7, 8}));
    EXPECT_EQ(intersected.GetUids(), (std::vector<UINT>{3, 7}));
    CUidVector emptied = Make({1, 2});
    emptied.Intersect(CUidVector());
    EXPECT_TRUE(emptied.IsEmpty());

    // Subtract with the shorter side on either hand.
    CUidVector shorter = Make({1, 3, 5});
    EXPECT_TRUE(shorter.Subtract(Make({0, 3, 4, 9})));
    EXPECT_EQ(shorter.GetUids(), (std::vector<UINT>{1, 5}));
    CUidVector longer = Make({1, 3, 5});
    EXPECT_TRUE(longer.Subtract(Make({3, 4})));
    EXPECT_EQ(longer.GetUids(), (std::vector<UINT>{1, 5}));
    EXPECT_FALSE(longer.Subtract(Make({2})));

    CUidVector listed = Make({1, 3, 5});
    EXPECT_TRUE(listed.SubtractList({5, 5, 0, 8, 9}));
    EXPECT_EQ(listed.GetUids(), (std::vector<UINT>{1, 3}));
    EXPECT_FALSE(listed.SubtractList({2}));
}

TEST(UidVectorTest, EqualityOfVectorsAndOfPlainLists)
{
    EXPECT_TRUE(Make({1, 2}).Equals(Make({2, 1})));
    EXPECT_FALSE(Make({1, 2}).Equals(Make({1})));
    EXPECT_TRUE(Make({1, 2}).EqualsList({2, 1}));
    EXPECT_TRUE(Make({1, 2}).EqualsList({1, 1}));  // two entries, each present
    EXPECT_FALSE(Make({1, 2}).EqualsList({1, 3}));
    EXPECT_FALSE(Make({1, 2}).EqualsList({1, 2, 2}));
}

TEST(UidVectorTest, ItsBytesAreTheLittleEndianUidSetBlob)
{
    const CUidVector uids = Make({0x01020304, 5, 0xFFFFFFFF});
    ASSERT_EQ(uids.GetBlobSize(), 12u);
    const BYTE expected[] = {5, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(uids.GetBlobData(), expected, sizeof(expected)), 0);
    EXPECT_TRUE(UidSetBlobContains(expected, sizeof(expected), 0x01020304));
    EXPECT_TRUE(UidSetBlobContains(expected, sizeof(expected), 0xFFFFFFFF));
    EXPECT_FALSE(UidSetBlobContains(expected, sizeof(expected), 6));
    EXPECT_FALSE(UidSetBlobContains(expected, 3, 5));  // shorter than one uid: empty
    EXPECT_FALSE(UidSetBlobContains(nullptr, 0, 0));
}

TEST(UidVectorTest, SkipBlanksStopsAtTheFirstOtherCharacter)
{
    const char16_t* text = u"\t x";
    EXPECT_EQ(SkipBlanks(text), u'x');
    EXPECT_EQ(*text, u'x');
    const char16_t* blank = u" \t ";
    EXPECT_EQ(SkipBlanks(blank), u'\0');
}

}  // namespace
