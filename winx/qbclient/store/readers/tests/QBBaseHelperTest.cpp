#include "qbclient/store/readers/QBBaseHelper.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace readertest;

namespace {

struct ContentCase {
    const char16_t* contentClass;
    const char16_t* source;
    bool rte;
    bool super;
    bool classicOrSuper;
};

// Classic (no content class), markdown, real-time editor and the rich kinds.
constexpr ContentCase kCases[] = {
    {u"", u"", false, false, true},
    {u"halvora.markdown", u"", false, false, false},
    {u"halvora.marlin.rte", u"", true, true, true},
    {u"halvora.marlin.rte.v2", u"", false, true, true},
    {u"halvora.marker.pen", u"", false, true, true},
    {u"Halvora.Marlin.RTE", u"", false, false, false},
    {u"halvora.mindmap", u"halvora.superNote.win", false, true, true},
    {u"", u"halvora.marlin", false, true, true},
};

class QBBaseHelperTest : public CReaderTest {
protected:
    UINT Note(const ContentCase& c)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"n", nullptr, 0); },
                      [&](CTran&, CItem& note) { Fill(note, c); });
    }
    void Fill(CItem& note, const ContentCase& c)
    {
        if (*c.contentClass != 0) {
            ASSERT_TRUE(SetItemTextAttr(&note, Aid(AttrDict::CONTENT_CLASS), c.contentClass));
        }
        if (*c.source != 0) {
            ASSERT_TRUE(SetItemTextAttr(&note, Aid(AttrDict::SOURCE), c.source));
        }
    }

    CQBBaseHelper m_helper{&m_base};
};

TEST_F(QBBaseHelperTest, ContentClassesOfStoredAndLoadedNotes)
{
    std::vector<UINT> notes;
    for (const ContentCase& c : kCases) {
        const UINT uid = Note(c);
        notes.push_back(uid);
        EXPECT_EQ(m_helper.IsRteNote(uid), c.rte) << Utf8(c.contentClass);
        EXPECT_EQ(m_helper.IsSuperNote(uid), c.super) << Utf8(c.contentClass);
        EXPECT_EQ(m_helper.IsClassicOrSuperNote(uid), c.classicOrSuper) << Utf8(c.contentClass);

        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        const CItem* item = tran.GetItem(uid);
        EXPECT_EQ(m_helper.IsRteNoteItem(item), c.rte);
        EXPECT_EQ(m_helper.IsSuperNoteItem(item), c.super);
    }
    EXPECT_TRUE(m_helper.HasRteNote({0, notes[0], notes[2]}));
    EXPECT_FALSE(m_helper.HasRteNote({notes[0], notes[3]}));
    EXPECT_FALSE(m_helper.IsRteNote(0));
    EXPECT_FALSE(m_helper.IsRteNoteItem(nullptr));
    EXPECT_FALSE(m_helper.IsClassicOrSuperNote(0));
}

TEST_F(QBBaseHelperTest, WithTheDatabaseClosedOnlyLoadedItemsAnswer)
{
    const UINT rte = Note(kCases[2]);
    auto tran = std::make_unique<CTran>(&m_base);
    const CItem* item = nullptr;
    {
        CSharedLockGuard hold(m_base.GetLock());
        item = tran->GetItem(rte);
        // Values are read from the file on first use: read them while open.
        EXPECT_TRUE(m_helper.IsRteNoteItem(item));
    }
    ASSERT_NE(item, nullptr);
    CloseDatabase();
    EXPECT_FALSE(m_helper.IsRteNote(rte));
    EXPECT_FALSE(m_helper.IsSuperNote(rte));
    EXPECT_FALSE(m_helper.HasRteNote({rte}));
    EXPECT_FALSE(m_helper.IsClassicOrSuperNote(rte));
    // The loaded note still carries its content class.
    EXPECT_TRUE(m_helper.IsRteNoteItem(item));
    EXPECT_TRUE(m_helper.IsSuperNoteItem(item));
    {
        CSharedLockGuard hold(m_base.GetLock());
        tran.reset();
    }
    Open(0);
}

}  // namespace
