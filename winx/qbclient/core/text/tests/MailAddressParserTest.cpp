#include "qbclient/core/text/MailAddressParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParsedAddress {
    std::u16string display;
    std::u16string user;
    std::u16string domain;
};

struct GoodCase {
    const char16_t* line;
    std::vector<ParsedAddress> expected;
};

std::vector<ParsedAddress> Parse(const CString& line)
{
    std::vector<MailAddressPtr> addresses;
    const int count = ParseMailAddresses(line, addresses);
    EXPECT_EQ(count, static_cast<int>(addresses.size()));
    std::vector<ParsedAddress> result;
    for (const auto& address : addresses)
        result.push_back({address->GetDisplayName().Str(), address->GetUserName().Str(), address->GetDomain().Str()});
    return result;
}

// The kind a line raises; 0 when it parses.
int KindOf(const CString& line)
{
    std::vector<MailAddressPtr> addresses{MakeMailAddress(u"stale", u"x", u"y")};
    try {
        ParseMailAddresses(line, addresses);
        return 0;
    } catch (const FormatException& error) {
        EXPECT_TRUE(addresses.empty()) << "no partial list after a failure";
        return error.GetKind();
    }
}

}  // namespace

TEST(MailAddressParserTest, ParsesAddressesAsTheyStand)
{
    const GoodCase cases[] = {
        {u"", {}},
        {u"a@b.c", {{u"", u"a", u"b.c"}}},
        {u"Ann Lee <ann@example.org>", {{u"Ann Lee", u"ann", u"example.org"}}},
        {u"\"Lee, Ann\" <ann@example.org>, bob@example.org",
         {{u"Lee, Ann", u"ann", u"example.org"}, {u"", u"bob", u"example.org"}}},
        {u", a@b.c", {{u"", u"a", u"b.c"}}},
        {u"a..b@c.d, a.@c.d", {{u"", u"a..b", u"c.d"}, {u"", u"a.", u"c.d"}}},
        {u"a@[1.2.3.4]", {{u"", u"a", u"[1.2.3.4]"}}},
        {u"a@b.c (work)", {{u"", u"a", u"b.c"}}},
        {u"(old) a@b.c", {{u"", u"a", u"b.c"}}},
        {u"(team) Ann <a@b.c>", {{u"(team) Ann", u"a", u"b.c"}}},
        {u"Ann\r\n <a@b.c>", {{u"Ann", u"a", u"b.c"}}},
        {u"\"a b\"@c.d", {{u"", u"\"a b\"", u"c.d"}}},
        {u"\"A \\\"Q\\\" B\" <a@b.c>", {{u"A \\\"Q\\\" B", u"a", u"b.c"}}},
        {u"Zoë Ünal <zoë@bücher.de>", {{u"Zoë Ünal", u"zoë", u"bücher.de"}}},
        {u"a@b.c,d@e.f,g@h.i", {{u"", u"a", u"b.c"}, {u"", u"d", u"e.f"}, {u"", u"g", u"h.i"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.line).ToUtf8());
        const auto parsed = Parse(c.line);
        ASSERT_EQ(parsed.size(), c.expected.size());
        for (size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].display, c.expected[i].display);
            EXPECT_EQ(parsed[i].user, c.expected[i].user);
            EXPECT_EQ(parsed[i].domain, c.expected[i].domain);
        }
    }
}

TEST(MailAddressParserTest, RaisesTheKindOfEachViolation)
{
    const struct {
        const char16_t* line;
        int kind;
    } cases[] = {
        {u"a@b.c,", FormatException::kInvalidCharacter},            // trailing comma
        {u".a@b.c", FormatException::kInvalidCharacter},            // leading dot in the local part
        {u"a@b.c>", FormatException::kInvalidCharacter},            // ">" without "<"
        {u"<a@b.c", FormatException::kInvalidCharacter},            // "<" without ">"
        {u"a@[1.2.ü.4]", FormatException::kInvalidCharacter},      // non-ASCII in a domain literal
        {u"a@b.c (open", FormatException::kInvalidCharacter},       // unbalanced comment
        {u"a@b.c )", FormatException::kInvalidCharacter},           // comment closed but never opened
        {u"\"unterminated@b.c", FormatException::kInvalidCharacter},
        {u"Ann \"Lee\" x <a@b.c>", FormatException::kInvalidCharacter},  // text before a quoted name
        {u"a@b.c\n", FormatException::kInvalidFormat},             // lone LF
        {u"a@b.c\r ", FormatException::kInvalidFormat},            // lone CR
        {u"ab.c", FormatException::kInvalidFormat},                 // no at sign
        {u"   ", FormatException::kInvalidFormat},
        {u"a@", FormatException::kInvalidCharacter},                // no domain atom
        {u"@b.c", FormatException::kInvalidFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.line).ToUtf8());
        EXPECT_EQ(KindOf(c.line), c.kind);
    }
}

TEST(MailAddressParserTest, NamesTheKinds)
{
    EXPECT_STREQ(FormatException(1).what(), "MailHeaderFieldInvalidCharacter");
    EXPECT_STREQ(FormatException(2).what(), "MailHeaderFieldMalformedHeader");
    EXPECT_STREQ(FormatException(3).what(), "MailAddressInvalidFormat");
    EXPECT_STREQ(FormatException(4).what(), "InvalidHeaderName");
    EXPECT_STREQ(FormatException(9).what(), "Default FormatException");
}

TEST(MailAddressParserTest, RecipientLineGivesCompleteAddressesOrNone)
{
    std::vector<CString> addresses{u"stale"};
    EXPECT_EQ(ParseMailAddressList(u"Ann <ann@example.org>, \"B, C\" <bc@example.org>", addresses), 2);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], CString(u"ann@example.org"));
    EXPECT_EQ(addresses[1], CString(u"bc@example.org"));

    EXPECT_EQ(ParseMailAddressList(u"ann@example.org, broken@", addresses), 0);
    EXPECT_TRUE(addresses.empty());
    EXPECT_EQ(ParseMailAddressList(u"", addresses), 0);
}
