#pragma once
// A note database for the reader tests: the attribute tables the readers
// ask that the database does not create yet are made from their column
// lists, rows are written through a connection of the test's own, and the
// SQL the readers run is recorded on the thread's connection.

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace readertest {

// The chat, people, groupspace and material tables, as the note database
// creates them.
inline constexpr const char* kReaderTables[] = {
    "CREATE TABLE IF NOT EXISTS identity_attr (uid INTEGER PRIMARY KEY, id INTEGER DEFAULT NULL, contact_name TEXT "
    "DEFAULT NULL COLLATE NOCASEUTF8, contact_id TEXT DEFAULT NULL COLLATE NOCASEUTF8, contact_type INTEGER DEFAULT "
    "NULL, contact_photo_url TEXT DEFAULT NULL COLLATE NOCASEUTF8, contact_photo_last_updated REAL DEFAULT NULL, "
    "user_id INTEGER DEFAULT NULL, deactivated INTEGER DEFAULT NULL, same_business INTEGER DEFAULT NULL, blocked "
    "INTEGER DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS contact_attr (uid INTEGER PRIMARY KEY, name TEXT DEFAULT NULL COLLATE NOCASEUTF8, id "
    "TEXT DEFAULT NULL COLLATE NOCASEUTF8, type INTEGER DEFAULT NULL, photo_url TEXT DEFAULT NULL COLLATE "
    "NOCASEUTF8, photo_last_updated REAL DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS extUser_attr (uid INTEGER PRIMARY KEY, name TEXT DEFAULT NULL COLLATE NOCASEUTF8, id "
    "TEXT DEFAULT NULL COLLATE NOCASEUTF8, comment TEXT DEFAULT NULL COLLATE NOCASEUTF8, source TEXT DEFAULT NULL "
    "COLLATE NOCASEUTF8, source_data TEXT DEFAULT NULL COLLATE NOCASEUTF8)",
    "CREATE TABLE IF NOT EXISTS message_attr (uid INTEGER PRIMARY KEY, thread_uid INTEGER DEFAULT NULL, id INTEGER "
    "DEFAULT NULL, thread_id INTEGER DEFAULT NULL, sender_id INTEGER DEFAULT NULL, date_created REAL DEFAULT NULL, "
    "date_updated REAL DEFAULT NULL, sent_date REAL DEFAULT NULL, body TEXT DEFAULT NULL COLLATE NOCASEUTF8, "
    "is_reshare INTEGER DEFAULT NULL, attachments_count INTEGER DEFAULT NULL, special_tag INTEGER DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS threadchange_attr (uid INTEGER PRIMARY KEY, thread_uid INTEGER DEFAULT NULL, id "
    "INTEGER DEFAULT NULL, thread_id INTEGER DEFAULT NULL, user_id INTEGER DEFAULT NULL, event_id INTEGER DEFAULT "
    "NULL, type INTEGER DEFAULT NULL, date_created REAL DEFAULT NULL, date_updated REAL DEFAULT NULL, change_date "
    "REAL DEFAULT NULL, identity_id INTEGER DEFAULT NULL, string_value TEXT DEFAULT NULL COLLATE NOCASEUTF8)",
    "CREATE TABLE IF NOT EXISTS thread_attr (uid INTEGER PRIMARY KEY, id INTEGER DEFAULT NULL, name TEXT DEFAULT NULL "
    "COLLATE NOCASEUTF8, date_created REAL DEFAULT NULL, date_updated REAL DEFAULT NULL, max_message_id INTEGER "
    "DEFAULT NULL, last_read_message_id INTEGER DEFAULT NULL, max_deleted_message_id INTEGER DEFAULT NULL, snippet "
    "TEXT DEFAULT NULL COLLATE NOCASEUTF8, message_count INTEGER DEFAULT NULL, has_unread INTEGER DEFAULT NULL, "
    "is_deleted INTEGER DEFAULT NULL, is_group INTEGER DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS attachment_attr (uid INTEGER PRIMARY KEY, message_uid INTEGER DEFAULT NULL, type "
    "INTEGER DEFAULT NULL, title TEXT DEFAULT NULL COLLATE NOCASEUTF8, date_created REAL DEFAULT NULL, date_updated "
    "REAL DEFAULT NULL, user_id INTEGER DEFAULT NULL, shard_id TEXT DEFAULT NULL, snippet TEXT DEFAULT NULL COLLATE "
    "NOCASEUTF8, dont_sync INTEGER DEFAULT NULL, item_uid INTEGER DEFAULT NULL, item_guid TEXT DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS groupspacemembership_attr (uid INTEGER PRIMARY KEY, groupspace_uid INTEGER DEFAULT "
    "NULL, recipient_type INTEGER DEFAULT NULL, recipient_id INTEGER DEFAULT NULL, sharer_user_id INTEGER DEFAULT "
    "NULL, entity_owner_id INTEGER DEFAULT NULL, service_created REAL DEFAULT NULL, service_updated REAL DEFAULT NULL, "
    "privilege INTEGER DEFAULT NULL, invitation_count INTEGER DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS notebookgroupspacenotebook_attr (uid INTEGER PRIMARY KEY, groupspace_uid INTEGER "
    "DEFAULT NULL, notebook_uid INTEGER DEFAULT NULL, notebook_guid BLOB DEFAULT NULL, actived INTEGER DEFAULT NULL, "
    "create_user_id INTEGER DEFAULT NULL, update_user_id INTEGER DEFAULT NULL, has_external_user INTEGER DEFAULT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS notegroupspacenote_attr (uid INTEGER PRIMARY KEY, groupspace_uid INTEGER DEFAULT NULL, "
    "notebook_uid INTEGER DEFAULT NULL, notebook_guid BLOB DEFAULT NULL, note_uid INTEGER DEFAULT NULL, note_guid "
    "BLOB DEFAULT NULL, actived INTEGER DEFAULT NULL, need_update INTEGER DEFAULT NULL, update_user_id INTEGER "
    "DEFAULT NULL, update_timestamp REAL DEFAULT NULL, has_external_user INTEGER DEFAULT NULL, external_user_count "
    "INTEGER DEFAULT NULL)",
    "CREATE TABLE IF NOT EXISTS material_attr (uid INTEGER PRIMARY KEY, name TEXT DEFAULT NULL COLLATE NOCASEUTF8, "
    "mime TEXT DEFAULT NULL COLLATE NOCASEUTF8, extension TEXT DEFAULT NULL, date_created REAL DEFAULT NULL, "
    "updateTime REAL DEFAULT NULL, clientUpdateTime REAL DEFAULT NULL, resourceId INTEGER DEFAULT 0, resourceHash "
    "TEXT DEFAULT 0 COLLATE NOCASE, size INTEGER DEFAULT 0, thumbnailId INTEGER DEFAULT 0, thumbnailHash TEXT DEFAULT "
    "0, thumbnailSize INTEGER DEFAULT 0, duration INTEGER DEFAULT 0, status INTEGER DEFAULT 0)",
};

class CReaderTest : public attrtest::CAttrTablesTest {
protected:
    void SetUp() override
    {
        attrtest::CAttrTablesTest::SetUp();
        for (const char* sql : kReaderTables)
            Exec(sql);
    }

    // Runs SQL on a connection of the test's own (fixture rows).
    void Exec(const std::string& sql)
    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        raw.Exec(sql);
    }

    // The last statement the thread's connection ran that mentions `word`.
    std::string LastSql(const std::string& word) const
    {
        const std::vector<std::string> texts = Sql(word);
        return texts.empty() ? std::string() : texts.back();
    }

    CQBBase* Base() { return &m_base; }

    // Values of the note database's base item.
    void SetBaseUInt(AttrDict attr, UINT value)
    {
        ASSERT_TRUE(m_base.SetUInt(m_base.GetBaseItemUid(), Aid(attr), value));
    }
};

inline std::string Utf8(const CString& text)
{
    return winx::Utf16ToUtf8(text.GetString());
}

}  // namespace readertest
