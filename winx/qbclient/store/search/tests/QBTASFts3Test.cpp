// The type-ahead index on a real note database: committed notes get their
// documents, prefix queries give longer terms (never the typed one), a
// context query keeps to its notes, Hangul goes in and out as syllables,
// notes leaving the active list leave the index, and opening repairs the
// tables.

#include "qbclient/store/search/QBTASFts3.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <algorithm>

namespace {

using attrtest::CAttrTablesTest;

class QBTASFts3Test : public CAttrTablesTest {
protected:
    UINT Note(const char16_t* title, const char16_t* qbml)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); },
                      [&](CTran&, CItem& note) { m_base.SetNoteContent(&note, qbml); });
    }
    std::vector<CString> Suggest(const char16_t* typed, const std::vector<UINT>& notes = {})
    {
        CString text;
        DecomposeHangul(typed, text, true);
        std::vector<CString> out;
        m_base.GetTasFts().FindSuggestions(text, notes, out, 10);
        return out;
    }
    static bool Has(const std::vector<CString>& terms, const char16_t* term)
    {
        return std::find(terms.begin(), terms.end(), CString(term)) != terms.end();
    }
    std::string Documents(UINT note)
    {
        return Rows("SELECT COUNT(*) FROM tasfts_aux WHERE uid = " + std::to_string(note));
    }
};

TEST_F(QBTASFts3Test, PrefixesGiveLongerTermsWithinTheirSet)
{
    ASSERT_TRUE(m_base.GetTasFts().IsOpen());
    const UINT fish = Note(u"Aquarium", u"<qb-note>zebra zebrafish swims</qb-note>");
    const UINT wood = Note(u"Furniture", u"<qb-note>zebrawood table</qb-note>");
    Note(u"Korean", u"<qb-note>\uD55C\uAD6D\uC5B4 \uD55C\uAD6D</qb-note>");
    EXPECT_EQ(Documents(fish), "1");
    EXPECT_EQ(Documents(wood), "1");

    const std::vector<CString> all = Suggest(u"zebra");
    EXPECT_TRUE(Has(all, u"zebrafish"));
    EXPECT_TRUE(Has(all, u"zebrawood"));
    EXPECT_FALSE(Has(all, u"zebra")) << "the typed term never comes back";

    const std::vector<CString> inWood = Suggest(u"zebra", {wood});
    EXPECT_TRUE(Has(inWood, u"zebrawood"));
    EXPECT_FALSE(Has(inWood, u"zebrafish"));

    const std::vector<CString> korean = Suggest(u"\uD55C");
    EXPECT_TRUE(Has(korean, u"\uD55C\uAD6D\uC5B4")) << "jamo in the index come back as syllables";

    EXPECT_TRUE(Suggest(u"").empty());
    EXPECT_TRUE(Suggest(u"zebra", {0x7FFFFFF0}).empty()) << "notes without documents give nothing";
}

TEST_F(QBTASFts3Test, NotesLeavingTheActiveListLeaveTheIndex)
{
    const UINT note = Note(u"Trip", u"<qb-note>itinerary</qb-note>");
    EXPECT_EQ(Documents(note), "1");
    Change(note, [&](CTran&, CItem& item) { m_base.SetNoteContent(&item, u"<qb-note>changed itinerary</qb-note>"); });
    EXPECT_EQ(Documents(note), "1") << "a changed note is indexed once";

    Change(note, [&](CTran& t, CItem& item) { ASSERT_TRUE(m_base.SetNoteListInTran(t, &item, 2)); });
    EXPECT_EQ(Documents(note), "0");
    EXPECT_TRUE(Suggest(u"itin").empty());

    const UINT killed = Note(u"Gone", u"<qb-note>ephemeral</qb-note>");
    Commit([&](CTran& t) { ASSERT_TRUE(t.KillItemByUid(killed)); });
    EXPECT_EQ(Documents(killed), "0");
}

TEST_F(QBTASFts3Test, OpenRebuildsMissingTables)
{
    Note(u"Kept", u"<qb-note>keepsake</qb-note>");
    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        raw.Rows("DROP TABLE tastermscxt");
    }
    Reopen();
    EXPECT_EQ(m_base.GetTasFts().GetFlags(), TASFTS_OPEN) << "only a vocabulary table was missing";
    EXPECT_FALSE(Suggest(u"keep").empty());

    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        raw.Rows("DROP TABLE tasfts_aux");
    }
    Reopen();
    EXPECT_EQ(m_base.GetTasFts().GetFlags(), TASFTS_OPEN | TASFTS_CREATED);
    EXPECT_TRUE(Suggest(u"keep").empty()) << "the documents went with their uids";
}

}  // namespace
