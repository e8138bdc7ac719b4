#include "qbclient/store/readers/NotebookLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/text/TextFormat.h"

#include <gtest/gtest.h>

using namespace readertest;

namespace {

constexpr const char* kGuidA = "0A1B2C3D-0000-1111-2222-333344445555";
constexpr const char* kGuidB = "{0A1B2C3D-9999-1111-2222-333344445555}";

class NotebookLoaderTest : public CReaderTest {
protected:
    // A notebook_attr row: uid, accessibility, linked, business, GUID text.
    void Row(UINT uid, const std::string& accessible, int linked = 0, UINT business = 0,
             const std::string& guid = "NULL", UINT noteCount = 0, int restrictions = 0)
    {
        Exec("INSERT OR REPLACE INTO notebook_attr (uid, name, is_accessible, is_linked, business_id, "
             "shared_notebook_guid, note_count, restrictions, flags, workspace, groupspace_uid) VALUES (" +
             std::to_string(uid) + ", 'nb" + std::to_string(uid) + "', " + accessible + ", " + std::to_string(linked) +
             ", " + std::to_string(business) + ", " + guid + ", " + std::to_string(noteCount) + ", " +
             std::to_string(restrictions) + ", 3, 'Team', 55)");
    }
    static std::vector<UINT> Uids(const CNotebookLoader::NotebookVector& notebooks)
    {
        std::vector<UINT> uids;
        for (const auto& notebook : notebooks)
            uids.push_back(notebook->uid);
        return uids;
    }

    CNotebookLoader m_loader{&m_base};
};

TEST_F(NotebookLoaderTest, WhereClauseOfEachOptionWord)
{
    struct Case {
        UINT options;
        bool opens;
        const char* clause;
    };
    const Case cases[] = {
        {0, true, " WHERE is_accessible IS NULL"},
        {0, false, " AND is_accessible IS NULL"},
        {2, true, ""},
        {4, false, " AND is_accessible = 1"},
        {6, false, " AND is_accessible = 1"},
        {0x18, true, " WHERE is_accessible IS NULL"},
        {0x22, true, " WHERE (full_sync IS NULL OR full_sync = 0)"},
        // Both conditions hold, the second opened with " AND".
        {0x20, true, " WHERE is_accessible IS NULL AND (full_sync IS NULL OR full_sync = 0)"},
        {0x24, false, " AND is_accessible = 1 AND (full_sync IS NULL OR full_sync = 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(CNotebookLoader::BuildWhereClause(c.options, c.opens)), c.clause) << c.options;
}

TEST_F(NotebookLoaderTest, QueriesCarryTheirConditionVerbatim)
{
    Row(7001, "NULL");
    Row(7002, "1", 1);
    Row(7003, "0", 1);
    CNotebookLoader::NotebookMap map;
    EXPECT_TRUE(m_loader.LoadNotebooks(map, 2));
    EXPECT_EQ(LastSql("notebook_attr"), "SELECT * FROM notebook_attr ");
    EXPECT_EQ(map.size(), 3u);

    CNotebookLoader::NotebookVector linked;
    // Neither linked notebook has is_accessible NULL (a stored 0 is not NULL).
    EXPECT_FALSE(m_loader.LoadLinkedNotebooks(linked, 0));
    EXPECT_EQ(LastSql("notebook_attr"), "SELECT * FROM notebook_attr WHERE is_linked == 1  AND is_accessible IS NULL");

    CNotebookLoader::NotebookMap linkedMap;
    EXPECT_TRUE(m_loader.LoadLinkedNotebooks(linkedMap, 4));
    EXPECT_EQ(LastSql("notebook_attr"), "SELECT * FROM notebook_attr WHERE is_linked == 1  AND is_accessible = 1 ");
    EXPECT_EQ(linkedMap.size(), 1u);
    EXPECT_TRUE(m_loader.LoadLinkedNotebooks(linked, 2));
    EXPECT_EQ(Uids(linked), (std::vector<UINT>{7002, 7003}));

    CUidVector uids;
    ASSERT_TRUE(uids.Assign({7001, 7002}));
    CNotebookLoader::NotebookVector byUids;
    EXPECT_TRUE(m_loader.LoadNotebooksByUids(uids, byUids, 0));
    EXPECT_EQ(LastSql("notebook_attr"), "SELECT * FROM notebook_attr WHERE UIDIN(uid, ?)  AND is_accessible IS NULL");
    EXPECT_EQ(Uids(byUids), std::vector<UINT>{7001});
    CNotebookLoader::NotebookVector none;
    EXPECT_FALSE(m_loader.LoadNotebooksByUids(CUidVector(), none, 0));
    // The linked form runs its query for no uids too, and finds nothing.
    CNotebookLoader::NotebookMap noneLinked;
    EXPECT_FALSE(m_loader.LoadLinkedNotebooksByUids(CUidVector(), noneLinked, 2));
    EXPECT_EQ(LastSql("notebook_attr"), "SELECT * FROM notebook_attr WHERE is_linked == 1 and UIDIN(uid, ?) ");
}

TEST_F(NotebookLoaderTest, RowMappingOfColourGuidAndOptionalFields)
{
    Row(7001, "NULL", 1, 0, std::string("'") + kGuidB + "'");
    Exec("UPDATE notebook_attr SET item_color = NULL WHERE uid = 7001");
    Row(7002, "NULL", 1, 0, "'not a guid'");
    Exec("UPDATE notebook_attr SET item_color = 0 WHERE uid = 7002");

    CNotebookLoader::NotebookInfo plain;
    ASSERT_TRUE(m_loader.LoadNotebook(7001, plain, 0));
    EXPECT_EQ(LastSql("notebook_attr"), "SELECT * FROM notebook_attr WHERE uid = ?");
    EXPECT_EQ(plain.itemColor, -1);
    EXPECT_EQ(FormatGuid(plain.sharedNotebookGuid), CString(kGuidB));
    EXPECT_EQ(plain.flags, 3);  // not in a groupspace: bit 2 stays
    EXPECT_TRUE(plain.workspaceName.IsEmpty());
    EXPECT_EQ(plain.groupspaceUid, 0u);

    CNotebookLoader::NotebookInfo full;
    ASSERT_TRUE(m_loader.LoadNotebook(7002, full, 0x18));
    EXPECT_EQ(full.itemColor, 0);
    EXPECT_EQ(full.sharedNotebookGuid, GUID{});
    EXPECT_EQ(Utf8(full.workspaceName), "Team");
    EXPECT_EQ(full.groupspaceUid, 55u);

    CNotebookLoader::NotebookInfo missing;
    missing.name = u"stale";
    EXPECT_FALSE(m_loader.LoadNotebook(7999, missing, 0));
    EXPECT_EQ(missing.uid, 7999u);
    EXPECT_TRUE(missing.name.IsEmpty());
}

TEST_F(NotebookLoaderTest, BusinessQueriesNeedABusinessIdAndKeepEveryBusinessNotebook)
{
    Row(7001, "NULL", 1, 12, std::string("'") + kGuidA + "'");
    Row(7002, "1", 1, 12, "'{0A1B2C3D-0000-1111-2222-333344449999}'");
    Row(7003, "NULL", 1, 13, std::string("'") + kGuidA + "'");
    CNotebookLoader::NotebookVector notebooks;
    EXPECT_FALSE(m_loader.LoadBusinessNotebooks(notebooks, 0));
    GUID guid{};
    ASSERT_NE(StringToGuid(CString(kGuidA).GetString(), guid), 0);
    EXPECT_FALSE(m_loader.LoadBusinessNotebooksByGuids({guid}, notebooks, 0));
    EXPECT_TRUE(Sql("business_id").empty());

    SetBaseUInt(AttrDict::BUSINESS_ID, 12);
    EXPECT_TRUE(m_loader.LoadBusinessNotebooks(notebooks, 0));
    EXPECT_EQ(LastSql("business_id"), "SELECT * FROM notebook_attr WHERE is_linked == 1 AND business_id == ?");
    EXPECT_EQ(Uids(notebooks), (std::vector<UINT>{7001, 7002}));

    GUID other{};
    ASSERT_NE(StringToGuid(u"99999999-0000-1111-2222-333344445555", other), 0);
    CNotebookLoader::NotebookVector byGuids;
    EXPECT_TRUE(m_loader.LoadBusinessNotebooksByGuids({guid, other, guid}, byGuids, 0));
    EXPECT_EQ(LastSql("shared_notebook_guid"),
              "SELECT * FROM notebook_attr WHERE is_linked == 1 AND business_id == ? AND shared_notebook_guid IN (?, "
              "?, ?)  AND is_accessible IS NULL");
    EXPECT_EQ(Uids(byGuids), std::vector<UINT>{7001});
}

// ---- the business doubles ----

struct DuplicateCase {
    const char* rule;
    // uid, note count, restrictions of two or three notebooks sharing a GUID
    std::vector<std::tuple<UINT, UINT, int>> notebooks;
    std::vector<UINT> kept;
};

class DuplicateBusinessNotebooksTest : public NotebookLoaderTest {
protected:
    void SetUp() override
    {
        NotebookLoaderTest::SetUp();
        SetBaseUInt(AttrDict::BUSINESS_ID, 12);
    }
    CNotebookLoader::NotebookVector Make(const DuplicateCase& c)
    {
        CNotebookLoader::NotebookVector notebooks;
        for (const auto& [uid, count, restrictions] : c.notebooks) {
            auto notebook = std::make_shared<CNotebookLoader::NotebookInfo>(uid);
            notebook->noteCount = count;
            notebook->restrictions = restrictions;
            notebook->businessId = 12;
            StringToGuid(CString(kGuidA).GetString(), notebook->sharedNotebookGuid);
            notebooks.push_back(notebook);
        }
        return notebooks;
    }
};

TEST_F(DuplicateBusinessNotebooksTest, ElectionTable)
{
    const DuplicateCase cases[] = {
        {"the empty one goes", {{1, 5, 0}, {2, 0, 0}}, {1}},
        {"whatever the order", {{1, 0, 0}, {2, 5, 0}}, {2}},
        {"a loser with notes stays", {{1, 3, 0}, {2, 3, 0}}, {1, 2}},
        {"equal restrictions: the higher uid goes", {{2, 0, 0}, {1, 0, 0}}, {1}},
        {"class B beats class C", {{1, 0, 0xFDFDE}, {2, 0, 0xFDFD8}}, {2}},
        {"class A beats class B", {{1, 0, 0xFDFD8}, {2, 0, 0x1CD08}}, {2}},
        {"two of class A: the earlier stays", {{2, 0, 0x1CF08}, {1, 0, 0x1CD08}}, {2}},
        {"three empty: one stays", {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1}},
    };
    for (const DuplicateCase& c : cases) {
        CNotebookLoader::NotebookVector notebooks = Make(c);
        std::vector<UINT> removed;
        EXPECT_TRUE(m_loader.RemoveDuplicateBusinessNotebooks(notebooks, removed, 0)) << c.rule;
        EXPECT_EQ(Uids(notebooks), c.kept) << c.rule;
        EXPECT_EQ(removed.size() + c.kept.size(), c.notebooks.size()) << c.rule;
    }
}

TEST_F(DuplicateBusinessNotebooksTest, OtherBusinessesAndNullGuidsAreNeverGrouped)
{
    CNotebookLoader::NotebookVector notebooks = Make({"", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {}});
    notebooks[1]->businessId = 13;
    notebooks[2]->sharedNotebookGuid = GUID{};
    EXPECT_TRUE(m_loader.RemoveDuplicateBusinessNotebooks(notebooks, 0));
    EXPECT_EQ(Uids(notebooks), (std::vector<UINT>{1, 2, 3}));
}

TEST_F(DuplicateBusinessNotebooksTest, FormsWithoutABusinessIdChangeNothing)
{
    SetBaseUInt(AttrDict::BUSINESS_ID, 0);
    CNotebookLoader::NotebookVector notebooks = Make({"", {{1, 0, 0}, {2, 0, 0}}, {}});
    EXPECT_FALSE(m_loader.RemoveDuplicateBusinessNotebooks(notebooks, 0));
    CNotebookLoader::NotebookMap map{{1, notebooks[0]}, {2, notebooks[1]}};
    EXPECT_FALSE(m_loader.RemoveDuplicateBusinessNotebooks(map, 0));
    CUidVector uids;
    ASSERT_TRUE(uids.Assign({1, 2}));
    EXPECT_FALSE(m_loader.RemoveDuplicateBusinessNotebooks(uids, 0));
    EXPECT_EQ(notebooks.size(), 2u);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(uids.GetCount(), 2u);
}

TEST_F(DuplicateBusinessNotebooksTest, WithBitOneTheGroupsComeFromEveryBusinessNotebook)
{
    const std::string guid = std::string("'") + kGuidA + "'";
    Row(7001, "NULL", 1, 12, guid, 4);
    Row(7002, "1", 1, 12, guid, 0);
    // The caller holds only the empty double; its partner is in the file.
    auto lone = std::make_shared<CNotebookLoader::NotebookInfo>(7002);
    CNotebookLoader::NotebookMap map{{7002, lone}};
    EXPECT_TRUE(m_loader.RemoveDuplicateBusinessNotebooks(map, 0));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(m_loader.RemoveDuplicateBusinessNotebooks(map, 1));
    EXPECT_TRUE(map.empty());

    CUidVector uids;
    ASSERT_TRUE(uids.Assign({7001, 7002}));
    EXPECT_TRUE(m_loader.RemoveDuplicateBusinessNotebooks(uids, 1));
    EXPECT_EQ(uids.GetUids(), std::vector<UINT>{7001});
}

}  // namespace
