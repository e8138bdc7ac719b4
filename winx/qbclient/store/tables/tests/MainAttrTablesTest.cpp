// note_attr, notebook_attr, user_attr, notesharednote_attr and
// resource_attr: their schema, their rows kept in step by commits (compared
// with a rebuild), the exact statements of renames and small updates, and
// the value rules of each table.

#include "qbclient/store/tables/NoteAttr.h"
#include "qbclient/store/tables/NoteSharedNoteAttr.h"
#include "qbclient/store/tables/NotebookAttr.h"
#include "qbclient/store/tables/ResourceAttr.h"
#include "qbclient/store/tables/UserAttr.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

using attrtest::CAttrTablesTest;

constexpr UINT kActive = 0;

class MainAttrTablesTest : public CAttrTablesTest {
protected:
    UINT CreateNotebook(const char16_t* name)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, name); });
    }
    UINT CreateTag(const char16_t* name) { return Create([&](CTran& t) { return m_base.CreateTagItem(t, name); }); }

    // A note in ACTIVE_NOTES with content, filed in the notebook, carrying
    // the tags.
    UINT CreateNote(const char16_t* title, UINT notebook, std::vector<UINT> tags = {},
                    const char16_t* content = u"<qb-note>text</qb-note>")
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, kActive); },
                      [&](CTran& t, CItem& note) {
                          if (content) {
                              ASSERT_TRUE(note.SetTextAttr(Aid(AttrDict::CONTENT), content, 1));
                          }
                          if (notebook) {
                              ASSERT_TRUE(t.AddLink(&note, Aid(AttrDict::NOTEBOOK), 0x90, notebook));
                          }
                          for (UINT tag : tags)
                              ASSERT_TRUE(t.AddLink(&note, Aid(AttrDict::CATEGORY), 0xD0, tag));
                      });
    }

    // Moves a note between ACTIVE_NOTES and DELETED_NOTES with its notebook
    // and tags links, as trashing and restoring do.
    void MoveNote(UINT uid, bool toTrash)
    {
        Change(uid, [&](CTran& t, CItem& note) {
            const AttrDict from = toTrash ? AttrDict::ACTIVE_NOTES : AttrDict::DELETED_NOTES;
            const AttrDict to = toTrash ? AttrDict::DELETED_NOTES : AttrDict::ACTIVE_NOTES;
            ASSERT_TRUE(t.RemoveLinkTarget(&note, Aid(from), 0xA0, Aid(from)));
            ASSERT_TRUE(t.AddLink(&note, Aid(to), 0xA0, Aid(to)));
            const AttrDict oldNotebook = toTrash ? AttrDict::NOTEBOOK : AttrDict::NOTEBOOKOLD;
            const AttrDict newNotebook = toTrash ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK;
            const AttrDict oldTags = toTrash ? AttrDict::CATEGORY : AttrDict::CATEGORYOLD;
            const AttrDict newTags = toTrash ? AttrDict::CATEGORYOLD : AttrDict::CATEGORY;
            std::vector<UINT> notebooks;
            std::vector<UINT> tags;
            note.GetLinks(Aid(oldNotebook), 0x90, notebooks);
            note.GetLinks(Aid(oldTags), 0xD0, tags);
            ASSERT_TRUE(t.RemoveLink(&note, Aid(oldNotebook), 0x90));
            ASSERT_TRUE(
                t.AddLinks(&note, Aid(newNotebook), 0x90, notebooks.data(), static_cast<UINT>(notebooks.size())));
            if (!tags.empty()) {
                ASSERT_TRUE(t.RemoveLink(&note, Aid(oldTags), 0xD0));
                ASSERT_TRUE(t.AddLinks(&note, Aid(newTags), 0xD0, tags.data(), static_cast<UINT>(tags.size())));
            }
            if (toTrash) {
                ASSERT_TRUE(SetItemDateAttr(&note, Aid(AttrDict::DATE_DELETED), 738100.5));
            }
        });
    }
};

// ---- schema ----

struct TableShape {
    const char* table;
    const CAttrTableSchema& schema;
    int columns;
    int nocaseUtf8;
    int reals;
    int defaultZero;
};

TEST_F(MainAttrTablesTest, EachTableHasItsColumnsTypesCollationsDefaultsAndOneIndexPerColumn)
{
    const TableShape shapes[] = {
        {"note_attr", CNoteAttr::Schema(), 46, 15, 11, 0},
        {"notebook_attr", CNotebookAttr::Schema(), 31, 6, 3, 0},
        {"user_attr", CUserAttr::Schema(), 13, 5, 3, 0},
        {"notesharednote_attr", CNoteSharedNoteAttr::Schema(), 8, 0, 3, 0},
        {"resource_attr", CResourceAttr::Schema(), 25, 6, 6, 8},
    };
    for (const TableShape& shape : shapes) {
        const std::string table = shape.table;
        const std::string info = "FROM pragma_table_xinfo('" + table + "')";
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info), std::to_string(shape.columns)) << table;
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE type = 'REAL'"), std::to_string(shape.reals)) << table;
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE dflt_value = '0'"), std::to_string(shape.defaultZero))
            << table;
        EXPECT_EQ(Rows("SELECT COUNT(*) " + info + " WHERE pk = 1 AND name = 'uid' AND cid = 0"), "1") << table;
        const std::string create = Rows("SELECT sql FROM sqlite_master WHERE name = '" + table + "'");
        EXPECT_EQ(create, winx::Utf16ToUtf8(shape.schema.GetCreateSql().GetString())) << table;
        size_t collated = 0;
        for (size_t at = create.find("COLLATE NOCASEUTF8"); at != std::string::npos;
             at = create.find("COLLATE NOCASEUTF8", at + 1))
            ++collated;
        EXPECT_EQ(collated, static_cast<size_t>(shape.nocaseUtf8)) << table;
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table + "'"),
                  std::to_string(shape.columns - 1))
            << table;
    }
    EXPECT_NE(Rows("SELECT sql FROM sqlite_master WHERE name = 'resource_attr'")
                  .find("hash TEXT DEFAULT NULL COLLATE NOCASE,"),
              std::string::npos);
    EXPECT_EQ(Rows("SELECT sql FROM sqlite_master WHERE name = 'note_attr_size_idx'"),
              "CREATE INDEX note_attr_size_idx on note_attr (size)");
    const ULONGLONG rebuilt = 0x20000 | 0x40000 | 0x80000 | 0x400000 | 0x100000000ULL;
    EXPECT_EQ(m_base.GetState() & rebuilt, rebuilt);
}

// ---- kept in step ----

TEST_F(MainAttrTablesTest, ScriptedCommitsLeaveEveryTableEqualToARebuild)
{
    const UINT notebook = CreateNotebook(u"Projects");
    const UINT tagA = CreateTag(u"alpha");
    const UINT tagB = CreateTag(u"beta");
    const UINT first = CreateNote(u"First", notebook, {tagA, tagB});
    const UINT second = CreateNote(u"Second", notebook, {tagB});
    const UINT third = CreateNote(u"Third", notebook, {}, nullptr);
    Change(first, [&](CTran&, CItem& note) {
        SetItemTextAttr(&note, Aid(AttrDict::AUTHOR), u"ann");
        SetItemTextAttr(&note, Aid(AttrDict::LATITUDE), u"47.5");
        SetItemUIntAttr(&note, Aid(AttrDict::FLAGS), 0x300);
    });
    UINT image = 0;
    UINT pending = 0;
    Commit([&](CTran& t) {
        CItem* note = t.GetItem(first);
        CItem* png = m_base.CreateResource(t, note, u"", "\x89PNG....", 8);
        ASSERT_NE(png, nullptr);
        image = png->GetUid();
        SetItemTextAttr(png, Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png");
        SetItemTextAttr(png, Aid(AttrDict::FILE_NAME), u"shot.png");
        CItem* later = m_base.CreateResource(t, t.GetItem(second), u"later", nullptr, 0);
        ASSERT_NE(later, nullptr);
        pending = later->GetUid();
        SetItemTextAttr(later, Aid(AttrDict::RESOURCE_DATA_TYPE), u"application/pdf");
    });
    UINT identity = 0;
    const UINT user = Create([&](CTran& t) { return m_base.CreateUserItem(t, u"ann"); },
                             [&](CTran&, CItem& u) {
                                 SetItemUIntAttr(&u, Aid(AttrDict::USER_ID), 42);
                                 SetItemTextAttr(&u, Aid(AttrDict::USER_EMAIL), u"ann@example.com");
                                 SetItemUIntAttr(&u, Aid(AttrDict::FLAGS), 1);
                             });
    const UINT share = Create([&](CTran& t) { return m_base.CreateNoteSharedNoteItem(t, first); },
                              [&](CTran& t, CItem& record) {
                                  CItem* id = m_base.CreateIdentityItem(t, u"bob");
                                  ASSERT_NE(id, nullptr);
                                  identity = id->GetUid();
                                  ASSERT_TRUE(t.AddLink(&record, Aid(AttrDict::NOTE_SHAREDNOTE_RECIPIENTIDENTITY),
                                                        0x90, identity));
                                  SetItemUIntAttr(&record, Aid(AttrDict::NOTE_SHAREDNOTE_PRIVILEGE), 2);
                              });

    Change(notebook, [&](CTran&, CItem& nb) { nb.SetTextAttr(0, u"Archive"); });
    Change(tagA, [&](CTran&, CItem& tag) { tag.SetTextAttr(0, u"aardvark"); });
    MoveNote(second, true);
    Change(tagB, [&](CTran&, CItem& tag) { tag.SetTextAttr(0, u"bee"); });
    Change(notebook, [&](CTran&, CItem& nb) { nb.SetTextAttr(0, u"Old projects"); });
    MoveNote(second, false);
    MoveNote(third, true);
    Change(third, [&](CTran&, CItem& note) { note.SetTextAttr(Aid(AttrDict::CONTENT), u"<qb-note/>", 1); });
    Change(pending, [&](CTran&, CItem& resource) {
        resource.SetBlobAttr(Aid(AttrDict::RESOURCE_DATA), "%PDF-1.4", 8);
        resource.RemoveAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), atUInt);
    });
    Change(image, [&](CTran&, CItem& resource) {
        resource.SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), u"audio/amr");
        resource.RemoveAttr(Aid(AttrDict::FILE_NAME), atText);
    });
    Change(first, [&](CTran&, CItem& note) {
        note.RemoveAttr(Aid(AttrDict::AUTHOR), atText);
        note.RemoveAttr(Aid(AttrDict::FLAGS), atUInt);
    });
    Change(user, [&](CTran&, CItem& u) { u.RemoveAttr(Aid(AttrDict::USER_EMAIL), atText); });
    Change(share,
           [&](CTran&, CItem& record) { SetItemUIntAttr(&record, Aid(AttrDict::NOTE_SHAREDNOTE_PRIVILEGE), 5); });

    const char* tables[] = {"tag_attr", "note_attr", "notesharednote_attr", "resource_attr", "notebook_attr",
                            "user_attr"};
    std::vector<std::string> incremental;
    for (const char* table : tables)
        incremental.push_back(Normalized(table));
    // Spot checks that the script did what it says.
    EXPECT_EQ(Column("note_attr", "notebook", second), "'Old projects'");
    EXPECT_EQ(Column("note_attr", "tags", first), "'aardvark, bee'");
    EXPECT_EQ(Column("note_attr", "is_deleted", third), "1");
    EXPECT_EQ(Column("resource_attr", "mime_flag", image), "32");
    EXPECT_EQ(Column("resource_attr", "size", pending), "8");

    ASSERT_TRUE(m_base.RecreateAttrTables());
    for (size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(Normalized(tables[i]), incremental[i]) << tables[i];
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM note_attr"), "3");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM resource_attr"), "2");
}

// ---- the statements of renames and small updates ----

TEST_F(MainAttrTablesTest, ANotebookRenameRewritesItsNotesInOneStatement)
{
    const UINT notebook = CreateNotebook(u"Work");
    std::vector<UINT> notes;
    for (const char16_t* title : {u"a", u"b", u"c", u"d"})
        notes.push_back(CreateNote(title, notebook));
    MoveNote(notes[1], true);
    const UINT empty = CreateNotebook(u"Empty");
    m_sql->Clear();
    Change(notebook, [&](CTran&, CItem& nb) { nb.SetTextAttr(0, u"Job"); });
    const auto renames = Sql("SET notebook=");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], "UPDATE note_attr SET notebook=? WHERE UIDIN(uid, ?)");
    // Four uids: sixteen bytes in the blob.
    const std::string expanded = Sql("SET notebook=", true)[0];
    EXPECT_EQ(expanded.size() - expanded.find("x'") - 4, 32u) << expanded;
    for (UINT note : notes)
        EXPECT_EQ(Column("note_attr", "notebook", note), "'Job'");
    m_sql->Clear();
    Change(empty, [&](CTran&, CItem& nb) { nb.SetTextAttr(0, u"Still empty"); });
    EXPECT_TRUE(Sql("note_attr").empty());
}

TEST_F(MainAttrTablesTest, ATagRenameRewritesTheSortedTagsOfEachNote)
{
    const UINT b = CreateTag(u"b");
    const UINT a10 = CreateTag(u"a10");
    const UINT x = CreateTag(u"x");
    const UINT note = CreateNote(u"Tagged", 0, {b, a10, x});
    EXPECT_EQ(Column("note_attr", "tags", note), "'a10, b, x'");
    m_sql->Clear();
    Change(x, [&](CTran&, CItem& tag) { tag.SetTextAttr(0, u"a9"); });
    EXPECT_EQ(Sql("note_attr"), (std::vector<std::string>{"UPDATE note_attr SET tags=? WHERE uid=?"}));
    EXPECT_EQ(Column("note_attr", "tags", note), "'a9, a10, b'");
}

TEST_F(MainAttrTablesTest, SmallUpdatesSetOnlyTheirColumn)
{
    const UINT user = Create([&](CTran& t) { return m_base.CreateUserItem(t, u"ann"); });
    const UINT note = CreateNote(u"Shared", 0);
    const UINT share = Create([&](CTran& t) { return m_base.CreateNoteSharedNoteItem(t, note); });
    EXPECT_EQ(Rows("SELECT quote(note_uid), quote(recipient_identity_uid) FROM notesharednote_attr"),
              std::to_string(note) + "|NULL");
    m_sql->Clear();
    Change(user, [&](CTran&, CItem& u) { u.SetTextAttr(0, u"anna"); });
    Change(share, [&](CTran&, CItem& r) { SetItemUIntAttr(&r, Aid(AttrDict::NOTE_SHAREDNOTE_PRIVILEGE), 3); });
    EXPECT_EQ(Sql("user_attr"), (std::vector<std::string>{"UPDATE user_attr SET name=? WHERE uid=?"}));
    EXPECT_EQ(Sql("notesharednote_attr"),
              (std::vector<std::string>{"UPDATE notesharednote_attr SET privilege=? WHERE uid=?"}));
    EXPECT_EQ(Column("user_attr", "name", user), "'anna'");
    EXPECT_EQ(Column("notesharednote_attr", "privilege", share), "3");
}

// ---- note_attr ----

TEST_F(MainAttrTablesTest, NoteFlagsGiveTodoAndEncryptionAndTitleQualityKeepsOneToFour)
{
    struct Case {
        UINT flags;
        UINT titleQuality;
        const char* inserted;  // has_encryption|has_todo|title_quality
        const char* updated;
    };
    const Case cases[] = {
        {0x0, 5, "NULL|NULL|NULL", "0|0|0"},
        {0x100, 2, "NULL|2|2", "0|2|2"},
        {0x200, 0, "NULL|1|NULL", "0|1|0"},
        {0x300, 4, "NULL|3|4", "0|3|4"},
        {0x800, 1, "1|NULL|1", "1|0|1"},
    };
    for (const Case& c : cases) {
        auto set = [&](CTran&, CItem& note) {
            SetItemUIntAttr(&note, Aid(AttrDict::FLAGS), c.flags);
            SetItemUIntAttr(&note, Aid(AttrDict::TITLE_QUALITY), c.titleQuality);
        };
        // Without a name the commit derives no title over the values set.
        const UINT note = Create([&](CTran& t) { return m_base.CreateNote(t, nullptr, nullptr, kActive); }, set);
        const std::string columns =
            "SELECT quote(has_encryption), quote(has_todo), quote(title_quality) FROM note_attr WHERE uid = " +
            std::to_string(note);
        EXPECT_EQ(Rows(columns), c.inserted) << c.flags;
        // An update rewrites them with their values, 0 included.
        Change(note, [&](CTran& t, CItem& n) {
            SetItemUIntAttr(&n, Aid(AttrDict::FLAGS), c.flags + 1);
            SetItemUIntAttr(&n, Aid(AttrDict::TITLE_QUALITY), c.titleQuality + 10);
            set(t, n);
        });
        EXPECT_EQ(Rows(columns), c.updated) << c.flags;
    }
}

TEST_F(MainAttrTablesTest, PartialSyncFollowsTheContentAndTheCreatingCommitFillsSyncAndSize)
{
    const UINT note = CreateNote(u"Downloading", 0, {}, nullptr);
    EXPECT_EQ(Rows("SELECT quote(partial_sync), quote(sync_required), quote(size) FROM note_attr WHERE uid = " +
                   std::to_string(note)),
              "1|1|0");
    Change(note, [&](CTran& t, CItem& n) {
        ASSERT_TRUE(n.SetTextAttr(Aid(AttrDict::CONTENT), u"0123456789", 1));
        ASSERT_NE(m_base.CreateResource(t, &n, u"", "abc", 3), nullptr);
    });
    EXPECT_EQ(Rows("SELECT quote(partial_sync), quote(sync_required), quote(size) FROM note_attr WHERE uid = " +
                   std::to_string(note)),
              "0|1|13");
    Change(note, [&](CTran&, CItem& n) { ASSERT_TRUE(n.RemoveAttr(Aid(AttrDict::CONTENT), TypedAttrAfl(1, atText))); });
    EXPECT_EQ(Column("note_attr", "partial_sync", note), "1");
}

TEST_F(MainAttrTablesTest, ANoteWhoseRowWentMissingGetsItBackAndTheCommitStaysMirrored)
{
    const UINT lost = CreateNote(u"Lost", 0);
    const UINT other = CreateNote(u"Other", 0);
    ASSERT_EQ(sqlite3_exec(m_connection->GetHandle(),
                           ("DELETE FROM note_attr WHERE uid = " + std::to_string(lost)).c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    Commit([&](CTran& t) {
        t.GetItem(lost)->SetTextAttr(0, u"Found");
        t.GetItem(other)->SetTextAttr(0, u"Renamed");
        ASSERT_TRUE(t.KillItemByUid(other));
    });
    EXPECT_EQ(Rows("SELECT uid, title, sync_required FROM note_attr"), std::to_string(lost) + "|Found|1");
}

// The upload marks an item it sent with FLAG_UPDATED: the note's computed
// columns follow although none of its attributes changed.
TEST_F(MainAttrTablesTest, AnItemCarryingTheUpdatedFlagIsMirroredAsChanged)
{
    const UINT note = CreateNote(u"Sent", 0);
    EXPECT_EQ(Column("note_attr", "sync_required", note), "1");
    ASSERT_EQ(sqlite3_exec(m_connection->GetHandle(),
                           ("UPDATE attrs SET csn = 0 WHERE uid = " + std::to_string(note)).c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    Commit([&](CTran& t) {
        CItem* item = t.GetItem(note);
        ASSERT_NE(item, nullptr);
        item->SetFlags(item->GetFlags() | CItem::FLAG_UPDATED);
    });
    EXPECT_EQ(Column("note_attr", "sync_required", note), "0");
}

// ---- notebook_attr ----

TEST_F(MainAttrTablesTest, NotebookColumnsKeepTheirNullRules)
{
    const UINT plain = CreateNotebook(u"Plain");
    const UINT black = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Black"); },
                              [&](CTran&, CItem& nb) {
                                  SetItemUIntAttr(&nb, Aid(AttrDict::ITEM_COLOR), 0);
                                  SetItemUIntAttr(&nb, Aid(AttrDict::FLAGS), 0);
                                  GUID zero = GUID_NULL;
                                  ASSERT_TRUE(nb.SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &zero));
                              });
    const std::string columns = "SELECT quote(item_color), quote(flags), quote(is_local), quote(is_offline), "
                                "quote(is_accessible), quote(shared_notebook_guid) FROM notebook_attr WHERE uid = ";
    EXPECT_EQ(Rows(columns + std::to_string(plain)), "-1|NULL|NULL|NULL|NULL|NULL");
    EXPECT_EQ(Rows(columns + std::to_string(black)), "0|NULL|NULL|NULL|NULL|NULL");
    Change(black, [&](CTran&, CItem& nb) {
        SetItemUIntAttr(&nb, Aid(AttrDict::FLAGS), 4);
        const GUID guid = {0x0123ABCD, 0x4567, 0x89EF, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}};
        ASSERT_TRUE(nb.SetGuidAttr(Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &guid));
    });
    Change(black, [&](CTran&, CItem& nb) { SetItemUIntAttr(&nb, Aid(AttrDict::FLAGS), 0); });
    EXPECT_EQ(Rows(columns + std::to_string(black)), "0|0|0|0|NULL|'0123ABCD-4567-89EF-AABB-CCDDEEFF0011'");
    Change(plain, [&](CTran&, CItem& nb) { ASSERT_TRUE(nb.RemoveAttr(Aid(AttrDict::DATE_CREATED), atDate)); });
    EXPECT_EQ(Column("notebook_attr", "date_created", plain), "NULL");
}

TEST_F(MainAttrTablesTest, LinkedNotebooksFillOwnerOrUserColumnsByBusiness)
{
    Commit([&](CTran& t) { ASSERT_TRUE(SetItemUIntAttr(m_base.LoadBaseItem(t), Aid(AttrDict::BUSINESS_ID), 77)); });
    const UINT business = Create([&](CTran& t) { return m_base.CreateBusinessNotebookItem(t, u"Team"); },
                                 [&](CTran&, CItem& nb) {
                                     SetItemTextAttr(&nb, Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME), u"Boss");
                                     SetItemTextAttr(&nb, Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), u"boss");
                                     SetItemUIntAttr(&nb, Aid(AttrDict::LINKEDNOTEBOOK_USERID), 9);
                                 });
    const UINT personal = Create([&](CTran& t) { return m_base.CreateLinkedNotebookItem(t, u"Friend's"); },
                                 [&](CTran&, CItem& nb) {
                                     SetItemTextAttr(&nb, Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME), u"Pal");
                                     SetItemTextAttr(&nb, Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), u"pal");
                                     SetItemUIntAttr(&nb, Aid(AttrDict::LINKEDNOTEBOOK_USERID), 12);
                                 });
    const std::string columns = "SELECT quote(is_linked), quote(business_id), quote(business_notebook_owner), "
                                "quote(linked_notebook_username), quote(linked_notebook_userid), quote(flags) "
                                "FROM notebook_attr WHERE uid = ";
    EXPECT_EQ(Rows(columns + std::to_string(business)), "1|77|'Boss'|NULL|NULL|8");
    EXPECT_EQ(Rows(columns + std::to_string(personal)), "1|NULL|NULL|'pal'|12|8");
    // A new user id is written as the transaction holds it.
    Change(personal, [&](CTran&, CItem& nb) { SetItemUIntAttr(&nb, Aid(AttrDict::LINKEDNOTEBOOK_USERID), 13); });
    EXPECT_EQ(Column("notebook_attr", "linked_notebook_userid", personal), "13");
    ASSERT_TRUE(m_base.RecreateAttrTables());
    EXPECT_EQ(Rows(columns + std::to_string(personal)), "1|NULL|NULL|'pal'|13|8");
}

// ---- resource_attr ----

TEST_F(MainAttrTablesTest, ResourceColumnsFollowTheirMimeDataAndGeoRules)
{
    const UINT note = CreateNote(u"Media", 0);
    struct Case {
        const char16_t* mime;
        const char* flags;
    };
    const Case cases[] = {
        {u"image/png", "17"}, {u"image/tiff", "16"}, {u"audio/ogg", "32"}, {u"video/webm", "512"},
        {u"application/x-unknown", "NULL"}, {u"application/pdf", "257"},
    };
    for (const Case& c : cases) {
        const UINT resource =
            Create([&](CTran& t) { return m_base.CreateResourceForNote(t, note, u"", "data", 4); },
                   [&](CTran&, CItem& r) { SetItemTextAttr(&r, Aid(AttrDict::RESOURCE_DATA_TYPE), c.mime); });
        EXPECT_EQ(Column("resource_attr", "mime_flag", resource), c.flags) << winx::Utf16ToUtf8(c.mime);
    }
    const UINT resource = Create([&](CTran& t) { return m_base.CreateResourceForNote(t, note, u"A1B2", nullptr, 0); },
                                 [&](CTran&, CItem& r) {
                                     SetItemTextAttr(&r, Aid(AttrDict::RESOURCE_DATA_TYPE), u"image/png");
                                     SetItemTextAttr(&r, Aid(AttrDict::LATITUDE), u"north");
                                     r.RemoveAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), atUInt);
                                 });
    const std::string columns = "SELECT quote(note), quote(partial_sync), quote(size), quote(latitude), "
                                "quote(mime_flag) FROM resource_attr WHERE uid = " + std::to_string(resource);
    EXPECT_EQ(Rows(columns), std::to_string(note) + "|1|0|NULL|17");
    // Only the MIME type changes: its class follows it.
    Change(resource, [&](CTran&, CItem& r) {
        SetItemTextAttr(&r, Aid(AttrDict::RESOURCE_DATA_TYPE), u"audio/wav");
        SetItemTextAttr(&r, Aid(AttrDict::LATITUDE), u"north pole");
        r.SetBlobAttr(Aid(AttrDict::RESOURCE_DATA), "12345", 5);
    });
    EXPECT_EQ(Rows(columns), std::to_string(note) + "|0|5|0.0|32");
    Change(resource, [&](CTran&, CItem& r) { ASSERT_TRUE(r.RemoveAttr(Aid(AttrDict::RESOURCE_DATA), atBlob)); });
    EXPECT_EQ(Rows(columns), std::to_string(note) + "|1|0|0.0|32");
    // The hash compares ASCII letters without case.
    EXPECT_EQ(Rows("SELECT uid FROM resource_attr WHERE hash = 'a1b2'"), std::to_string(resource));
}

// ---- the store's SQL functions ----

TEST_F(MainAttrTablesTest, OpeningFillsTheTypesThatNdxResKnows)
{
    notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
    EXPECT_EQ(raw.Rows("SELECT NDXRES('application/pdf'), NDXRES('application/msword'), "
                       "NDXRES('application/x-iwork-keynote-sffkey'), NDXRES('image/png')"),
              "1|1|1|0");
}

}  // namespace
