#include "qbclient/store/search/QBTASTermExtractor.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/search/NoteTextSource.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/QBTASWordAggregator.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Documents are compared with "|" in place of the separator.
std::string Readable(const CString& document)
{
    std::u16string text = document.Str();
    for (char16_t& unit : text) {
        if (unit == kTasDocumentSeparator)
            unit = u'|';
    }
    return winx::Utf16ToUtf8(text);
}

std::string Repeat(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// What the plain-text path writes before the note's text: the title's terms
// and blocks, then eleven separators.
const std::string kNoTitle = Repeat("|", 11);

// Stands in for the note-text builder: the note's text is its CONTENT value.
class CContentText : public INoteTextSource {
public:
    explicit CContentText(CQBBase& base) : m_base(base) {}
    bool GetNoteText(CItem& note, CString& text, bool withMarkers) override
    {
        EXPECT_FALSE(withMarkers);
        CString content;
        if (!note.GetTextAttr(m_base.GetContentAttrUid(), content, 1))
            return false;
        text += content;
        return true;
    }

private:
    CQBBase& m_base;
};

struct NoteValues {
    const char16_t* name = nullptr;
    const char16_t* plainText = nullptr;
    std::optional<UINT> resourceIndex = std::nullopt;
    const char16_t* content = nullptr;
    const char16_t* tags = nullptr;
};

class QBTASTermExtractorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), QBBASE_OPEN_CREATE))
            << winx::Utf16ToUtf8(CBaseLastError::GetErrorText().GetString());
    }
    void TearDown() override { EXPECT_TRUE(m_base.Close()); }

    // Stores a note with the given values; its uid.
    UINT StoreNote(const NoteValues& values)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* note = tran.CreateItem(GUID_NULL, 1);
        EXPECT_NE(note, nullptr);
        if (!note)
            return 0;
        if (values.name) {
            EXPECT_NE(note->SetTextAttr(0, values.name), nullptr);
        }
        if (values.plainText) {
            EXPECT_NE(note->SetTextAttr(m_base.Aid(AttrDict::CONTENT_PLAIN), values.plainText), nullptr);
        }
        if (values.resourceIndex) {
            EXPECT_NE(note->SetUIntAttr(m_base.Aid(AttrDict::RESOURCE_INDEX), *values.resourceIndex), nullptr);
        }
        if (values.content) {
            EXPECT_NE(note->SetTextAttr(m_base.GetContentAttrUid(), values.content, 1), nullptr);
        }
        if (values.tags) {
            EXPECT_NE(note->SetTextAttr(m_base.Aid(AttrDict::TAGSLIST), values.tags), nullptr);
        }
        const UINT uid = note->GetUid();
        // The values as given: no plain text built by the commit.
        EXPECT_TRUE(tran.Commit(QBBASE_COMMIT_NO_TAS_INDEX));
        return uid;
    }

    // The document of a stored note, read back from the file (its values
    // load lazily) by one of the two paths.
    std::string Document(const NoteValues& values, bool fromContent = false, bool* result = nullptr)
    {
        const UINT uid = StoreNote(values);
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* note = tran.GetItem(uid);
        EXPECT_NE(note, nullptr);
        if (!note)
            return "no note";
        CContentText noteText(m_base);
        CQBTASTermExtractor extractor(&m_base, &noteText);
        CString document;
        const bool done =
            fromContent ? extractor.AddNoteFromContent(*note, document) : extractor.AddNoteFromPlainText(*note, document);
        if (result)
            *result = done;
        else
            EXPECT_TRUE(done);
        return Readable(document);
    }

    CQBBase m_base;
};

TEST_F(QBTASTermExtractorTest, ATitleGivesItsWordsPairRunAndTenBlocks)
{
    // No CONTENT_PLAIN: the title alone, and success.
    EXPECT_EQ(Document({.name = u"Weekly Report"}),
              "weekly|weekly|report|report|weekly report|" + Repeat("weekly report|", 4) +
                  Repeat("|weekly report", 10) + "|" + kNoTitle);
}

const std::string kT3 = "\u30A2\u30A4\u30A6\u30A8\u30AA\u30AB\u30AD\u30AF\u30B1\u30B3\u30B5\u30B7\u30B9\u30BB\u30BD";
const std::string kCoffee = "\u30B3\u30FC\u30D2\u30FC";
const std::string kMilk = "\u30DF\u30EB\u30AF";

TEST_F(QBTASTermExtractorTest, PlainTextGivesItsTerms)
{
    struct Case {
        const char16_t* text;
        std::string document;
    };
    const Case cases[] = {
        // A connector phrase, and a capitalised run.
        {u"Barnes And Noble",
         "barnes|barnes|noble|noble|" + Repeat("barnes and noble|", 3) + Repeat("barnes and noble|", 4)},
        // "and" in lower case is no connector.
        {u"salt and pepper", "salt|pepper|"},
        // Short words are weak and reset the phrase; a weak word never starts one.
        {u"A & B", ""},
        {u"A & Bob", "bob|bob|"},
        // Pending Han runs are dropped at the end; a Latin word flushes them.
        {u"\u7814\u7A76\u958B\u767A\u8A2D\u8A08", "\u7814\u7A76\u958B\u767A|\u958B\u767A\u8A2D\u8A08|"},
        {u"\u7814\u7A76\u958B\u767A\u8A2D\u8A08 zebra",
         "\u7814\u7A76\u958B\u767A|\u958B\u767A\u8A2D\u8A08|zebra|\u8A2D\u8A08 zebra|" +
             Repeat("\u7814\u7A76\u958B\u767A\u8A2D\u8A08|", 2)},
        // A pair of two one-character Han tokens is too short.
        {u"\u4EBA\u6C11", ""},
        // A Katakana token of 15 flushes the Katakana run and stays out of it.
        {u"\u30B3\u30FC\u30D2\u30FC \u30DF\u30EB\u30AF "
         u"\u30A2\u30A4\u30A6\u30A8\u30AA\u30AB\u30AD\u30AF\u30B1\u30B3\u30B5\u30B7\u30B9\u30BB\u30BD zebra",
         Repeat(kCoffee + "|", 2) + Repeat(kMilk + "|", 2) + kCoffee + kMilk + "|" + kT3 + "|" + kMilk + kT3 + "|" +
             Repeat(kCoffee + kMilk + "|", 4) + "zebra|" + kT3 + " zebra|" + Repeat(kCoffee + kMilk + kT3 + "|", 2)},
        // An ampersand inside a word and mixed case weigh double.
        {u"at&t iPhone", "at&t|at&t|iphone|iphone|at&t iphone|"},
        // A capitalised run keeps inner stop words and loses trailing ones.
        {u"Bank Of America The", "bank|bank|america|america|" + Repeat("bank of america|", 4)},
        // URL pieces are skipped.
        {u"see example.com/page?id=42 now", "see|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Document({.plainText = c.text}), kNoTitle + c.document) << winx::Utf16ToUtf8(c.text);
}

TEST_F(QBTASTermExtractorTest, KoreanWordsAreDecomposedAndTheirParticleStripped)
{
    const std::string school = winx::Utf16ToUtf8(winx::DecomposeHangul(u"\uD559\uAD50", true));
    const std::string study = winx::Utf16ToUtf8(winx::DecomposeHangul(u"\uACF5\uBD80", true));
    const std::string pair = winx::Utf16ToUtf8(winx::DecomposeHangul(u"\uD559\uAD50\uC5D0\uC11C \uACF5\uBD80", false));
    // 학교에서 공부를: each stripped word once more, then with its single-word
    // weight; the pair joins the previous word as written to this one stripped.
    EXPECT_EQ(Document({.plainText = u"\uD559\uAD50\uC5D0\uC11C \uACF5\uBD80\uB97C"}),
              kNoTitle + school + "|" + school + "|" + study + "|" + study + "|" + pair + "|");
}

TEST_F(QBTASTermExtractorTest, ResourceIndexEndsTheNotesOwnText)
{
    const std::string title = "alpha|" + Repeat("|alpha", 10) + "|" + kNoTitle;
    EXPECT_EQ(Document({.name = u"alpha", .plainText = u"gamma delta", .resourceIndex = 5}), title + "gamma|");
    // A count beyond the text stops at its end.
    EXPECT_EQ(Document({.name = u"alpha", .plainText = u"gamma delta", .resourceIndex = 1000}),
              title + "gamma|delta|gamma delta|");

    // 0 fails after the title part; so does an empty text.
    bool result = true;
    EXPECT_EQ(Document({.name = u"alpha", .plainText = u"gamma delta", .resourceIndex = 0}, false, &result), title);
    EXPECT_FALSE(result);
    result = true;
    EXPECT_EQ(Document({.name = u"alpha", .plainText = u""}, false, &result), title);
    EXPECT_FALSE(result);
}

TEST_F(QBTASTermExtractorTest, ContentPathAddsNameAndTagBlocks)
{
    const std::string document = Document(
        {.name = u"Plan", .content = u"\u201CGamma\u201D d\u00E9lta", .tags = u"travel"}, true);
    // The quotes became '"', a hard separator: no pair across them.
    EXPECT_EQ(document, "gamma|gamma|delta|" + Repeat("plan|", 20) + Repeat("travel|", 10) +
                            Repeat("|plan", 10) + "|" + Repeat("|travel|", 10) + "|");
}

TEST_F(QBTASTermExtractorTest, ContentPathFailsWithoutNoteText)
{
    const UINT uid = StoreNote({.name = u"Plan"});
    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    CItem* note = tran.GetItem(uid);
    ASSERT_NE(note, nullptr);
    CString document;
    CContentText noContent(m_base);  // the note has no CONTENT value
    EXPECT_FALSE(CQBTASTermExtractor(&m_base, &noContent).AddNoteFromContent(*note, document));
    EXPECT_FALSE(CQBTASTermExtractor(&m_base).AddNoteFromContent(*note, document));
    EXPECT_TRUE(document.IsEmpty());
}

TEST(QBTASTermExtractorTextTest, TitlePrefixAndNormalForm)
{
    EXPECT_EQ(CQBTASTermExtractor::TitlePrefix(u" one two  three four five six seven"),
              CString(u"one two three four five six"));
    EXPECT_EQ(CQBTASTermExtractor::TitlePrefix(u"\u6771\u4EAC\u30BF\u30EF\u30FC\u306E\u6B74\u53F2\u3068\u6587\u5316"
                                               u"\u306B\u3064\u3044\u3066"),
              CString(u"\u6771\u4EAC\u30BF\u30EF\u30FC\u306E\u6B74\u53F2\u3068\u6587\u5316\u306B"));
    EXPECT_EQ(CQBTASTermExtractor::TitlePrefix(u"short"), CString(u"short"));

    CString text(u"\u00ABCr\u00E8me\u00BB \u2018Br\u00FBl\u00E9e\u2019 \u201CStra\u00DFe\u201D");
    CQBTASTermExtractor::Normalize(text);
    EXPECT_EQ(text, CString(u"\"creme\" 'brulee' \"strasse\""));

    CString blocks;
    CQBTASTermExtractor::AppendRepeated(blocks, u"ab", 2, u'|');
    EXPECT_EQ(blocks, CString(u"|ab|ab|"));
}

}  // namespace
