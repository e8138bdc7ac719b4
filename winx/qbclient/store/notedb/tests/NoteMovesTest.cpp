// Moving notes between notebooks on a real database file: the note list
// follows the target's world, the service identity goes when the note
// changes worlds or becomes local, tags are re-mapped by name; restoring
// from the trash; and the move's error codes.

#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/store/items/BaseLastError.h"

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kBusiness = 31;
const GUID kNoteGuid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kResourceGuid = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};

class NoteMovesTest : public CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        Commit([&](CTran& t) { m_base.LoadBaseItem(t)->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), kBusiness); });
    }
    UINT Notebook(UINT flags = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"nb"); },
                      [&](CTran&, CItem& item) { item.SetUIntAttr(Aid(AttrDict::FLAGS), flags); });
    }
    UINT BusinessNotebook(UINT restrictions = 0)
    {
        return Create([&](CTran& t) { return m_base.CreateBusinessNotebookItem(t, u"biz"); },
                      [&](CTran&, CItem& item) {
                          if (restrictions)
                              item.SetUIntAttr(Aid(AttrDict::NOTEBOOK_RESTRICTIONS), restrictions);
                      });
    }
    // A note known to the service, in `notebook`, with a known resource and
    // personal tags of the given names.
    UINT Note(UINT kind, UINT notebook, std::vector<const char16_t*> tagNames = {})
    {
        // Fresh GUIDs for each note: a GUID stays taken by the item that had it.
        GUID noteGuid = kNoteGuid;
        GUID resourceGuid = kResourceGuid;
        noteGuid.Data1 += m_notes;
        resourceGuid.Data1 += m_notes++;
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", &noteGuid, kind); },
                      [&](CTran& t, CItem& note) {
                          CItem* resource = m_base.CreateResource(t, &note, u"r", "data", 4, &resourceGuid);
                          ASSERT_NE(resource, nullptr);
                          const bool trashed = kind == 1 || kind == 3;
                          t.AddLink(&note, Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), 0x90, notebook,
                                    true);
                          std::vector<UINT> tags;
                          for (const char16_t* name : tagNames)
                              tags.push_back(m_base.CreateTagItem(t, name)->GetUid());
                          if (!tags.empty()) {
                              ASSERT_TRUE(m_base.SetNoteTagsInTran(t, &note, tags, 0));
                          }
                      });
    }
    bool HasGuid(UINT uid) { return m_base.HasGuid(uid); }
    std::vector<CString> TagNames(UINT note)
    {
        std::vector<UINT> tags;
        m_base.GetNoteCategories(note, tags, 0);
        std::vector<CString> names;
        for (UINT tag : tags)
            names.push_back(m_base.GetItemNameString(tag, false));
        std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a < b; });
        return names;
    }
    UINT Move(UINT note, UINT notebook)
    {
        UINT error = 0;
        Commit([&](CTran& t) { m_base.MoveNoteToNotebook(t, t.GetItem(note), notebook, &error); });
        return error;
    }

    UINT m_notes = 0;
};

TEST_F(NoteMovesTest, APersonalNoteMovedToBusinessIsCreatedAnewWithBusinessTags)
{
    const UINT business = BusinessNotebook();
    UINT work = 0;
    Commit([&](CTran& t) { work = m_base.CreateLinkedTagItem(t, u"Work", business)->GetUid(); });
    const UINT note = Note(0, Notebook(), {u"work", u"home"});
    std::vector<UINT> resources;
    m_base.GetNoteResources(note, resources);
    ASSERT_EQ(Rows("SELECT COUNT(*) FROM expunged_items"), "0");

    ASSERT_TRUE(m_base.MoveNoteToNotebookByUid(note, business));
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::LINKED_NOTES)));
    EXPECT_FALSE(m_base.IsInList(note, Aid(AttrDict::ACTIVE_NOTES)));
    EXPECT_EQ(m_base.GetNoteNotebook(note), business);
    EXPECT_FALSE(HasGuid(note));
    EXPECT_FALSE(HasGuid(resources.at(0)));
    // The note's old GUID is expunged at the commit; its resources go with it.
    EXPECT_EQ(Rows("SELECT type FROM expunged_items"), "1");
    EXPECT_EQ(TagNames(note), (std::vector<CString>{u"Work", u"home"}));
    std::vector<UINT> tags;
    m_base.GetNoteCategories(note, tags, 0);
    EXPECT_NE(std::find(tags.begin(), tags.end(), work), tags.end());
    for (UINT tag : tags)
        EXPECT_TRUE(m_base.IsInList(tag, Aid(AttrDict::LINKED_TAGS)));
}

TEST_F(NoteMovesTest, ATargetThatForbidsNewTagsGetsOnlyTheTagsItHas)
{
    const UINT business = BusinessNotebook(0x2000);
    const UINT note = Note(0, Notebook(), {u"home"});
    ASSERT_TRUE(m_base.MoveNoteToNotebookByUid(note, business));
    EXPECT_TRUE(TagNames(note).empty());
}

TEST_F(NoteMovesTest, BetweenBusinessNotebooksGuidAndTagsStay)
{
    const UINT first = BusinessNotebook();
    const UINT second = BusinessNotebook();
    const UINT note = Note(2, first, {u"kept"});
    ASSERT_TRUE(m_base.MoveNoteToNotebookByUid(note, second));
    EXPECT_TRUE(HasGuid(note));
    EXPECT_EQ(TagNames(note), std::vector<CString>{u"kept"});
    EXPECT_EQ(m_base.GetNoteNotebook(note), second);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM expunged_items"), "0");
}

TEST_F(NoteMovesTest, BetweenPersonalNotebooksOnlyALocalTargetTakesTheGuid)
{
    struct Case {
        const char* name;
        UINT targetFlags;
        bool keepsGuid;
    };
    const Case cases[] = {
        {"ordinary", 0, true},
        {"local", 0x2, false},
        {"groupspaces' backing", 0x2 | 0x4000000, true},
    };
    for (const Case& c : cases) {
        const UINT note = Note(0, Notebook(), {u"t"});
        ASSERT_TRUE(m_base.MoveNoteToNotebookByUid(note, Notebook(c.targetFlags))) << c.name;
        EXPECT_EQ(HasGuid(note), c.keepsGuid) << c.name;
        EXPECT_EQ(TagNames(note), std::vector<CString>{u"t"}) << c.name;
    }
}

TEST_F(NoteMovesTest, TrashedNotesChangeTheirOldNotebookAndNotebookZeroDropsLinkAndTags)
{
    const UINT trashed = Note(1, Notebook());
    const UINT target = Notebook();
    EXPECT_EQ(Move(trashed, target), 0u);
    EXPECT_EQ(m_base.GetFirstLink(trashed, Aid(AttrDict::NOTEBOOKOLD), 0x90), target);
    EXPECT_EQ(m_base.GetFirstLink(trashed, Aid(AttrDict::NOTEBOOK), 0x90), 0u);

    // In the transaction the move drops the notebook link and the tags; a
    // note without notebook is refused by the commit.
    const UINT notebook = Notebook();
    const UINT live = Note(0, notebook, {u"t"});
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran t(&m_base);
        CItem* note = t.GetItem(live);
        UINT error = 0;
        EXPECT_TRUE(m_base.MoveNoteToNotebook(t, note, 0, &error));
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(m_base.GetItemNoteNotebook(note), 0u);
        EXPECT_EQ(note->GetLinkCount(Aid(AttrDict::CATEGORY), 0xD0), 0u);
        EXPECT_FALSE(t.Commit());
        EXPECT_EQ(CBaseLastError::GetError(), BaseError::INTERNAL_ERROR);
    }
    EXPECT_EQ(m_base.GetNoteNotebook(live), notebook);
    EXPECT_EQ(TagNames(live), std::vector<CString>{u"t"});
}

TEST_F(NoteMovesTest, ErrorCodesNameTheFailingStep)
{
    const UINT shared = Create([&](CTran& t) { return m_base.CreateNote(t, u"s", nullptr, 4); });
    const UINT tag = Create([&](CTran& t) { return m_base.CreateTagItem(t, u"tag"); });
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); });
    EXPECT_EQ(Move(shared, Notebook()), CQBBase::moveNotInNoteList);
    EXPECT_EQ(Move(note, 99999), CQBBase::moveTargetNotLoaded);
    EXPECT_EQ(Move(note, tag), CQBBase::moveTargetNotNotebook);
}

TEST_F(NoteMovesTest, RestoringIntoALinkedNotebookBringsTheTagsBack)
{
    const UINT linked = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"shared"); });
    const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 3); },
                             [&](CTran& t, CItem& item) {
                                 t.AddLink(&item, Aid(AttrDict::NOTEBOOKOLD), 0x90, linked, true);
                                 CItem* tag = m_base.CreateTagItem(t, u"old");
                                 t.AddLink(&item, Aid(AttrDict::CATEGORYOLD), 0xD0, tag->GetUid(), true);
                             });
    Commit([&](CTran& t) { ASSERT_TRUE(m_base.RestoreNoteByUidInTran(t, note, 0)); });
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::LINKED_NOTES)));
    EXPECT_EQ(m_base.GetNoteNotebook(note), linked);
    EXPECT_EQ(TagNames(note), std::vector<CString>{u"old"});
    EXPECT_GT(m_base.GetDate(note, Aid(AttrDict::DATE_RESTORED)), 0.0);
}

}  // namespace
