#include "qbclient/core/text/TextServices.h"

#include <gtest/gtest.h>

TEST(TextServicesTest, LoadsTheShippedStopWords)
{
    InitTextServices();
    const std::set<CString>& words = GetSearchStopWords();
    EXPECT_EQ(words.size(), 33u);
    for (const char16_t* word : {u"a", u"an", u"and", u"the", u"with", u"into", u"such"})
        EXPECT_EQ(words.count(CString(word)), 1u) << CString(word).ToUtf8();
    EXPECT_EQ(words.count(CString()), 0u);
    EXPECT_EQ(words.count(CString(u"\uFEFFa")), 0u);  // the byte-order mark is not part of the first word

    TermTextServices();
    EXPECT_TRUE(GetSearchStopWords().empty());
}
