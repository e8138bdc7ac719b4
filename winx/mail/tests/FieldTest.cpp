// Header fields: cutting, unfolding, tokens, cooking, parameters and the
// encoded words.

#include "ImaTestSupport.h"

#include <vector>

using namespace imatest;

namespace {

struct FieldDeleter {
    void operator()(FLD* pfld) const { ImaDestroyField(pfld); }
};
using FieldPtr = std::unique_ptr<FLD, FieldDeleter>;

FieldPtr Field(const std::string& text, unsigned* used = nullptr, uint32_t flags = 0)
{
    return FieldPtr(ImaCreateField(text.c_str(), static_cast<unsigned>(text.size()), flags, used));
}

std::vector<std::string> Tokens(const LEX* plex)
{
    std::vector<std::string> tokens;
    for (; plex; plex = plex->plexNext) {
        tokens.push_back(std::to_string(plex->fs & 0xFF) + ":" + plex->sz);
    }
    return tokens;
}

std::string Decode(const char* text)
{
    std::string copy = text;
    char* decoded = ImaDecodeFieldString(copy.data());
    if (decoded == copy.data()) {
        return copy;
    }
    return Take(decoded);
}

}  // namespace

using ImaFieldTest = CImaTest;

TEST_F(ImaFieldTest, CreatesAndCooksFields)
{
    unsigned used = 0;
    FieldPtr subject = Field("Subject: Hello\r\nTo: x\r\n", &used);
    ASSERT_TRUE(subject);
    EXPECT_STREQ(subject->szName, "Subject");
    EXPECT_EQ(subject->fld, 0x8006);
    EXPECT_STREQ(subject->pszRawBody, "Hello\r\n");
    EXPECT_STREQ(subject->pszBody, "Hello");
    EXPECT_EQ(subject->plex, nullptr);  // unstructured
    EXPECT_EQ(used, 16u);

    FieldPtr to = Field("To: a@b.c,\r\n\tc@d.e\r\n");
    ASSERT_TRUE(to);
    EXPECT_STREQ(to->pszBody, "a@b.c,c@d.e");
    EXPECT_NE(to->plex, nullptr);

    FieldPtr unknown = Field("  X-Thing : (a (b) c) \"q\\\"t\" [1.2]\r\n");
    ASSERT_TRUE(unknown);
    EXPECT_STREQ(unknown->szName, "X-Thing ");
    EXPECT_EQ(unknown->fld, 0);

    EXPECT_EQ(Field("Subject: no end", &used), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_INCOMPLETE);
    EXPECT_EQ(used, 15u);
    EXPECT_EQ(Field("no colon\r\n"), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_INCOMPLETE);

    FieldPtr dropped = Field("To: <a@b>\r\n", nullptr, IMM_NORAWBODIES | IMM_NOLEXLISTS);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->pszRawBody, nullptr);
    EXPECT_EQ(dropped->plex, nullptr);
    EXPECT_STREQ(dropped->pszBody, "<a@b>");

    FieldPtr empty = Field("Cc:\r\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pszBody, nullptr);
}

TEST_F(ImaFieldTest, TokeniserCases)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;  // kind and flags as a number, then the text
        unsigned error;
    };
    const std::vector<Case> cases = {
        {"(a (b) c)", {"8:a b c"}, IMA_OK},
        {"\"q\\\"t\" x", {"2:q\"t", "17:x"}, IMA_OK},
        {"a.b@[1.2]", {"1:a", "0:.", "1:b", "0:@", "4:1.2"}, IMA_OK},
        {"text/plain;charset=koi8-r", {"1:text/plain", "0:;", "1:charset=koi8-r"}, IMA_OK},
        {"\"open", {"2:open"}, IMA_ERR_INCOMPLETE},
        {"[a[b]]", {"4:a[b]"}, IMA_ERR_SYNTAX},
        {"ab)", {"1:ab)"}, IMA_ERR_SYNTAX},
        {")a", {"1:)a"}, IMA_OK},
    };
    for (const Case& c : cases) {
        LEX* list = ImaCreateLexicalList(c.text);
        EXPECT_EQ(ImaGetLastError(), c.error) << c.text;
        EXPECT_EQ(Tokens(list), c.tokens) << c.text;
        ImaDestroyLexicalList(list);
    }
    LEX* bad = ImaCreateLexicalList("ab)");
    EXPECT_EQ(bad->fs & FLD_BADSYNTAX, static_cast<uint32_t>(FLD_BADSYNTAX));
    ImaDestroyLexicalList(bad);
    EXPECT_EQ(ImaCreateLexicalList(""), nullptr);

    // The canonical body writes quoted strings and comments back so that they
    // read as the same tokens.
    LEX* list = ImaCreateLexicalList("\"a\\\"b\"  (c\\)d)  x");
    char* canonical = ImaMakeCanonicalFieldBody(list);
    EXPECT_EQ(Take(canonical), "\"a\\\"b\" (c\\)d) x");
    ImaDestroyLexicalList(list);
}

TEST_F(ImaFieldTest, ParametersAreFoundQuotedOrNot)
{
    for (const char* text : {"Content-Type: text/plain; charset=\"koi8-r\"\r\n",
                             "Content-Type: text/plain; (note) charset=koi8-r\r\n",
                             "Content-Type: text/plain;\r\n\tCHARSET = \"x\"; charset=koi8-r\r\n"}) {
        FieldPtr field = Field(text);
        ASSERT_TRUE(field);
        EXPECT_STREQ(ImaGetFieldAttrValue(field.get(), "charset="), "koi8-r") << text;
        EXPECT_EQ(ImaGetFieldAttrValue(field.get(), "boundary="), nullptr);
    }
    FieldPtr dotted = Field("Content-Type: multipart/mixed; boundary=a.b\r\n");
    EXPECT_STREQ(ImaGetFieldAttrValue(dotted.get(), "boundary="), "a");  // a full stop ends an unquoted value
    FieldPtr noLists = Field("Content-Type: text/plain; charset=x\r\n", nullptr, IMM_NOLEXLISTS);
    EXPECT_EQ(ImaGetFieldAttrValue(noLists.get(), "charset="), nullptr);
    int created = 0;
    ASSERT_NE(ImaGetLexicalList(noLists.get(), &created), nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_STREQ(ImaGetFieldAttrValue(noLists.get(), "charset="), "x");
}

TEST_F(ImaFieldTest, EncodedWordsDecode)
{
    // "Привет" in koi8-r, Base64, read into windows-1251.
    EXPECT_EQ(Decode("=?koi8-r?B?8NLJ18XU?="), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(Decode("=?iso-8859-1?q?caf=E9_au_lait?= and =?ISO-8859-1?Q?x?="), "caf\xE9 au lait and x");
    EXPECT_EQ(Decode("=?utf-8?X?abc?= plain"), "=?utf-8?X?abc?= plain");
    EXPECT_EQ(Decode("no words here"), "no words here");
    EXPECT_EQ(Decode("=?utf-8?B?broken!?="), "=?utf-8?B?broken!?=");
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    const std::string longWord = "=?utf-8?Q?" + std::string(150, 'a') + "?=";
    EXPECT_EQ(Decode(longWord.c_str()), longWord);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_INCOMPLETE);
    EXPECT_EQ(Decode("=?unterminated"), "=?unterminated");

    FieldPtr subject = Field("Subject: =?koi8-r?B?8NLJ18XU?= =?koi8-r?B?8NLJ18XU?=\r\n");
    ASSERT_TRUE(subject);
    EXPECT_STREQ(subject->pszBody, "\xCF\xF0\xE8\xE2\xE5\xF2 \xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_TRUE(subject->fs & FLD_DECODED);
}

TEST_F(ImaFieldTest, EncodedWordsEncode)
{
    std::string cyrillic;
    for (int i = 0; i < 100; ++i) {
        cyrillic += static_cast<char>(0xC0 + i % 64);
    }
    const std::string encoded = Take(ImaEncodeFieldString(cyrillic.data(), 0x8003));
    size_t start = 0;
    std::string decoded;
    for (;;) {
        const size_t end = encoded.find("\r\n\t", start);
        const std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 76u);
        EXPECT_EQ(word.rfind("=?windows-1251?B?", 0), 0u);
        decoded += Decode(word.c_str());
        if (end == std::string::npos) {
            break;
        }
        start = end + 3;
    }
    EXPECT_EQ(decoded, cyrillic);

    std::string mostlyAscii = "Hello w\xF6rld, a_b=c? " + std::string(80, 'x') + " end";
    const std::string q = Take(ImaEncodeFieldString(mostlyAscii.data(), 0x0001));
    EXPECT_EQ(q.rfind("=?iso-8859-1?Q?Hello_w=F6rld,_a=5Fb=3Dc=3F_?=\r\n\t=?iso-8859-1?Q?", 0), 0u) << q;
    std::string roundTrip;
    for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 3) {
        next = q.find("\r\n\t", at);
        roundTrip += Decode(q.substr(at, next == std::string::npos ? std::string::npos : next - at).c_str());
    }
    EXPECT_EQ(roundTrip, mostlyAscii);

    std::string text = "x";
    EXPECT_EQ(ImaEncodeFieldString(text.data(), 0x7777), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_UNREGISTERED);
    std::string empty;
    EXPECT_EQ(ImaEncodeFieldString(empty.data(), 0x0001), empty.data());
}

TEST_F(ImaFieldTest, RawFieldStringsFollowTheMessage)
{
    IMM* pimm = ImaComposeMessage(IMM_MIME, 0x8001, 0x0005);
    ASSERT_NE(pimm, nullptr);
    std::string ascii = "plain";
    EXPECT_EQ(ImaMakeRawFieldString(pimm, ascii.data()), ascii.data());
    std::string cyrillic = "\xCF\xF0\xE8";
    EXPECT_EQ(Take(ImaMakeRawFieldString(pimm, cyrillic.data())), "=?koi8-r?B?8NLJ?=");
    pimm->fl = IMM_8BITHEADERS;
    EXPECT_EQ(Take(ImaMakeRawFieldString(pimm, cyrillic.data())), "\xF0\xD2\xC9");
    pimm->fl = 0;
    EXPECT_EQ(ImaMakeRawFieldString(pimm, cyrillic.data()), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    ImaDestroyMessage(pimm);
}
