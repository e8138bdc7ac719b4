// The details scanner over QBML documents: the title candidate and the
// to-do and encryption bits, each case a small document.

#include "qbclient/store/notedb/NoteDetailsScanner.h"

#include "qbclient/core/xml/XMLParser.h"

#include "platform/String.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

namespace {

struct Scanned {
    std::u16string title;
    bool checked;
    bool unchecked;
    bool encrypted;
};

Scanned Scan(std::u16string_view qbml, bool stopAtTitle = false)
{
    CNoteDetailsQBMLScanner scanner(stopAtTitle);
    CXMLParser parser(&scanner);
    parser.ParseText(qbml.data(), qbml.size());
    return {scanner.GetTitle(), scanner.HasChecked(), scanner.HasUnchecked(), scanner.HasEncrypted()};
}

std::string Derived(std::u16string_view qbml)
{
    return CNoteDetailsUpdater::DerivedTitle(Scan(qbml).title).ToUtf8();
}

TEST(NoteDetailsScannerTest, TitlesOfDocuments)
{
    struct Case {
        const char16_t* qbml;
        const char* title;
    };
    const std::u16string longWord(200, u'x');
    const std::u16string longQbml = u"<qb-note>" + longWord + u" tail</qb-note>";
    const Case cases[] = {
        {u"<qb-note>Shopping list<div>milk</div></qb-note>", "Shopping list"},
        {u"<qb-note>two words<div>third</div></qb-note>", "two words"},
        {u"<qb-note><div></div><div>two words</div></qb-note>", "two words"},
        {u"<qb-note><qb-crypt>secret</qb-crypt>open text</qb-note>", "open text"},
        {u"<qb-note><center>centred</center>after</qb-note>", "after"},
        {u"<qb-note><table><tr><td>one</td><td>two</td></tr></table></qb-note>", "one two"},
        {u"<qb-note>&#13;later</qb-note>", "Untitled note"},
        {u"<qb-note>  many   spaces\there </qb-note>", "many spaces here"},
        {u"<qb-note>first line\nsecond line</qb-note>", "first line"},
        {u"<qb-note></qb-note>", "Untitled note"},
        {longQbml.c_str(), std::string(80, 'x').c_str()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Derived(c.qbml), c.title) << winx::Utf16ToUtf8(c.qbml);
}

TEST(NoteDetailsScannerTest, ACutNeverSplitsASurrogatePair)
{
    // 79 letters, then a character outside the BMP across units 80 and 81.
    const std::u16string text = std::u16string(79, u'a') + u"\U0001F600" + u"b";
    const CString title = CNoteDetailsUpdater::DerivedTitle(text);
    EXPECT_EQ(title.GetLength(), 79);
    EXPECT_EQ(CNoteDetailsUpdater::DerivedTitle(std::u16string(78, u'a') + u"\U0001F600").GetLength(), 80);
}

TEST(NoteDetailsScannerTest, TodoAndEncryptionBits)
{
    struct Case {
        const char16_t* qbml;
        bool checked;
        bool unchecked;
        bool encrypted;
    };
    const Case cases[] = {
        {u"<qb-note><qb-todo checked=\"true\"/><qb-todo checked=\"false\"/></qb-note>", true, true, false},
        {u"<qb-note><qb-todo/>x</qb-note>", false, true, false},
        {u"<qb-note><qb-todo checked=\"1\"/>x</qb-note>", true, false, false},
        {u"<qb-note><qb-todo checked=\"TRUE\"/>x</qb-note>", false, true, false},
        {u"<qb-note><qb-crypt>abc</qb-crypt></qb-note>", false, false, true},
        {u"<qb-note>plain</qb-note>", false, false, false},
    };
    for (const Case& c : cases) {
        const Scanned scanned = Scan(c.qbml);
        EXPECT_EQ(scanned.checked, c.checked) << winx::Utf16ToUtf8(c.qbml);
        EXPECT_EQ(scanned.unchecked, c.unchecked) << winx::Utf16ToUtf8(c.qbml);
        EXPECT_EQ(scanned.encrypted, c.encrypted) << winx::Utf16ToUtf8(c.qbml);
    }
}

TEST(NoteDetailsScannerTest, TheTitleScanStopsAtTheTitle)
{
    const Scanned scanned = Scan(u"<qb-note>Title<div><qb-todo checked=\"true\"/></div></qb-note>", true);
    EXPECT_EQ(scanned.title, u"Title");
    EXPECT_FALSE(scanned.checked);
}

}  // namespace
