#include "qbclient/store/sql/StatementCache.h"

#include "qbclient/store/sql/SQLiteConnection.h"

#include "platform/Clock.h"

#include <sqlite3.h>

namespace {

constexpr int kPrepareAttempts = 5;
constexpr DWORD kBusyRetryDelayMs = 1000;

}  // namespace

void CSQLiteStatementCache::Entry::AppendErrorText(const CString& text)
{
    if (text.IsEmpty())
        return;
    if (m_errorText.IsEmpty()) {
        m_errorText = text;
    } else if (m_errorText.Find(text) < 0) {
        m_errorText += u", ";
        m_errorText += text;
    }
}

void CSQLiteStatementCache::Entry::Take()
{
    AddRef();
    ++m_useCount;
    m_inUse = true;
    m_errorText.Empty();
}

CSQLiteStatementCache::Entry::~Entry()
{
    if (m_statement != nullptr)
        sqlite3_finalize(m_statement);
}

CSQLiteStatementCache::~CSQLiteStatementCache()
{
    Clear();
}

DWORD CSQLiteStatementCache::HashSql(const CString& sql)
{
    DWORD hash = 0x811C9DC5;
    for (const char16_t unit : sql.View()) {
        hash *= 0x01000193;
        hash ^= static_cast<BYTE>(unit & 0xFF);
    }
    return hash;
}

CSQLiteStatementCache::Entry* CSQLiteStatementCache::Acquire(const CString& sql)
{
    const DWORD hash = HashSql(sql);
    const auto [first, last] = m_entries.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (!it->second->IsInUse() && it->second->GetSql() == sql)
            return it->second;
    }
    Entry* entry = Prepare(sql);
    if (entry == nullptr)
        return nullptr;
    entry->AddRef();  // the cache's own
    m_entries.emplace(hash, entry);
    return entry;
}

CSQLiteStatementCache::Entry* CSQLiteStatementCache::Prepare(const CString& sql)
{
    auto* entry = new Entry(*this, sql);
    sqlite3* db = m_connection.GetHandle();
    const std::string utf8 = sql.ToUtf8();
    for (int attempt = 1;; ++attempt) {
        const int rc = sqlite3_prepare_v2(db, utf8.c_str(), static_cast<int>(utf8.size() + 1), &entry->m_statement,
                                          nullptr);
        if (rc == SQLITE_OK && entry->m_statement != nullptr)
            return entry;
        if (entry->m_statement != nullptr) {
            sqlite3_finalize(entry->m_statement);
            entry->m_statement = nullptr;
        }
        CString error;
        if (rc == SQLITE_OK) {
            // Text without a statement (only a comment or white space).
            error = u"no statement in the SQL text";
        } else {
            error.Format(u"%S (%d)", sqlite3_errmsg(db), sqlite3_extended_errcode(db));
        }
        entry->SetErrorText(error);
        const int code = sqlite3_errcode(db);
        const bool retry = rc != SQLITE_OK && (code == SQLITE_BUSY || code == SQLITE_LOCKED);
        if (!retry)
            break;
        Sleep(kBusyRetryDelayMs);
        if (attempt == kPrepareAttempts)
            break;
    }
    m_connection.SetErrorText(entry->GetErrorText() + u" in Prepare");
    delete entry;
    return nullptr;
}

void CSQLiteStatementCache::Remove(Entry* entry)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second == entry) {
            m_entries.erase(it);
            entry->Release();
            return;
        }
    }
}

void CSQLiteStatementCache::Clear()
{
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (auto& [hash, entry] : entries)
        entry->Release();
}

std::size_t CSQLiteStatementCache::CountEntries(const CString& sql, std::size_t* inUse) const
{
    std::size_t count = 0;
    std::size_t used = 0;
    const auto [first, last] = m_entries.equal_range(HashSql(sql));
    for (auto it = first; it != last; ++it) {
        if (it->second->GetSql() == sql) {
            ++count;
            if (it->second->IsInUse())
                ++used;
        }
    }
    if (inUse != nullptr)
        *inUse = used;
    return count;
}
