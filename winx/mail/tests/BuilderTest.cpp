// Field builders, addresses and dates.

#include "ImaTestSupport.h"

#include <regex>
#include <vector>

using namespace imatest;

namespace {

std::vector<std::string> FieldNames(const HDR* phdr)
{
    std::vector<std::string> names;
    for (const FLD* field = phdr->pfldList; field; field = field->pfldNext) {
        names.push_back(field->szName);
    }
    return names;
}

struct ParsedDate {
    int result;
    DTTM date;
};

ParsedDate ParseDate(const std::string& body)
{
    const std::string text = "Date: " + body + "\r\n";
    FLD* field = ImaCreateField(text.c_str(), IMA_ZT, 0, nullptr);
    ParsedDate parsed{0, {}};
    if (field) {
        parsed.result = ImaParseDateField(field, &parsed.date);
        ImaDestroyField(field);
    }
    return parsed;
}

class ImaBuilderTest : public CImaTest {
protected:
    void SetUp() override
    {
        CImaTest::SetUp();
        m_message = MessagePtr(ImaComposeMessage(IMM_MIME, 0x8004, 0x0005));
        ASSERT_TRUE(m_message);
    }
    IMM* message() { return m_message.get(); }
    HDR* root() { return m_message->phdr; }

private:
    MessagePtr m_message;
};

}  // namespace

TEST_F(ImaBuilderTest, FieldsStandInRegistryOrder)
{
    ASSERT_EQ(ImaRegisterHeaderField("Content-Location", 0x0107, nullptr), 1);
    ASSERT_NE(ImaAddField(root(), 0, 0, "X-Private: %s\r\n", "p"), nullptr);
    ASSERT_NE(ImaAddField(root(), 0, 0x0201, "%s\r\n", "mailer"), nullptr);
    FLD* location = ImaAddField(root(), 0, 0, "Content-Location: http://host/a.png\r\n");
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->fld, 0x0107);
    ASSERT_NE(ImaAddAddressField(message(), 0x0003, nullptr, "to@x.org"), nullptr);
    ASSERT_NE(ImaAddAddressField(message(), 0x0002, "Me", "me@x.org"), nullptr);
    EXPECT_EQ(FieldNames(root()),
              (std::vector<std::string>{"From", "To", "MIME-Version", "X-Mailer", "Content-Location", "X-Private"}));

    EXPECT_EQ(ImaAddField(root(), 0, 0, "Bad Name: x\r\n"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    EXPECT_EQ(ImaAddField(root(), 0, 0, (std::string(72, 'n') + ": x\r\n").c_str()), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_INCOMPLETE);
    EXPECT_EQ(ImaAddField(root(), 0, 0x0999, "%s\r\n", "x"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_UNREGISTERED);
    // A body that would start another header line is refused.
    EXPECT_EQ(ImaAddField(root(), 0, 0x0201, "%s\r\n", "x\r\nBcc: y"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
}

TEST_F(ImaBuilderTest, AddressFieldsAndSubjects)
{
    ASSERT_NE(ImaAddAddressField(message(), 0x0003, "A \"B\"", "a@x.org"), nullptr);
    FLD* to = ImaAddAddressField(message(), 0x0003, nullptr, "c@x.org");
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(ImaListCount(root()->pfldList), 2);
    EXPECT_STREQ(to->pszRawBody, "\"A \\\"B\\\"\" <a@x.org>,\r\n\t<c@x.org>\r\n");
    EXPECT_STREQ(to->pszBody, "\"A \\\"B\\\"\" <a@x.org>,<c@x.org>");
    EXPECT_EQ(ImaAddAddressField(message(), 0x0004, "Line\nBreak", "d@x.org"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);

    ASSERT_NE(ImaAddSubjectField(message(), "First"), nullptr);
    FLD* subject = ImaAddSubjectField(message(), "caf\xC3\xA9");
    ASSERT_NE(subject, nullptr);
    EXPECT_STREQ(subject->pszRawBody, "=?utf-8?Q?caf=C3=A9?=\r\n");
    EXPECT_EQ(ImaGetFieldIndex(root(), 0x8006), ImaGetFieldIndex(root(), 0x8006));
    int subjects = 0;
    for (const FLD* field = root()->pfldList; field; field = field->pfldNext) {
        subjects += field->fld == 0x8006;
    }
    EXPECT_EQ(subjects, 1);
    EXPECT_EQ(ImaAddSubjectField(message(), "two\r\nlines"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
}

TEST_F(ImaBuilderTest, ContentFieldsQuoteTheirValues)
{
    FLD* type = ImaAddContentTypeField(root(), 0, 0x0111, "name", "a \"b\" \\c", "charset", "utf-8", nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(root()->conType, 0x0111);
    EXPECT_STREQ(type->pszRawBody, "text/plain;\r\n\tname=\"a \\\"b\\\" \\\\c\";\r\n\tcharset=\"utf-8\"\r\n");
    EXPECT_STREQ(ImaGetFieldAttrValue(type, "name="), "a \"b\" \\c");
    EXPECT_EQ(ImaAddContentTypeField(root(), 0, 0x0111, "name", "x\r\ny", nullptr), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    EXPECT_EQ(ImaGetHeaderField(root(), 0x0102), type);  // left as it was
    EXPECT_EQ(ImaAddContentTypeField(root(), 0, 0x0111, "name", nullptr, nullptr), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_ARG);
    EXPECT_EQ(ImaAddContentTypeField(root(), 0, 0x0999, nullptr), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_UNREGISTERED);
    ASSERT_NE(ImaAddContentDispField(root(), 0, 0x0002, "filename", "f.txt", nullptr), nullptr);
    EXPECT_EQ(root()->conDisp, 0x0002);
    ASSERT_NE(ImaAddContentXferField(root(), 0, 0x0004), nullptr);
    EXPECT_EQ(root()->conXfer, 0x0004);
}

TEST_F(ImaBuilderTest, ParseAddressCases)
{
    struct Case {
        const char* text;
        int result;
        unsigned error;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"\"Jane Doe\" <jane@x.org>", 1, IMA_OK, "Jane Doe", "jane@x.org"},
        {"'Jane' jane@x.org", 1, IMA_OK, "Jane", "jane@x.org"},
        {"  jane@x.org  ", 1, IMA_OK, "", "jane@x.org"},
        {"Jane Q Doe  jane@x.org ", 1, IMA_OK, "Jane Q Doe", "jane@x.org"},
        {"Jane <jane@x.org>", 1, IMA_OK, "Jane", "jane@x.org"},
        {"<>", 0, IMA_ERR_SYNTAX, "", ""},
        {"\"Jane\"", 0, IMA_OK, "", ""},
        {"", 0, IMA_ERR_SYNTAX, "", ""},
        {"Jane <jane", 0, IMA_ERR_SYNTAX, "", ""},
    };
    for (const Case& c : cases) {
        char name[64] = "?";
        char address[64] = "?";
        EXPECT_EQ(ImaParseAddress(c.text, name, address, sizeof name), c.result) << c.text;
        EXPECT_EQ(ImaGetLastError(), c.error) << c.text;
        if (c.error == IMA_OK) {
            EXPECT_STREQ(name, c.name) << c.text;
            EXPECT_STREQ(address, c.address) << c.text;
        }
    }
    char small[4];
    EXPECT_EQ(ImaParseAddress("abcdef", small, small, sizeof small), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
}

TEST_F(ImaBuilderTest, DatesAreFormatted)
{
    struct Case {
        DTTM date;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {{9, 7, 3, 5, 5, 3, 2010, -300}, "Fri, 5 Mar 2010 09:07:03 -0500"},
        {{9, 7, 3, 5, 5, 3, 1989, -300}, nullptr},
        {{23, 59, 59, 0, 31, 12, 2099, 0}, "Sun, 31 Dec 2099 23:59:59 +0000"},
        {{1, 0, 0, 4, 1, 1, 2026, 780}, "Thu, 1 Jan 2026 01:00:00 +1300"},
        {{1, 0, 0, 4, 1, 1, 2026, 840}, "Thu, 1 Jan 2026 01:00:00 +1400"},
        {{1, 0, 0, 4, 1, 1, 2026, 345}, "Thu, 1 Jan 2026 01:00:00 +0545"},
        {{1, 0, 0, 4, 1, 1, 2026, 900}, nullptr},
        {{24, 0, 0, 4, 1, 1, 2026, 0}, nullptr},
    };
    for (const Case& c : cases) {
        char* text = ImaFormatDateField(nullptr, &c.date);
        if (c.expected) {
            EXPECT_EQ(Take(text), c.expected);
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
        }
    }
}

TEST_F(ImaBuilderTest, CurrentDateCarriesTheZoneEastOfTwelve)
{
    winx::CManualClock clock(1000, 1767225600000);  // 2026-01-01 00:00:00 UTC
    winx::CClockOverride useClock(clock);
    struct Case {
        const char* zone;
        int minutes;
        const char* formatted;
    };
    const Case cases[] = {
        {"Pacific/Auckland", 780, "Thu, 1 Jan 2026 13:00:00 +1300"},
        {"Pacific/Kiritimati", 840, "Thu, 1 Jan 2026 14:00:00 +1400"},
        {"America/St_Johns", -210, "Wed, 31 Dec 2025 20:30:00 -0330"},
        {"UTC", 0, "Thu, 1 Jan 2026 00:00:00 +0000"},
    };
    for (const Case& c : cases) {
        CTimeZone zone(c.zone);
        DTTM now{};
        ASSERT_EQ(ImaGetCurrentDttm(&now), 1);
        EXPECT_EQ(now.zone, c.minutes) << c.zone;
        EXPECT_EQ(Take(ImaFormatDateField(nullptr, nullptr)), c.formatted);
        FLD* date = ImaAddDateField(message(), nullptr);
        ASSERT_NE(date, nullptr) << c.zone;
        ASSERT_NE(date->pvParsed, nullptr);
        EXPECT_EQ(static_cast<DTTM*>(date->pvParsed)->zone, c.minutes);
    }
}

TEST_F(ImaBuilderTest, DatesAreParsed)
{
    struct Case {
        const char* body;
        int result;
        int year, month, day, weekday, hour, zone;
    };
    const Case cases[] = {
        {"5 Mar 10 09:07:03 EST", 1, 2010, 3, 5, 5, 9, -300},
        {"Fri, 5 Mar 2010 09:07:03 E", 1, 2010, 3, 5, 5, 9, -300},
        {"5 Mar 2010 09:07:03 M", 1, 2010, 3, 5, 5, 9, -420},
        {"5 mar 85 23:00:00 +0530", 1, 1985, 3, 5, 2, 23, 330},
        {"Thu, 1 Jan 2026 13:00:00 +1300 (NZDT)", 1, 2026, 1, 1, 4, 13, 780},
        {"1 Jan 2026 00:00:00 zulu-ish", 1, 2026, 1, 1, 4, 0, 0},
        {"5 Mar 2010 09:07 EST", 0, 0, 0, 0, 0, 0, 0},
        {"Xyz, 5 Mar 2010 09:07:03 EST", 0, 0, 0, 0, 0, 0, 0},
        {"32 Mar 2010 09:07:03", 0, 0, 0, 0, 0, 0, 0},
        {"5 Mar 1899 09:07:03", 0, 0, 0, 0, 0, 0, 0},
        {"5 Mar 203 09:07:03", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ParsedDate parsed = ParseDate(c.body);
        EXPECT_EQ(parsed.result, c.result) << c.body;
        EXPECT_EQ(ImaGetLastError(), IMA_OK) << c.body;
        if (c.result) {
            EXPECT_EQ(parsed.date.year, c.year) << c.body;
            EXPECT_EQ(parsed.date.month, c.month) << c.body;
            EXPECT_EQ(parsed.date.day, c.day) << c.body;
            EXPECT_EQ(parsed.date.weekday, c.weekday) << c.body;
            EXPECT_EQ(parsed.date.hour, c.hour) << c.body;
            EXPECT_EQ(parsed.date.zone, c.zone) << c.body;
        }
    }
    FLD* received = ImaCreateField("Received: from a by b; Fri, 5 Mar 2010 09:07:03 -0500\r\n", IMA_ZT, 0, nullptr);
    ASSERT_NE(received, nullptr);
    ASSERT_NE(received->pvParsed, nullptr);
    EXPECT_EQ(static_cast<DTTM*>(received->pvParsed)->zone, -300);
    DTTM date{};
    EXPECT_EQ(ImaParseReceivedField(received, &date), 1);
    EXPECT_EQ(date.second, 3);
    EXPECT_EQ(ImaParseDateField(received, &date), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_ARG);
    ImaDestroyField(received);
}

TEST_F(ImaBuilderTest, MessageIdsRepeatWithFixedSources)
{
    winx::CManualClock clock(1000, 1767225600000);
    winx::CClockOverride useClock(clock);
    UseFixedHooks();
    FLD* id = ImaAddMessageIdField(message(), "x.org");
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(std::regex_match(std::string(id->pszRawBody), std::regex("<00011234\\$[0-9a-f]{8}\\$[0-9a-f]{8}\\$x\\.org>\r\n")))
        << id->pszRawBody;
    const std::string first = id->pszRawBody;
    id = ImaAddMessageIdField(message(), "x.org");
    EXPECT_EQ(std::string(id->pszRawBody).substr(0, 9), "<00021234");
    EXPECT_EQ(std::string(id->pszRawBody).substr(9), first.substr(9));
    EXPECT_EQ(ImaListCount(root()->pfldList), 2);  // replaced, beside MIME-Version
}
