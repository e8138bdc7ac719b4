#pragma once
// A note database in the test's home for the attribute-table tests: commits
// through the real store, rows read back through SQLite itself, and the SQL
// the thread's connection runs recorded as it runs.

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/NoteDbTestFiles.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace attrtest {

class CAttrTablesTest : public ::testing::Test {
protected:
    void SetUp() override { Open(QBBASE_OPEN_CREATE); }
    void TearDown() override { CloseDatabase(); }

    void Open(DWORD flags)
    {
        ASSERT_TRUE(m_base.Open(notedbtest::DatabasePath(), flags));
        // The thread's connection stays open (and traced) while it is held.
        m_connection.emplace(m_base);
        m_sql.emplace(m_connection->GetHandle());
    }
    void CloseDatabase()
    {
        m_sql.reset();
        m_connection.reset();
        m_base.Close();
    }

    void Reopen()
    {
        CloseDatabase();
        Open(0);
    }

    UINT Aid(AttrDict number) const { return m_base.Aid(number); }

    // Runs `change` in a transaction and commits it.
    void Commit(const std::function<void(CTran&)>& change)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        change(tran);
        ASSERT_TRUE(tran.Commit(m_commitFlags)) << winx::Utf16ToUtf8(CBaseLastError::GetErrorText().GetString());
    }

    // Changes one stored item in a committed transaction.
    void Change(UINT uid, const std::function<void(CTran&, CItem&)>& change)
    {
        Commit([&](CTran& tran) {
            CItem* item = tran.GetItem(uid);
            ASSERT_NE(item, nullptr);
            change(tran, *item);
        });
    }

    // Creates one item with a creator of the note database; its uid.
    UINT Create(const std::function<CItem*(CTran&)>& create, const std::function<void(CTran&, CItem&)>& more = {})
    {
        UINT uid = 0;
        Commit([&](CTran& tran) {
            CItem* item = create(tran);
            ASSERT_NE(item, nullptr);
            uid = item->GetUid();
            if (more)
                more(tran, *item);
        });
        return uid;
    }

    // Columns of the rows, as SQL literals joined by "|".
    std::string Rows(const std::string& sql)
    {
        notedbtest::CRawDatabase raw(notedbtest::DatabaseFile());
        return raw.Rows(sql);
    }
    std::string Column(const char* table, const char* column, UINT uid)
    {
        return Rows(std::string("SELECT quote(") + column + ") FROM " + table + " WHERE uid = " + std::to_string(uid));
    }

    // Every row of the table, NULL, 0, 0.0 and '' read alike.
    std::string Normalized(const char* table)
    {
        const std::string columns = Rows(std::string("SELECT group_concat('CASE WHEN ' || name || ' IS NULL OR ' || "
                                                     "name || ' = 0 OR ' || name || ' = '''' THEN ''-'' ELSE quote(' || "
                                                     "name || ') END', ' || ''|'' || ') FROM pragma_table_info('") +
                                         table + "')");
        return Rows("SELECT " + columns + " FROM " + table + " ORDER BY uid");
    }

    std::vector<std::string> Sql(const std::string& word, bool expanded = false) const
    {
        return m_sql->Matching(word, expanded);
    }

    CQBBase m_base;
    // The options of the fixture's commits: a test that stores values the
    // service's limits refuse (an empty name, a huge file) skips the check.
    DWORD m_commitFlags = 0;
    std::optional<CSQLiteConnectionRef> m_connection;
    std::optional<notedbtest::CSqlRecorder> m_sql;
};

}  // namespace attrtest
