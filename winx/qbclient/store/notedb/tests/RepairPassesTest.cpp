// The repair passes of opening: what a new database gets, an older
// database's data repaired once with its timing line, and an open with
// nothing to repair that commits nothing.

#include "qbclient/store/tests/AttrTablesFixture.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using attrtest::CAttrTablesTest;

class CommitCounter : public CQBBase::ICallback {
public:
    void OnBaseTranCommitted(CTran*, DWORD) override { ++commits; }
    int commits = 0;
};

class RepairPassesTest : public CAttrTablesTest {
protected:
    UINT BaseFlags() { return m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::FLAGS)); }
    UINT BaseLocalFlags() { return m_base.GetBaseLocalFlags(); }

    // Reopens with a listener; the commits the open made.
    int ReopenCounting()
    {
        CloseDatabase();
        CommitCounter counter;
        m_base.AddCallback(&counter);
        Open(0);
        m_base.RemoveCallback(&counter);
        return counter.commits;
    }
};

TEST_F(RepairPassesTest, ANewDatabaseIsMarkedAndTheNextOpenCommitsNothing)
{
    EXPECT_EQ(BaseFlags() & 0xD808000, 0xD000000u);
    EXPECT_EQ(BaseLocalFlags() & 0x300, 0x300u);
    EXPECT_EQ(ReopenCounting(), 0);
}

TEST_F(RepairPassesTest, OlderDataIsRepairedOnceWithItsTimingLine)
{
    const std::string profile = storetest::FilePath("blockprofile.txt");
    setenv("BLOCKPROFILE", profile.c_str(), 1);

    // A linked notebook that lost its kind bits, an accessible notebook
    // whose GUID sits on the item, a shared note also held in ACTIVE_NOTES,
    // and a retired messaging store; the markers of their passes clear.
    const GUID sharedGuid = {0xABCDEF01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    UINT linked = 0;
    UINT accessible = 0;
    UINT duplicate = 0;
    Commit([&](CTran& t) {
        CItem* notebook = m_base.CreateLinkedNotebookItem(t, u"linked");
        notebook->SetUIntAttr(Aid(AttrDict::FLAGS), 0);
        linked = notebook->GetUid();
        CItem* held = t.CreateItem(sharedGuid, 5);
        ASSERT_TRUE(t.AddLink(held, Aid(AttrDict::ACCESSIBLE_NOTEBOOKS), 0xA0, Aid(AttrDict::ACCESSIBLE_NOTEBOOKS)));
        accessible = held->GetUid();
        CItem* note = m_base.CreateNote(t, u"twice", nullptr, 4);
        ASSERT_TRUE(t.AddLink(note, Aid(AttrDict::ACTIVE_NOTES), 0xA0, Aid(AttrDict::ACTIVE_NOTES)));
        duplicate = note->GetUid();
        CItem* base = m_base.LoadBaseItem(t);
        m_base.ModifyItemFlags(base, Aid(AttrDict::FLAGS), 0x4000000 | 0x8000000, 0);
        base->SetUIntAttr(Aid(AttrDict::MESSAGING_VERSION), 3);
    });
    const UINT thread = Create([&](CTran& t) { return m_base.CreateThreadItem(t, u"chat", nullptr, 0); });

    EXPECT_EQ(ReopenCounting(), 1);
    EXPECT_EQ(m_base.GetUInt(linked, Aid(AttrDict::FLAGS)) & 0xE, 0x8u);
    EXPECT_EQ(BaseFlags() & 0xC800000, 0xC800000u);
    GUID moved{};
    EXPECT_TRUE(m_base.GetGuid(accessible, Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), moved));
    EXPECT_TRUE(moved == sharedGuid);
    EXPECT_FALSE(m_base.HasItemWithGuid(sharedGuid));
    EXPECT_FALSE(m_base.IsNote(duplicate));
    EXPECT_FALSE(m_base.IsInList(thread, Aid(AttrDict::ACTIVE_THREADS)));
    EXPECT_EQ(m_base.GetUInt(m_base.GetBaseItemUid(), Aid(AttrDict::MESSAGING_VERSION)), 0u);

    std::ifstream lines(profile);
    std::stringstream text;
    text << lines.rdbuf();
    for (const char* prefix : {"CQBBase::FixZappedNotebookFlags: executed in ",
                               "CQBBase::FixAccessibleNotebooksGuids: executed in ",
                               "CQBBase::FixSharedNoteDuplciateContainer: executed in "})
        EXPECT_NE(text.str().find(prefix), std::string::npos) << prefix << "\n" << text.str();
    unsetenv("BLOCKPROFILE");

    EXPECT_EQ(ReopenCounting(), 0);
}

}  // namespace
