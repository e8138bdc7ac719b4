#include "qbink/kvt/RecoIndex.h"

#include <gtest/gtest.h>

namespace {

using namespace kx::kvt;

std::unique_ptr<StoreWord> word(std::vector<int32_t> strokes, std::vector<std::pair<std::u16string, int32_t>> candidates)
{
    auto w = std::make_unique<StoreWord>();
    w->strokeIds = std::move(strokes);
    for (auto& [text, weight] : candidates)
        w->candidates.push_back(std::make_unique<WordCandidate>(WordCandidate{text, weight}));
    return w;
}

TEST(RecoIndexTest, WeightsScaleToTheFirstCandidate)
{
    struct Case {
        int32_t weight, first, expected;
    };
    for (const Case c : {Case{150, 150, 75}, Case{90, 150, 45}, Case{400, 400, 100}, Case{200, 400, 50},
                         Case{250, 100, 100}})
        EXPECT_EQ(indexWeight(c.weight, c.first), c.expected) << c.weight << "/" << c.first;
}

TEST(RecoIndexTest, IndexCarriesWordsWithStrokesAndReadsBack)
{
    WordsStore store;
    store.Insert(word({1, 2}, {{u"A&B", 150}, {u"AB", 90}}));
    store.Insert(word({}, {{u"lost", 10}}));  // no strokes: left out
    store.Insert(word({5}, {}));
    RecoIndexHeader header;
    header.serviceRecognition = false;
    header.major = 1;
    header.minor = 28;
    header.language = u"en";
    header.pageSize = {{2560, 3000}};
    const std::u16string index = CRecoIndexGenerator(store).Generate(header);
    EXPECT_EQ(index.back(), u'\0');
    EXPECT_NE(index.find(u"<!DOCTYPE recoIndex SYSTEM \"http://xml.coralink.halvora.com/pub/recoIndex.dtd\">"),
              std::u16string::npos);
    EXPECT_NE(index.find(u"<recoIndex docType=\"handwritten\" objType=\"ink\" objID=\"0\" recoType=\"client\" "
                         u"lang=\"en\" engineVersion=\"1.28.0\" objWidth=\"2560\" objHeight=\"3000\">"),
              std::u16string::npos);
    EXPECT_NE(index.find(u"<item strokeList=\"1,2\"><t w=\"75\">A&amp;B</t><t w=\"45\">AB</t></item>"
                         u"<item strokeList=\"5\"></item></recoIndex>"),
              std::u16string::npos);
    EXPECT_EQ(index.find(u"lost"), std::u16string::npos);

    EXPECT_EQ(recoIndexText(index, false), std::u16string(u"A&amp;B\0", 8));
    EXPECT_EQ(recoIndexText(index, true), std::u16string(u"A&amp;B AB\0", 11));
    EXPECT_FALSE(resultUpdateRequired(index));
}

TEST(RecoIndexTest, IndexWithoutItemsGivesAnEmptyText)
{
    EXPECT_EQ(recoIndexText(u"<recoIndex></recoIndex>", false), std::u16string(1, u'\0'));
}

TEST(RecoIndexTest, OlderEnginesNeedAnUpdate)
{
    struct Case {
        const char16_t* index;
        bool required;
    };
    const Case cases[] = {
        {u"<recoIndex engineVersion=\"1.27.5\">", true},
        {u"<recoIndex engineVersion=\"1.28.0\">", false},
        {u"<recoIndex engineVersion=\"2.0.0\">", false},
        {u"<recoIndex engineVersion=\"0.99.0\">", true},
        {u"<recoIndex engineVersion=\"1.28\">", true},
        {u"<recoIndex>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resultUpdateRequired(c.index), c.required);
}

TEST(RecoIndexTest, StampFillsTheBufferWithoutTerminatorWhenExact)
{
    char16_t exact[38];
    copyRecoStamp(exact, 38);
    EXPECT_EQ(std::u16string_view(exact, 38), kRecoStamp);
    char16_t roomy[40];
    std::fill(std::begin(roomy), std::end(roomy), u'x');
    copyRecoStamp(roomy, 40);
    EXPECT_EQ(roomy[38], u'\0');
    EXPECT_EQ(roomy[39], u'\0');
}

}  // namespace
