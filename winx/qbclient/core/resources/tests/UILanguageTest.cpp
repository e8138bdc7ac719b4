#include "qbclient/core/resources/UILanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string U8(const CString& text)
{
    return text.ToUtf8();
}

// Every test starts from an environment that names no locale.
class UILanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"})
            ::unsetenv(name);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(UILanguageTest, InterfaceLanguageFromTheEnvironment)
{
    struct Case {
        const char* language;  // LANGUAGE, or null
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "en-US"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en-US"},
        {nullptr, nullptr, nullptr, "de_CH.UTF-8", "de-CH"},
        {nullptr, nullptr, "fr_FR.UTF-8", "de_CH.UTF-8", "fr-FR"},
        {nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", "de_CH.UTF-8", "ja-JP"},
        {"fr_FR:en_US", nullptr, nullptr, "en_US.UTF-8", "fr-FR"},
        {"pt_BR", nullptr, nullptr, "POSIX", "en-US"},  // LANGUAGE counts only with a locale
        {nullptr, nullptr, nullptr, "sr_RS@latin", "sr-RS"},
        {nullptr, nullptr, nullptr, "es", "es"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.language)
            ::setenv("LANGUAGE", c.language, 1);
        if (c.lcAll)
            ::setenv("LC_ALL", c.lcAll, 1);
        if (c.lcMessages)
            ::setenv("LC_MESSAGES", c.lcMessages, 1);
        if (c.lang)
            ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(U8(GetUserInterfaceLanguage()), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(UILanguageTest, PreferredLanguagesInTheUsersOrder)
{
    std::vector<CString> languages;
    EXPECT_FALSE(GetPreferredUILanguages(languages));
    EXPECT_TRUE(languages.empty());

    ::setenv("LANG", "en_US.UTF-8", 1);
    ::setenv("LANGUAGE", "fr_FR:de:en_US:bogus value", 1);
    ASSERT_TRUE(GetPreferredUILanguages(languages));
    std::vector<std::string> tags;
    for (const CString& language : languages)
        tags.push_back(U8(language));
    EXPECT_EQ(tags, (std::vector<std::string>{"fr-FR", "de", "en-US"}));
}

TEST_F(UILanguageTest, LocaleTagsOfIdentifiers)
{
    EXPECT_EQ(U8(GetLocaleTag(0x0807)), "de-CH");
    EXPECT_EQ(U8(GetLocaleTag(0x0409)), "en-US");
    EXPECT_EQ(U8(GetLocaleTag(0x0804)), "zh-CN");
    EXPECT_EQ(U8(GetLocaleTag(LOCALE_CUSTOM_UNSPECIFIED)), "");

    ::setenv("LANG", "it_IT.UTF-8", 1);
    ::setenv("LC_MESSAGES", "nl", 1);
    EXPECT_EQ(U8(GetLocaleTag(LOCALE_SYSTEM_DEFAULT)), "it-IT");
    EXPECT_EQ(U8(GetLocaleTag(LOCALE_USER_DEFAULT)), "it-IT");
    EXPECT_EQ(U8(GetLocaleTag(LOCALE_CUSTOM_UI_DEFAULT)), "nl");  // no country: the bare language
}

TEST_F(UILanguageTest, LocaleInformationByName)
{
    CString text;
    ASSERT_TRUE(GetLocaleInfoText(u"de-DE", LOCALE_SDECIMAL, text));
    EXPECT_EQ(U8(text), ",");
    ASSERT_TRUE(GetLocaleInfoText(u"de_CH", LOCALE_SNAME, text));
    EXPECT_EQ(U8(text), "de-CH");
    ASSERT_TRUE(GetLocaleInfoText(u"fr-FR", LOCALE_SENGLISHLANGUAGENAME, text));
    EXPECT_EQ(U8(text), "French");
    ASSERT_TRUE(GetLocaleInfoText(u"en-IN", LOCALE_SGROUPING, text));
    EXPECT_EQ(U8(text), "3;2;0");
    EXPECT_FALSE(GetLocaleInfoText(u"not a locale", LOCALE_SNAME, text));
    EXPECT_FALSE(GetLocaleInfoText(u"de-DE", 0x7777, text));
}

}  // namespace
