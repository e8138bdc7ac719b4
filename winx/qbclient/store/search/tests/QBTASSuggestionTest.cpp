#include "qbclient/store/search/QBTASSuggestion.h"

#include "qbclient/store/search/PorterStemmer.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PorterStemmerTest, StemsAsTheReferenceWithItsDepartures)
{
    struct Case {
        const char16_t* word;
        const char16_t* stem;
    };
    const Case cases[] = {
        {u"caresses", u"caress"},
        {u"ponies", u"poni"},
        {u"relational", u"relat"},
        {u"hopeful", u"hope"},
        {u"as", u"as"},                 // one or two letters stay
        {u"sses", u"sse"},              // a suffix never matches the whole word
        {u"ies", u"ie"},
        {u"cats", u"cat"},
        {u"agreed", u"agre"},
        {u"hopping", u"hop"},
        {u"filing", u"file"},
        {u"making", u"make"},
        {u"happy", u"happi"},
        {u"generalization", u"gener"},
        {u"possibly", u"possibl"},      // "bli" -> "ble", then the final e goes
        {u"analogies", u"analog"},      // "logi" -> "log"
        {u"controlling", u"control"},
        {u"syzygy", u"syzygi"},
        {u"aed", u"a"},                 // the stem may shrink to one letter
        {u"", u""},
    };
    for (const Case& c : cases) {
        CString word(c.word);
        CPorterStemmer::Stem(word);
        EXPECT_EQ(word, CString(c.stem)) << winx::Utf16ToUtf8(c.word);
    }
}

CQBTASSuggestion Candidate(const char16_t* text, int documents = 1)
{
    CQBTASSuggestion candidate;
    candidate.text = text;
    candidate.documents = documents;
    return candidate;
}

std::vector<std::string> Select(std::vector<CQBTASSuggestion> candidates, size_t limit)
{
    std::vector<CString> out;
    SelectSuggestions(candidates, out, limit);
    std::vector<std::string> texts;
    for (const CString& text : out)
        texts.push_back(winx::Utf16ToUtf8(text.View()));
    return texts;
}

using Texts = std::vector<std::string>;

TEST(QBTASSuggestionTest, ComputeStemCountsWordsAndStemsTheLastOne)
{
    CQBTASSuggestion phrase = Candidate(u"running shoes");
    phrase.ComputeStem();
    EXPECT_EQ(phrase.words, 2u);
    EXPECT_EQ(phrase.stem, CString(u"running shoe"));

    CQBTASSuggestion cjk = Candidate(u"\u6771\u4EAC\u30BF\u30EF\u30FC");
    cjk.ComputeStem();
    EXPECT_EQ(cjk.words, 5u);  // one per character
    EXPECT_EQ(cjk.stem, cjk.text);

    CQBTASSuggestion accented = Candidate(u"caf\u00E9s");
    accented.ComputeStem();
    EXPECT_EQ(accented.words, 1u);
    EXPECT_EQ(accented.stem, accented.text);

    CQBTASSuggestion empty = Candidate(u"");
    empty.ComputeStem();
    EXPECT_EQ(empty.words, 0u);
}

TEST(QBTASSuggestionTest, ContainsPhraseMatchesWholeWords)
{
    EXPECT_TRUE(ContainsPhrase(Candidate(u"york"), Candidate(u"new york")));
    EXPECT_TRUE(ContainsPhrase(Candidate(u"new"), Candidate(u"new york")));
    EXPECT_FALSE(ContainsPhrase(Candidate(u"ork"), Candidate(u"new york")));
    EXPECT_FALSE(ContainsPhrase(Candidate(u"new"), Candidate(u"newer york")));
    EXPECT_FALSE(ContainsPhrase(Candidate(u""), Candidate(u"new york")));
    EXPECT_TRUE(ContainsPhrase(Candidate(u"\u4EAC"), Candidate(u"\u6771\u4EAC\u90FD")));  // CJK: anywhere
}

TEST(QBTASSuggestionTest, SelectionDropsWeakStemsAndRepeats)
{
    // Up to the limit, every candidate is taken as it is, weak ones too.
    EXPECT_EQ(Select({Candidate(u"make"), Candidate(u"zebra"), Candidate(u"cats"), Candidate(u"cat")}, 5),
              (Texts{"make", "zebra", "cats", "cat"}));

    // Another inflection of the same words: the shorter text stays.
    EXPECT_EQ(Select({Candidate(u"running shoes"), Candidate(u"running shoe"), Candidate(u"cats"),
                      Candidate(u"cat"), Candidate(u"zebra")},
                     3),
              (Texts{"running shoe", "cat", "zebra"}));

    // A weak stem is never offered: "making" stems to "make".
    EXPECT_EQ(Select({Candidate(u"making"), Candidate(u"zebra"), Candidate(u"yak")}, 2), (Texts{"zebra", "yak"}));

    // A word found in exactly the notes of a longer phrase that holds it
    // goes; with other counts both stay; "ork" is not a word of "new york".
    EXPECT_EQ(Select({Candidate(u"york", 3), Candidate(u"new york", 3), Candidate(u"ork", 3), Candidate(u"yak")}, 3),
              (Texts{"new york", "ork", "yak"}));
    EXPECT_EQ(Select({Candidate(u"york", 4), Candidate(u"new york", 3), Candidate(u"ork", 3), Candidate(u"yak")}, 3),
              (Texts{"york", "new york", "ork"}));
    // "new" is itself a weak word, and goes whatever the counts.
    EXPECT_EQ(Select({Candidate(u"new", 3), Candidate(u"new york", 3), Candidate(u"yak")}, 2),
              (Texts{"new york", "yak"}));
}

TEST(QBTASSuggestionTest, SelectionStopsAtTheLimitCountingEarlierEntries)
{
    std::vector<CQBTASSuggestion> candidates = {Candidate(u"zebra"), Candidate(u"yak"), Candidate(u"ox")};
    std::vector<CString> out = {u"earlier"};
    SelectSuggestions(candidates, out, 2);
    EXPECT_EQ(out, (std::vector<CString>{u"earlier", u"zebra"}));
}

}  // namespace
