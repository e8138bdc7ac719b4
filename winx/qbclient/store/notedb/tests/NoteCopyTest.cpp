// Copying notes between notebooks on a real note database: what a copy
// carries, tags crossing into a linked notebook by name, the real-time
// editor's class, and the choice between moving and copying.

#include "qbclient/store/tests/AttrTablesFixture.h"

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kBusiness = 55;
constexpr UINT kStyle = 3;
const GUID kSyncedGuid = {0x6B6B6B6B, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

class NoteCopyTest : public CAttrTablesTest {
protected:
    UINT Notebook(bool business = false, UINT restrictions = 0)
    {
        return Create(
            [&](CTran& t) {
                return business ? m_base.CreateBusinessNotebookItem(t, u"biz") : m_base.CreateNotebookItem(t, u"nb");
            },
            [&](CTran&, CItem& item) {
                if (restrictions)
                    item.SetUIntAttr(Aid(AttrDict::NOTEBOOK_RESTRICTIONS), restrictions);
            });
    }
    // A synced note with content, two tags ("red", "blue" with a style), a
    // named resource and an unnamed one.
    UINT Note(UINT notebook)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"source", &kSyncedGuid, 0); },
                      [&](CTran& t, CItem& note) {
                          m_base.SetNoteContent(&note, u"<qb-note>text</qb-note>");
                          note.SetTextAttr(Aid(AttrDict::CONTENT_CLASS), RTE_NOTE_CONTENT_CLASS);
                          note.SetDateAttr(Aid(AttrDict::DATE_UPDATED), 700000.0);
                          ASSERT_NE(t.AddLink(&note, Aid(AttrDict::NOTEBOOK), 0x90, notebook), nullptr);
                          CItem* blue = m_base.CreateTagItem(t, u"blue");
                          blue->SetUIntAttr(Aid(AttrDict::ITEM_STYLE), kStyle);
                          ASSERT_TRUE(m_base.SetNoteTagsInTran(
                              t, &note, {m_base.CreateTagItem(t, u"red")->GetUid(), blue->GetUid()}, 0));
                          ASSERT_NE(m_base.CreateResource(t, &note, u"named", "abc", 3), nullptr);
                          CItem* unnamed = m_base.CreateResource(t, &note, u"x", "def", 3);
                          ASSERT_TRUE(unnamed->RemoveAttr(0, TypedAttrAfl(0, atText)));
                      });
    }
    std::vector<CString> TagNames(UINT note)
    {
        std::vector<UINT> tags;
        m_base.GetNoteCategories(note, tags, 0);
        std::vector<CString> names;
        for (const UINT tag : tags)
            names.push_back(m_base.GetItemNameString(tag, false));
        std::sort(names.begin(), names.end());
        return names;
    }
    UINT MoveOrCopy(UINT note, UINT notebook)
    {
        UINT result = 0;
        Commit([&](CTran& t) {
            CItem* placed = m_base.MoveOrCopyNoteToNotebookInTran(t, *t.GetItem(note), notebook);
            result = placed ? placed->GetUid() : 0;
        });
        return result;
    }
};

TEST_F(NoteCopyTest, ACopyIntoALinkedNotebookFindsAndMakesItsTags)
{
    const UINT source = Note(Notebook());
    UINT linked = 0;
    UINT red = 0;
    Commit([&](CTran& t) {
        linked = m_base.CreateLinkedNotebookItem(t, u"shared")->GetUid();
        red = m_base.CreateLinkedTagItem(t, u"red", linked)->GetUid();
    });
    UINT copy = 0;
    Commit([&](CTran& t) {
        CItem* made = m_base.CopyNoteByUid(t, source, linked, COPY_NOTE_TAGS);
        ASSERT_NE(made, nullptr);
        copy = made->GetUid();
    });
    EXPECT_TRUE(m_base.IsInList(copy, Aid(AttrDict::LINKED_NOTES)));
    EXPECT_EQ(m_base.GetNoteNotebook(copy), linked);
    EXPECT_EQ(TagNames(copy), (std::vector<CString>{u"blue", u"red"}));
    std::vector<UINT> tags;
    m_base.GetNoteCategories(copy, tags, 0);
    EXPECT_NE(std::find(tags.begin(), tags.end(), red), tags.end()) << "the linked notebook's own red";
    for (const UINT tag : tags) {
        if (tag != red) {
            EXPECT_EQ(m_base.GetUInt(tag, Aid(AttrDict::ITEM_STYLE)), kStyle);
            EXPECT_TRUE(m_base.IsLinkedNotebookTag(tag));
        }
    }
    EXPECT_TRUE(m_base.GetNoteContentClass(copy) == u"halvora.superNote");
    EXPECT_EQ(m_base.GetDate(copy, Aid(AttrDict::DATE_UPDATED)), 0.0) << "dates stay the copy's own";
    std::vector<UINT> resources;
    m_base.GetNoteResources(copy, resources);
    ASSERT_EQ(resources.size(), 1u) << "the unnamed resource is not copied";
    EXPECT_TRUE(m_base.GetItemNameString(resources[0], false) == u"named");
}

TEST_F(NoteCopyTest, MovingCopiesWhereAMoveCannotCross)
{
    Commit([&](CTran& t) { m_base.LoadBaseItem(t)->SetUIntAttr(Aid(AttrDict::BUSINESS_ID), kBusiness); });
    const UINT personal = Notebook();
    const UINT business = Notebook(true);
    const UINT locked = Notebook(true, 0x4);
    const UINT closed = Notebook(false, 0x2);

    const UINT note = Note(personal);
    EXPECT_EQ(MoveOrCopy(note, closed), 0u) << "no new notes there";
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::ACTIVE_NOTES)));

    const UINT another = Notebook();
    EXPECT_EQ(MoveOrCopy(note, another), note) << "personal to personal moves";

    const UINT copy = MoveOrCopy(note, business);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, note);
    EXPECT_TRUE(m_base.IsInList(note, Aid(AttrDict::DELETED_NOTES))) << "the source went to the trash";

    UINT inLocked = 0;
    Commit([&](CTran& t) {
        ASSERT_TRUE(m_base.MoveNoteToNotebook(t, t.GetItem(copy), locked, nullptr));
        inLocked = copy;
    });
    const UINT second = MoveOrCopy(inLocked, business);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, inLocked);
    EXPECT_TRUE(m_base.IsInList(inLocked, Aid(AttrDict::LINKED_NOTES))) << "a locked notebook keeps its note";
}

}  // namespace
