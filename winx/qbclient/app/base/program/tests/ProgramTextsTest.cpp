#include "qbclient/app/base/program/ProgramTexts.h"

#include "qbclient/app/base/program/ProgramStatics.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(ProgramTextsTest, ConstantsHaveTheirFixedLengths)
{
    EXPECT_EQ(std::u16string_view(kNotAutoDownloadedResourcesSql).size(), 313u);
    EXPECT_EQ(std::u16string_view(kIncompleteNotebooksSizeSql).size(), 394u);
    EXPECT_EQ(std::string_view(kMaterialUploadBoundary).size(), 36u);
    EXPECT_EQ(std::size(kMoveImpactMessageBoxNames), 11u);
    const CString joined = CString(kOptionsKeyPart1) + u"\\" + kOptionsKeyPart2 + u"\\" + kOptionsKeyPart3;
    EXPECT_EQ(joined, CString(kOptionsKeyPath));
}

TEST(ProgramTextsTest, ContactKindsMapBothWays)
{
    struct Case {
        int code;
        const char16_t* name;
    } names[] = {{2, u"SMS"}, {3, u"Facebook"}, {4, u"Email"}, {5, u"Twitter"}, {6, u"LinkedIn"}, {1, u""}, {7, u""}};
    for (const auto& c : names)
        EXPECT_EQ(ContactKindName(c.code), CString(c.name)) << c.code;

    struct Reverse {
        const char16_t* name;
        int code;
    } codes[] = {{u"Outlook", 4}, {u"Google", 4}, {u"Email", 4}, {u"LinkedIn", 6}, {u"email", 0}, {u"", 0}};
    for (const auto& c : codes)
        EXPECT_EQ(ContactKindFromName(c.name), c.code) << CString(c.name).ToUtf8();
}

TEST(ProgramTextsTest, LanguageLibraryReplacesTheEnglishDefaults)
{
    CProgramTexts& texts = ProgramTexts();
    EXPECT_EQ(texts.Get(LanguageDefaultText::UntitledNote), CString(u"Untitled note"));
    EXPECT_EQ(texts.Get(LanguageDefaultText::SourceUrl), CString(u"SourceURL:"));

    texts.ReplaceFromLanguage([](UINT id) {
        return id == 31012 ? CString(u"Sans titre") : CString();  // the library lacks the others
    });
    EXPECT_EQ(texts.Get(LanguageDefaultText::UntitledNote), CString(u"Sans titre"));
    EXPECT_EQ(texts.Get(LanguageDefaultText::InkNote), CString(u"Ink note"));
    EXPECT_EQ(texts.Get(LanguageDefaultText::Map), CString(u"Map"));

    EXPECT_TRUE(texts.CurrentSearchText().Get().IsEmpty());
    texts.ExportAppVersionText().Set(u"1.x");
    EXPECT_EQ(texts.ExportAppVersionText().Get(), CString(u"1.x"));
}

}  // namespace
