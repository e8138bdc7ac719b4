#include "qbclient/store/readers/MaterialLoader.h"
#include "qbclient/store/readers/tests/ReaderFixture.h"

#include <gtest/gtest.h>

using namespace readertest;
using MaterialLibrary::CMaterialLoader;

namespace {

class MaterialLoaderTest : public CReaderTest {
protected:
    void SetUp() override
    {
        CReaderTest::SetUp();
        Exec("INSERT INTO material_attr (uid, name, status, size) VALUES (1, '50%_off sale', 0, 10), "
             "(2, '50 percent off', 0, 0), (3, 'Tom''s notes', 0, 0), (4, 'C:\\temp\\x', 0, 0), "
             "(5, 'marked', -2147483647, 0), (6, 'hidden', 8, 0), (7, NULL, 0, 0), (0, 'zero', 0, 0), "
             "(9, 'Ünïcode Tom''s', 0, 0)");
    }
    static std::vector<UINT> Uids(const CMaterialLoader::MaterialList& materials)
    {
        std::vector<UINT> uids;
        for (const auto& material : materials)
            uids.push_back(material->uid);
        return uids;
    }
    std::vector<UINT> Search(const CString& term)
    {
        CMaterialLoader::MaterialList found;
        m_loader.SearchMaterialsByName(term, found, 0);
        return Uids(found);
    }

    CMaterialLoader m_loader{&m_base};
};

TEST_F(MaterialLoaderTest, SearchMatchesTheTermLiterally)
{
    EXPECT_EQ(Search(u"50%_off"), std::vector<UINT>{1});
    EXPECT_EQ(Search(u"tom's"), (std::vector<UINT>{3, 9}));
    EXPECT_EQ(Search(u"\\temp\\"), std::vector<UINT>{4});
    EXPECT_EQ(Search(u"[x]"), std::vector<UINT>{});
    // One bound statement for every term.
    EXPECT_EQ(LastSql("material_attr"),
              "SELECT * FROM material_attr WHERE ((status & ?) == 0) AND name LIKE ? ESCAPE '\\' ");
    const std::vector<std::string> texts = Sql("LIKE", true);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("'%\\[x]%'"), std::string::npos);
}

TEST_F(MaterialLoaderTest, AnEmptyTermListsEveryNamedVisibleMaterialUidZeroIncluded)
{
    EXPECT_EQ(Search(u""), (std::vector<UINT>{0, 1, 2, 3, 4, 9}));
    EXPECT_EQ(Utf8(MaterialLibrary::MakeContainsLikePattern(u"a\\b[c%d_e")), "%a\\\\b\\[c\\%d\\_e%");
}

TEST_F(MaterialLoaderTest, StatusQueriesAndUidLists)
{
    CMaterialLoader::MaterialList all;
    EXPECT_TRUE(m_loader.LoadAllMaterials(all, 0));
    EXPECT_EQ(LastSql("material_attr"), "SELECT * FROM material_attr WHERE ((status & ?) == 0) ");
    EXPECT_EQ(Uids(all), (std::vector<UINT>{1, 2, 3, 4, 6, 7, 9}));

    CMaterialLoader::MaterialList withStatus;
    EXPECT_TRUE(m_loader.LoadMaterialsWithStatus(withStatus, 1, 0));
    EXPECT_EQ(Uids(withStatus), std::vector<UINT>{5});

    std::vector<UINT> marked{42};
    EXPECT_TRUE(m_loader.LoadMarkedMaterialUids(marked, 1));
    EXPECT_EQ(LastSql("limit"), "SELECT * FROM material_attr where ((status & ?) != 0) limit ?");
    EXPECT_EQ(marked, std::vector<UINT>{5});

    CMaterialLoader::MaterialList byUids;
    EXPECT_FALSE(m_loader.LoadMaterialsByUids({}, byUids, 0));
    EXPECT_TRUE(m_loader.LoadMaterialsByUids({9, 3, 3}, byUids, 0));
    EXPECT_EQ(Uids(byUids), (std::vector<UINT>{3, 9}));
}

TEST_F(MaterialLoaderTest, SingleMaterialReads)
{
    CMaterialLoader::MaterialInfo material;
    ASSERT_TRUE(m_loader.LoadMaterial(1, material, 0));
    EXPECT_EQ(material.size, 10);
    EXPECT_EQ(Utf8(material.name), "50%_off sale");

    CMaterialLoader::MaterialPtr shared = std::make_shared<CMaterialLoader::MaterialInfo>(1);
    shared->name = u"old";
    const auto old = shared;
    EXPECT_FALSE(m_loader.LoadMaterialShared(77, shared, 0));
    EXPECT_NE(shared, old);
    EXPECT_EQ(shared->uid, 77u);
    EXPECT_TRUE(shared->name.IsEmpty());
}

}  // namespace
