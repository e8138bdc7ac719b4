// The upgrade of a version 1 database: each note's per-resource links
// become one sorted link list when the database opens.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <vector>

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kVersion1Link = 0x90;

class ResourceLinkUpgradeTest : public CAttrTablesTest {
protected:
    UINT Resource(const char16_t* name)
    {
        return Create([&](CTran& t) { return m_base.CreateResourceItem(t, name); });
    }

    // Links the note to the resources the way version 1 did.
    void LinkVersion1(UINT note, const std::vector<UINT>& resources)
    {
        Change(note, [&](CTran& t, CItem& item) {
            UINT index = 1;
            for (UINT resource : resources)
                ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::RESOURCE), TypedAttrAfl(index++, kVersion1Link), resource));
        });
    }

    // Every RESOURCE value of the note as (afl, first uid).
    std::vector<std::pair<UINT, std::vector<UINT>>> ResourceValues(UINT note)
    {
        std::vector<std::pair<UINT, std::vector<UINT>>> values;
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* item = tran.GetItem(note);
        EXPECT_NE(item, nullptr);
        for (const auto& value : item->GetAttrs()) {
            if (value->GetAid() != Aid(AttrDict::RESOURCE))
                continue;
            std::vector<UINT> uids;
            item->GetLinks(value->GetAid(), value->GetAfl(), uids);
            values.emplace_back(value->GetAfl(), uids);
        }
        return values;
    }

    void ReopenAsVersion1()
    {
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::VERSION), 1));
        Reopen();
    }

    UINT NewNote(const char16_t* title)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, 0); });
    }
};

TEST_F(ResourceLinkUpgradeTest, AVersion1NoteGetsOneSortedLinkList)
{
    const UINT r12 = Resource(u"a"), r7 = Resource(u"b"), r9 = Resource(u"c");
    const UINT note = NewNote(u"pictures");
    LinkVersion1(note, {r12, r7, r9});
    const UINT untouched = NewNote(u"plain");

    ReopenAsVersion1();

    const auto values = ResourceValues(note);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, 0x50u);
    std::vector<UINT> sorted = {r12, r7, r9};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(values[0].second, sorted);
    EXPECT_TRUE(ResourceValues(untouched).empty());
    EXPECT_EQ(m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::VERSION)), QBBASE_VERSION);
}

TEST_F(ResourceLinkUpgradeTest, OldAndNewLinksLeaveOnlyTheOldTargets)
{
    const UINT kept = Resource(u"kept"), dropped = Resource(u"dropped");
    const UINT note = NewNote(u"both");
    Change(note, [&](CTran& t, CItem& item) {
        ASSERT_TRUE(t.AddLink(&item, Aid(AttrDict::RESOURCE), 0x50, dropped));
    });
    LinkVersion1(note, {kept});

    ReopenAsVersion1();

    const auto values = ResourceValues(note);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, 0x50u);
    EXPECT_EQ(values[0].second, std::vector<UINT>{kept});
}

TEST_F(ResourceLinkUpgradeTest, ASecondVisitAndAVersion2NoteChangeNothing)
{
    const UINT resource = Resource(u"r");
    const UINT note = NewNote(u"once");
    LinkVersion1(note, {resource});

    CSharedLockGuard hold(&m_base.GetLock());
    CTran tran(&m_base);
    EXPECT_TRUE(m_base.ConvertNoteResourceLinksOfNote(tran, note));
    EXPECT_FALSE(m_base.ConvertNoteResourceLinksOfNote(tran, note));
    EXPECT_FALSE(m_base.ConvertNoteResourceLinksOfNote(tran, 0xFFFFFF));
}

}  // namespace
