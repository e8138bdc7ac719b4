#include "qbclient/store/tables/TagAttr.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using notedbtest::DatabaseFile;
using notedbtest::DatabasePath;

constexpr ULONGLONG kTagTableRebuilt = 0x10000;
constexpr UINT kTag = 2;
constexpr const char* kAllColumns =
    "SELECT quote(parent_uid), quote(name), quote(date_created), quote(date_updated), quote(item_color), "
    "quote(item_style), quote(local_flags), quote(subtag_count), quote(note_count), quote(is_linked), "
    "quote(business_id) FROM tag_attr WHERE uid = ";

class TagAttrTest : public attrtest::CAttrTablesTest {
protected:
    // A new personal tag (a member of CATEGORIES).
    UINT CreateTag(const char16_t* name, const std::function<void(CItem&)>& more = {})
    {
        UINT uid = 0;
        Commit([&](CTran& tran) {
            CItem* tag = tran.CreateItem(GUID_NULL, kTag);
            ASSERT_NE(tag, nullptr);
            uid = tag->GetUid();
            ASSERT_TRUE(tag->AddTextAttr(0, name));
            ASSERT_TRUE(tran.AddLink(tag, Aid(AttrDict::CATEGORIES), 0xA0, Aid(AttrDict::CATEGORIES)));
            if (more)
                more(*tag);
        });
        return uid;
    }

    std::string Row(UINT uid) { return Rows(kAllColumns + std::to_string(uid)); }

    std::vector<std::string> TagSql(bool expanded = false) const { return m_sql->Matching("tag_attr", expanded); }
};

TEST_F(TagAttrTest, ANewDatabaseCreatesTheTableFromItsDescriptors)
{
    notedbtest::CRawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT sql FROM sqlite_master WHERE name = 'tag_attr'"),
              "CREATE TABLE tag_attr (uid INTEGER PRIMARY KEY, parent_uid INTEGER DEFAULT NULL, name TEXT DEFAULT "
              "NULL COLLATE NOCASEUTF8, date_created REAL DEFAULT NULL, date_updated REAL DEFAULT NULL, item_color "
              "INTEGER DEFAULT NULL, item_style INTEGER DEFAULT NULL, local_flags INTEGER DEFAULT NULL, subtag_count "
              "INTEGER DEFAULT NULL, note_count INTEGER DEFAULT NULL, is_linked INTEGER DEFAULT NULL, business_id "
              "INTEGER DEFAULT NULL)");
    EXPECT_EQ(raw.Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tag_attr'"), "11");
    EXPECT_EQ(raw.Rows("SELECT sql FROM sqlite_master WHERE name = 'tag_attr_name_idx'"),
              "CREATE INDEX tag_attr_name_idx on tag_attr (name)");
    EXPECT_EQ(CTagAttr::Schema().GetInsertSql(),
              CString(u"INSERT INTO tag_attr VALUES (@uid,@parent_uid,@name,@date_created,@date_updated,"
                      u"@item_color,@item_style,@local_flags,@subtag_count,@note_count,@is_linked,@business_id)"));
    EXPECT_NE(m_base.GetState() & kTagTableRebuilt, 0u);
}

TEST_F(TagAttrTest, InsertsStoreNullForZeroValuesAndUpdatesStoreTheValues)
{
    const UINT uid = CreateTag(u"Work", [&](CItem& tag) {
        SetItemDateAttr(&tag, Aid(AttrDict::DATE_CREATED), 738000.5);
        SetItemUIntAttr(&tag, Aid(AttrDict::ITEM_STYLE), 0);
    });
    EXPECT_EQ(Row(uid), "NULL|'Work'|738000.5|NULL|-1|NULL|NULL|NULL|NULL|NULL|NULL");
    // An empty name is beyond the limits a commit checks; the row still mirrors it.
    m_commitFlags = QBBASE_COMMIT_NO_LIMIT_CHECK;
    const UINT blank = CreateTag(u"", [&](CItem& tag) { SetItemUIntAttr(&tag, Aid(AttrDict::ITEM_COLOR), 0); });
    // A colour of 0 is kept: NULL would read as "no colour".
    EXPECT_EQ(Row(blank), "NULL|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL");

    m_sql->Clear();
    Change(uid, [&](CTran&, CItem& tag) {
        tag.SetTextAttr(0, u"Home");
        SetItemDateAttr(&tag, Aid(AttrDict::DATE_UPDATED), 738001.25);
    });
    EXPECT_EQ(TagSql(), (std::vector<std::string>{"UPDATE tag_attr SET name=?, date_updated=? WHERE uid=?"}));
    Change(blank, [&](CTran&, CItem& tag) {
        tag.SetTextAttr(0, u"");
        SetItemUIntAttr(&tag, Aid(AttrDict::ITEM_COLOR), 0);
        m_base.SetItemFlagsValue(&tag, Aid(AttrDict::LOCAL_FLAGS), 0x8);
    });
    EXPECT_EQ(Row(uid), "NULL|'Home'|738000.5|738001.25|-1|NULL|NULL|NULL|NULL|NULL|NULL");
    EXPECT_EQ(Row(blank), "NULL|''|NULL|NULL|0|NULL|8|NULL|NULL|NULL|NULL");
}

TEST_F(TagAttrTest, ARemovedAttributeNullsOnlyItsColumn)
{
    const UINT uid = CreateTag(u"Styled", [&](CItem& tag) {
        SetItemUIntAttr(&tag, Aid(AttrDict::ITEM_STYLE), 3);
        SetItemUIntAttr(&tag, Aid(AttrDict::ITEM_COLOR), 0x00FF00);
    });
    EXPECT_EQ(Row(uid), "NULL|'Styled'|NULL|NULL|65280|3|NULL|NULL|NULL|NULL|NULL");
    m_sql->Clear();
    Change(uid, [&](CTran&, CItem& tag) {
        ASSERT_TRUE(tag.RemoveAttr(Aid(AttrDict::ITEM_STYLE), atUInt));
        ASSERT_TRUE(tag.RemoveAttr(Aid(AttrDict::ITEM_COLOR), atUInt));
    });
    EXPECT_EQ(TagSql(), (std::vector<std::string>{"UPDATE tag_attr SET item_color=null, item_style=null WHERE uid=?"}));
    EXPECT_EQ(Row(uid), "NULL|'Styled'|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL");

    // A change of an attribute the table does not mirror writes nothing.
    m_sql->Clear();
    Change(uid, [&](CTran&, CItem& tag) { tag.SetTextAttr(Aid(AttrDict::SOURCE), u"web"); });
    EXPECT_TRUE(TagSql().empty());
}

TEST_F(TagAttrTest, MovingATagUnderAnotherRewritesTheLinkColumns)
{
    const UINT parent = CreateTag(u"Parent");
    const UINT child = CreateTag(u"Child");
    m_sql->Clear();
    Change(child, [&](CTran& tran, CItem& tag) {
        ASSERT_TRUE(tran.AddLink(&tag, Aid(AttrDict::SUBCATEGORY), 0xA0, parent));
    });
    EXPECT_EQ(TagSql(), (std::vector<std::string>{"UPDATE tag_attr SET subtag_count=? WHERE uid=?",
                                                  "UPDATE tag_attr SET parent_uid=? WHERE uid=?"}));
    EXPECT_EQ(Row(parent), "NULL|'Parent'|NULL|NULL|-1|NULL|NULL|1|NULL|NULL|NULL");
    EXPECT_EQ(Row(child), std::to_string(parent) + "|'Child'|NULL|NULL|-1|NULL|NULL|NULL|NULL|NULL|NULL");
}

TEST_F(TagAttrTest, KilledTagsGoInOneDeleteWithTheirSortedUids)
{
    std::vector<UINT> tags = {CreateTag(u"a"), CreateTag(u"b"), CreateTag(u"c"), CreateTag(u"d")};
    m_sql->Clear();
    Commit([&](CTran& tran) {
        for (size_t i : {2u, 0u, 1u})
            ASSERT_TRUE(tran.KillItemByUid(tags[i]));
    });
    const auto deletes = TagSql(true);
    ASSERT_EQ(deletes.size(), 1u);
    // Twelve bytes: the three uids ascending, each little-endian.
    std::string blob = "x'";
    for (size_t i : {0u, 1u, 2u}) {
        char bytes[9];
        const UINT uid = tags[i];
        snprintf(bytes, sizeof bytes, "%02x%02x%02x%02x", uid & 0xFF, (uid >> 8) & 0xFF, (uid >> 16) & 0xFF, uid >> 24);
        blob += bytes;
    }
    EXPECT_EQ(deletes[0], "DELETE FROM tag_attr WHERE UIDIN(uid, " + blob + "')");
    notedbtest::CRawDatabase raw(DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT uid FROM tag_attr"), std::to_string(tags[3]));

    m_sql->Clear();
    Change(tags[3], [&](CTran&, CItem& tag) { tag.SetTextAttr(0, u"e"); });
    EXPECT_EQ(TagSql(), (std::vector<std::string>{"UPDATE tag_attr SET name=? WHERE uid=?"}));
}

TEST_F(TagAttrTest, ATamperedTableIsRebuiltAtTheNextOpen)
{
    struct Case {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        {"untouched", nullptr},
        {"extra column", "ALTER TABLE tag_attr ADD COLUMN extra INTEGER"},
        {"other collation",
         "DROP TABLE tag_attr; CREATE TABLE tag_attr (uid INTEGER PRIMARY KEY, parent_uid INTEGER DEFAULT NULL, name "
         "TEXT DEFAULT NULL, date_created REAL DEFAULT NULL, date_updated REAL DEFAULT NULL, item_color INTEGER "
         "DEFAULT NULL, item_style INTEGER DEFAULT NULL, local_flags INTEGER DEFAULT NULL, subtag_count INTEGER "
         "DEFAULT NULL, note_count INTEGER DEFAULT NULL, is_linked INTEGER DEFAULT NULL, business_id INTEGER "
         "DEFAULT NULL)"},
        {"row missing", "DELETE FROM tag_attr WHERE name = 'one'"},
        {"table missing", "DROP TABLE tag_attr"},
    };
    CreateTag(u"one");
    CreateTag(u"two");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CloseDatabase();
        if (test.sql) {
            notedbtest::CRawDatabase raw(DatabaseFile());
            raw.Exec(test.sql);
        }
        Open(0);
        EXPECT_EQ((m_base.GetState() & kTagTableRebuilt) != 0, test.sql != nullptr);
        CTagAttr table(&m_base);
        EXPECT_TRUE(table.CheckSchema());
        EXPECT_TRUE(table.Verify());
        notedbtest::CRawDatabase raw(DatabaseFile());
        EXPECT_EQ(raw.Rows("SELECT name FROM tag_attr ORDER BY uid"), "one\ntwo");
    }
}

TEST_F(TagAttrTest, AFailedIndexLeavesItsErrorAndAnIncompleteTableThatTheNextOpenRebuilds)
{
    CreateTag(u"one");
    CloseDatabase();
    {
        // An object that takes the name of one of the table's indexes.
        notedbtest::CRawDatabase raw(DatabaseFile());
        raw.Exec("DROP INDEX tag_attr_note_count_idx; CREATE TABLE tag_attr_note_count_idx (x)");
        raw.Exec("DELETE FROM tag_attr");
    }
    Open(0);
    EXPECT_EQ(m_base.GetState() & kTagTableRebuilt, 0u);
    CTagAttr table(&m_base);
    EXPECT_FALSE(table.CreateTable());
    EXPECT_EQ(CBaseLastError::GetError(), static_cast<DWORD>(BaseError::CANT_CREATE_TAGATTR_TABLE_INDEX));
    EXPECT_NE(CBaseLastError::GetMessage().Find(u"index on 'note_count'"), -1);
    EXPECT_FALSE(table.Verify());
}

}  // namespace
