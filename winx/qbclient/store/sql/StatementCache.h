#pragma once
// CSQLiteStatementCache: the prepared statements of one connection, kept
// for the connection's life and found again by their SQL text.
//
// An entry is handed out to one statement object at a time (CSQLiteStatement
// marks it in use); a second user of the same text while the first still
// holds its entry gets a second prepared statement, and both stay cached.
// The connection and its cache belong to one thread; only the reference
// counts are shared with other threads (a connection may be dropped from
// another thread), so they are atomic.

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <map>

struct sqlite3_stmt;
class CSQLiteConnection;

class CSQLiteStatementCache {
public:
    // One prepared statement. The cache holds one reference while the entry
    // is listed, each statement object that uses it one more; the last
    // reference finalizes the statement.
    class Entry : public CRefCount<Entry> {
    public:
        Entry(CSQLiteStatementCache& cache, CString sql) : m_cache(cache), m_sql(std::move(sql)) {}

        sqlite3_stmt* GetStatement() const { return m_statement; }
        const CString& GetSql() const { return m_sql; }
        CSQLiteStatementCache& GetCache() const { return m_cache; }

        // The last SQLite error of this statement.
        const CString& GetErrorText() const { return m_errorText; }
        void SetErrorText(CString text) { m_errorText = std::move(text); }
        // Adds the text after ", " unless the recorded text already holds it.
        void AppendErrorText(const CString& text);

        bool IsInUse() const { return m_inUse; }
        int GetUseCount() const { return m_useCount; }

        // Taken by a statement object: one more reference and use, marked in
        // use, error text cleared.
        void Take();
        // Handed back: marked free (the caller drops its reference).
        void HandBack() { m_inUse = false; }

    private:
        friend class CSQLiteStatementCache;
        friend class CRefCount<Entry>;
        ~Entry() override;

        CSQLiteStatementCache& m_cache;
        sqlite3_stmt* m_statement = nullptr;
        CString m_errorText;
        CString m_sql;
        bool m_inUse = false;
        int m_useCount = 0;
    };

    explicit CSQLiteStatementCache(CSQLiteConnection& connection) : m_connection(connection) {}
    // Drops the cache's references (Clear).
    ~CSQLiteStatementCache();
    CSQLiteStatementCache(const CSQLiteStatementCache&) = delete;
    CSQLiteStatementCache& operator=(const CSQLiteStatementCache&) = delete;

    CSQLiteConnection& GetConnection() const { return m_connection; }

    // A free entry for the text, prepared and listed when there is none;
    // null when the statement cannot be prepared (the connection's error
    // text then says why, ending in " in Prepare").
    Entry* Acquire(const CString& sql);

    // A new, unlisted entry with no reference, or null. A prepare that finds
    // the database busy or locked is tried again after a second, five
    // attempts in all.
    Entry* Prepare(const CString& sql);

    // Takes a listed entry out of the cache and drops the cache's reference.
    void Remove(Entry* entry);

    // Drops the cache's reference of every entry and empties the cache;
    // entries still used by a statement object live until handed back.
    void Clear();

    std::size_t GetCount() const { return m_entries.size(); }
    // The number of listed entries for the text, and how many of them are
    // in use.
    std::size_t CountEntries(const CString& sql, std::size_t* inUse = nullptr) const;

    // FNV-1 over the low byte of each UTF-16 unit.
    static DWORD HashSql(const CString& sql);

private:
    CSQLiteConnection& m_connection;
    // Equal hashes keep their insertion order.
    std::multimap<DWORD, Entry*> m_entries;
};
