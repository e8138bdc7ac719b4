#include "qbclient/store/search/TasTokenizer.h"

#include "qbclient/store/tests/StoreSqlConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using storetest::CStoreSqlConnection;

namespace {

struct Token {
    std::string text;
    int start;
    int end;
    int position;

    bool operator==(const Token&) const = default;
};

void PrintTo(const Token& token, std::ostream* out)
{
    *out << "'" << token.text << "' " << token.start << "-" << token.end << " #" << token.position;
}

// Tokenizes as FTS3 does: create, open, next until done, close, destroy.
class CTokenizerRun {
public:
    explicit CTokenizerRun(std::vector<const char*> arguments = {})
    {
        m_module = GetTasTokenizerModule();
        EXPECT_EQ(m_module->iVersion, 0);
        EXPECT_EQ(m_module->xCreate(static_cast<int>(arguments.size()), arguments.data(), &m_tokenizer), SQLITE_OK);
        m_tokenizer->pModule = m_module;
    }
    ~CTokenizerRun() { m_module->xDestroy(m_tokenizer); }

    std::vector<Token> Tokens(const char* input, int bytes, std::vector<int>* bufferSizes = nullptr)
    {
        sqlite3_tokenizer_cursor* cursor = nullptr;
        EXPECT_EQ(m_module->xOpen(m_tokenizer, input, bytes, &cursor), SQLITE_OK);
        cursor->pTokenizer = m_tokenizer;
        std::vector<Token> tokens;
        const char* text = nullptr;
        int length = 0;
        Token token;
        int rc;
        while ((rc = m_module->xNext(cursor, &text, &length, &token.start, &token.end, &token.position)) ==
               SQLITE_OK) {
            token.text.assign(text, static_cast<size_t>(length));
            tokens.push_back(token);
            if (bufferSizes) {
                bufferSizes->push_back(reinterpret_cast<TasTokenizerCursor*>(cursor)->tokenBufferSize);
            }
        }
        EXPECT_EQ(rc, SQLITE_DONE);
        EXPECT_EQ(m_module->xClose(cursor), SQLITE_OK);
        return tokens;
    }

private:
    const sqlite3_tokenizer_module* m_module = nullptr;
    sqlite3_tokenizer* m_tokenizer = nullptr;
};

#define PILCROW "\xC2\xB6"

TEST(TasTokenizerTest, CutsAtTheSeparatorAndCountsPositionsByToken)
{
    CTokenizerRun run;
    const std::vector<Token> expected = {{"abc", 0, 3, 0}, {"def ghi", 7, 14, 1}};
    EXPECT_EQ(run.Tokens("abc" PILCROW PILCROW "def ghi" PILCROW, -1), expected);
}

TEST(TasTokenizerTest, EmptyInputsGiveNoToken)
{
    CTokenizerRun run;
    EXPECT_TRUE(run.Tokens("", -1).empty());
    EXPECT_TRUE(run.Tokens(PILCROW PILCROW PILCROW, -1).empty());
    EXPECT_TRUE(run.Tokens(nullptr, 5).empty());
    EXPECT_TRUE(run.Tokens("abc", 0).empty());
}

TEST(TasTokenizerTest, KeepsCaseSpacesAndBytesAsTheyAre)
{
    CTokenizerRun run;
    const std::vector<Token> expected = {{"ABC", 0, 3, 0}, {" abc ", 5, 10, 1}, {"\xC3\xA9t\xC3\xA9", 12, 17, 2}};
    EXPECT_EQ(run.Tokens("ABC" PILCROW " abc " PILCROW "\xC3\xA9t\xC3\xA9", -1), expected);
}

TEST(TasTokenizerTest, ReadsOnlyTheGivenBytes)
{
    CTokenizerRun run;
    const std::vector<Token> expected = {{"ab", 0, 2, 0}, {"c", 4, 5, 1}};
    EXPECT_EQ(run.Tokens("ab" PILCROW "cd", 5), expected);
}

TEST(TasTokenizerTest, TakesTheSeparatorFromItsSecondArgument)
{
    CTokenizerRun run({"ignored", ";"});
    const std::vector<Token> expected = {{"a" PILCROW "b", 0, 4, 0}, {"c", 5, 6, 1}};
    EXPECT_EQ(run.Tokens("a" PILCROW "b;c;", -1), expected);
}

TEST(TasTokenizerTest, GrowsItsTokenBufferOnlyForLongerTokens)
{
    CTokenizerRun run;
    std::vector<int> sizes;
    run.Tokens("abcd" PILCROW "ab" PILCROW "abcdefghij" PILCROW "abc", -1, &sizes);
    EXPECT_EQ(sizes, (std::vector<int>{24, 24, 24, 24}));
    sizes.clear();
    const std::string longToken(30, 'x');
    run.Tokens(("ab" PILCROW + longToken + PILCROW "a").c_str(), -1, &sizes);
    EXPECT_EQ(sizes, (std::vector<int>{22, 50, 50}));
}

TEST(TasTokenizerTest, ReadsMalformedUtf8LenientlyAsSQLiteDoes)
{
    struct Case {
        const char* bytes;
        char32_t expected;
        int used;
    };
    const Case cases[] = {
        {"a", U'a', 1},
        {"\x80", 0x80, 1},                // a stray continuation byte is taken as it is
        {"\xC3\xA9", 0xE9, 2},
        {"\xC2\xB6", 0xB6, 2},
        {"\xC0\x80", 0xFFFD, 2},          // overlong NUL
        {"\xED\xA0\x80", 0xFFFD, 3},      // a surrogate
        {"\xEF\xBF\xBF", 0xFFFD, 3},      // U+FFFF
        {"\xE2\x82", 0x82, 2},            // cut short: the bits that came
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC3\xA9\xA9", 0x3A69, 3},      // every continuation byte adds six bits
        {"\xFE\xBF", 0xFFFD, 2},
    };
    for (const Case& c : cases) {
        const auto* begin = reinterpret_cast<const unsigned char*>(c.bytes);
        const unsigned char* p = begin;
        EXPECT_EQ(ReadLenientUtf8(p, begin + std::char_traits<char>::length(c.bytes)), c.expected) << c.bytes;
        EXPECT_EQ(p - begin, c.used) << c.bytes;
    }
}

TEST(TasTokenizerTest, IndexesWholeTermsOfAnFts3TableAndItsVocabulary)
{
    CStoreSqlConnection db;
    db.Exec("CREATE VIRTUAL TABLE tasfts USING fts3(text, tokenize=tas);"
            "CREATE VIRTUAL TABLE tasfts_terms USING fts4aux(tasfts);"
            "INSERT INTO tasfts VALUES ('weekly report" PILCROW PILCROW "Weekly" PILCROW "report');"
            "INSERT INTO tasfts VALUES ('report" PILCROW "weekly report" PILCROW "report');");
    EXPECT_EQ(db.Value("SELECT group_concat(term || ':' || documents || ':' || occurrences, ',') FROM "
                       "(SELECT * FROM tasfts_terms WHERE col = '*' ORDER BY term)"),
              "Weekly:1:1,report:2:3,weekly report:2:2");
    EXPECT_EQ(db.Value("SELECT count(*) FROM tasfts WHERE tasfts MATCH '\"weekly report\"'"), "2");
    EXPECT_EQ(db.Value("SELECT quote(offsets(tasfts)) FROM tasfts WHERE docid = 2 AND tasfts MATCH 'report'"),
              "'0 0 0 6 0 0 23 6'");
}

}  // namespace
