#include "qbclient/store/search/QBTASFts3.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NoteTextBuilder.h"
#include "qbclient/store/search/QBTASSuggestion.h"
#include "qbclient/store/search/QBTASTermExtractor.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

constexpr const char16_t* kCreateTasFts = u"CREATE VIRTUAL TABLE tasfts USING fts3(text, tokenize=tas)";
constexpr const char16_t* kCreateTasFtsAux = u"CREATE TABLE tasfts_aux (uid INTEGER NOT NULL)";
constexpr const char16_t* kCreateTasFtsAuxIndex = u"CREATE INDEX tasfts_aux_uid_idx ON tasfts_aux (uid)";
constexpr const char16_t* kCreateTasFtsTerms = u"CREATE VIRTUAL TABLE tasfts_terms USING fts4aux(tasfts)";
constexpr const char16_t* kCreateTasTermsCxt = u"CREATE VIRTUAL TABLE tastermscxt USING fts3tasterms(tasfts)";

const ColumnSpec kTasFtsContentColumns[] = {
    {"docid", "INTEGER", "BINARY", 0, 1, 0},
    {"c0text", nullptr, "BINARY", 0, 0, 0},
};
const ColumnSpec kTasFtsAuxColumns[] = {
    {"uid", "INTEGER", "BINARY", 1, 0, 0},
};

// The clauses of the suggestion queries are joined by this run, as the
// statements have always been written (the statement cache keys on the text).
#define TAS_JOIN u" \t\t   "

constexpr const char16_t* kSuggestionsSql =
    u"SELECT T.term, T.occurrences, T.documents, numdocs," TAS_JOIN
    u"TASSCORE(T.occurrences, T.documents, numdocs) AS tasscore" TAS_JOIN
    u"FROM tasfts_terms AS T, (SELECT COUNT(*) AS numdocs FROM tasfts)" TAS_JOIN
    u"WHERE T.col='*' AND T.term BETWEEN ? AND ?||CAST(X'FF' AS CHAR)" TAS_JOIN
    u"ORDER BY tasscore DESC LIMIT ?";

constexpr const char16_t* kContextDocIdsSql =
    u"SELECT tasfts.docid FROM tasfts, tasfts_aux WHERE tasfts.rowid=tasfts_aux.rowid AND UIDIN(tasfts_aux.uid, ?)";

constexpr const char16_t* kContextSuggestionsSql =
    u"SELECT term, SUM(tf), COUNT(*), numdocs, TASSCORE(SUM(TF), COUNT(*), numdocs) AS score" TAS_JOIN
    u"FROM tastermscxt, (SELECT COUNT(*) AS numdocs FROM tasfts)" TAS_JOIN
    u"WHERE term BETWEEN ? AND ?||CAST(X'FF' AS CHAR) AND UIDIN(notedocid, ?)" TAS_JOIN
    u"GROUP BY term ORDER BY score DESC LIMIT ?";

#undef TAS_JOIN

[[noreturn]] void ThrowBindFailure(CSQLiteStatement& statement, const CString& text)
{
    statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, text);
}

// Drops on failure only into the connection's error text.
void ExecAllowingFailure(CSQLiteConnectionRef& connection, const char16_t* sql)
{
    connection.Exec(sql);
}

bool ExecCreate(CSQLiteConnectionRef& connection, const char16_t* sql)
{
    if (connection.Exec(sql))
        return true;
    CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE);
    return false;
}

bool IsFtsBlank(unsigned char byte, std::string_view rest)
{
    return byte <= 0x20 || (byte == 0xC2 && !rest.empty() && static_cast<unsigned char>(rest[0]) == 0xA0);
}

// Binds the prefix at 1 and 2 and twice the limit at `limitIndex`.
void BindPrefixAndLimit(CSQLiteStatement& statement, const std::string& prefix, const CString& text, int limitIndex,
                        size_t limit)
{
    CString detail;
    if (!statement.BindUtf8Text(1, prefix) || !statement.BindUtf8Text(2, prefix)) {
        detail.Format(u"text='%s'", text.GetString());
        ThrowBindFailure(statement, detail);
    }
    const int doubled = static_cast<int>(std::min<size_t>(limit, 0x3FFFFFFF) * 2);
    if (sqlite3_bind_int(statement, limitIndex, doubled) != SQLITE_OK) {
        detail.Format(u"limit='%d'", doubled);
        ThrowBindFailure(statement, detail);
    }
}

// The candidates of one suggestion query, in query order, without the
// typed text itself.
void ReadCandidates(CSQLiteStatement& statement, const CString& text, std::vector<CQBTASSuggestion>& candidates)
{
    CString term;
    while (statement.StepRow()) {
        if (!statement.ColumnText(0, term) || term == text)
            continue;
        CQBTASSuggestion candidate;
        ComposeHangulJamo(term.View(), candidate.text);
        candidate.occurrences = sqlite3_column_int(statement, 1);
        candidate.documents = sqlite3_column_int(statement, 2);
        candidate.totalDocuments = sqlite3_column_int(statement, 3);
        candidate.score = sqlite3_column_double(statement, 4);
        candidates.push_back(std::move(candidate));
    }
}

}  // namespace

void DecomposeHangul(std::u16string_view text, CString& out, bool mapCompatibilityJamo)
{
    out += CString(winx::DecomposeHangul(text, mapCompatibilityJamo));
}

void ComposeHangulJamo(std::u16string_view text, CString& out)
{
    out += CString(winx::ComposeHangul(text));
}

bool NormalizeFtsDocument(std::string_view text, std::string& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size() && IsFtsBlank(static_cast<unsigned char>(text[i]), text.substr(i + 1)))
        i += static_cast<unsigned char>(text[i]) == 0xC2 ? 2 : 1;
    bool blankRun = false;
    for (; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (IsFtsBlank(byte, text.substr(i + 1))) {
            if (byte == 0xC2)
                ++i;
            blankRun = true;
            continue;
        }
        if (blankRun)
            out.push_back(' ');
        blankRun = false;
        out.push_back(static_cast<char>(byte));
    }
    if (blankRun && !out.empty())
        out.push_back(' ');
    return !out.empty();
}

bool CQBTASFts3::Open()
{
    CBlockProfiler profiler(u"CQBTASFts3::Open: executed in ", u"\n");
    CExclusiveLockGuard writeLock(m_base->GetLock());
    if (m_flags & TASFTS_OPEN)
        m_flags = 0;
    if (!m_base->IsOpen()) {
        CBaseLastError::SetError(BaseError::BASE_NOT_OPEN);
        return false;
    }
    CSQLiteConnectionRef connection(m_base);
    if (!CreateTables(connection, false))
        return false;
    const bool matches = m_base->TableMatches(connection, "tasfts_content", kTasFtsContentColumns,
                                              std::size(kTasFtsContentColumns)) &&
                         m_base->TableMatches(connection, "tasfts_aux", kTasFtsAuxColumns,
                                              std::size(kTasFtsAuxColumns));
    if (matches)
        ExecAllowingFailure(connection, u"CREATE INDEX IF NOT EXISTS tasfts_aux_uid_idx ON tasfts_aux (uid)");
    else if (!CreateTables(connection, true))
        return false;
    m_flags |= TASFTS_OPEN;
    return true;
}

bool CQBTASFts3::Close()
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    m_flags = 0;
    return true;
}

bool CQBTASFts3::TableExists(CSQLiteConnectionRef& connection, const char* name)
{
    try {
        CSharedLockGuard readLock(m_base->GetLock());
        CSQLiteStatement statement(connection, u"select * from sqlite_master where name=?");
        if (!statement.BindUtf8Text(1, name))
            return false;
        return statement.StepRow();
    } catch (...) {
        return false;
    }
}

bool CQBTASFts3::CreateTables(CSQLiteConnectionRef& connection, bool force)
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    bool created = false;
    // Documents without their uids could never be removed again, so a
    // missing tasfts_aux takes tasfts with it.
    const bool auxMissing = force || !TableExists(connection, "tasfts_aux");
    if (auxMissing || !TableExists(connection, "tasfts")) {
        ExecAllowingFailure(connection, u"DROP TABLE 'tasfts'");
        if (!ExecCreate(connection, kCreateTasFts))
            return false;
        created = true;
    }
    if (auxMissing) {
        ExecAllowingFailure(connection, u"DROP INDEX IF EXISTS 'tasfts_aux_uid_idx'");
        ExecAllowingFailure(connection, u"DROP TABLE 'tasfts_aux'");
        if (!ExecCreate(connection, kCreateTasFtsAux) || !ExecCreate(connection, kCreateTasFtsAuxIndex))
            return false;
        created = true;
    }
    if (force || !TableExists(connection, "tastermscxt") || !TableExists(connection, "tasfts_terms")) {
        ExecAllowingFailure(connection, u"DROP TABLE 'tasfts_terms'");
        if (!ExecCreate(connection, kCreateTasFtsTerms))
            return false;
        ExecAllowingFailure(connection, u"DROP TABLE 'tastermscxt'");
        if (!ExecCreate(connection, kCreateTasTermsCxt))
            return false;
    }
    if (created)
        m_flags |= TASFTS_CREATED;
    return true;
}

bool CQBTASFts3::AddNoteText(UINT uid, const std::string& utf8Text)
{
    if (!IsOpen() || utf8Text.empty())
        return false;
    std::string document;
    if (!NormalizeFtsDocument(utf8Text, document))
        return false;
    try {
        CExclusiveLockGuard writeLock(m_base->GetLock());
        CSQLiteConnectionRef connection(m_base);
        CDBTransaction transaction(connection);
        transaction.Begin();
        CSQLiteStatement aux(connection, u"INSERT INTO tasfts_aux (uid) VALUES (?)");
        if (BindUInt32(aux, 1, uid) != SQLITE_OK) {
            CString detail;
            detail.Format(u"uid=%u", uid);
            ThrowBindFailure(aux, detail);
        }
        if (!aux.StepDone()) {
            CBaseLastError::SetError(BaseError::CANT_INSERT_FTS_TABLE);
            return false;
        }
        // The document goes in as text: a terminating zero would reach the
        // tokenizer as a term of its own.
        CSQLiteStatement insert(connection, u"INSERT INTO tasfts (rowid,text) VALUES (last_insert_rowid(),?)");
        if (!insert.BindUtf8Text(1, document)) {
            CString detail;
            detail.Format(u"text='%s'", CString(std::string_view(document)).GetString());
            ThrowBindFailure(insert, detail);
        }
        if (!insert.StepDone()) {
            CBaseLastError::SetError(BaseError::CANT_INSERT_FTS_TABLE);
            return false;
        }
        return !transaction.IsActive() || transaction.Commit();
    } catch (...) {
        return false;
    }
}

bool CQBTASFts3::RemoveNote(UINT uid)
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    CDBTransaction transaction(connection);
    transaction.Begin();
    const bool removed =
        CSQLiteStatement::PrepareWithUid(
            connection, u"DELETE FROM tasfts WHERE tasfts.rowid IN (SELECT rowid FROM tasfts_aux WHERE uid = ?)", uid, 1)
            .StepDone() &&
        CSQLiteStatement::PrepareWithUid(connection, u"DELETE FROM tasfts_aux WHERE uid = ?", uid, 1).StepDone();
    if (!removed) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_FTS_TABLE);
        return false;
    }
    return !transaction.IsActive() || transaction.Commit();
}

bool CQBTASFts3::RemoveNotes(const std::vector<UINT>& uids)
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    CDBTransaction transaction(connection);
    transaction.Begin();
    for (const UINT uid : uids) {
        // A failure leaves the outer transaction to roll back what went
        // before (or the caller's, which then fails as a whole).
        if (!RemoveNote(uid))
            return false;
    }
    return !transaction.IsActive() || transaction.Commit();
}

bool CQBTASFts3::IndexNote(CItem& note, bool removeFirst, bool fromCommit)
{
    if (removeFirst && !RemoveNote(note.GetUid()))
        return false;
    if (note.GetState() == CItem::stateKilled)
        return true;
    if (!m_base->ItemIsActiveNote(&note) || m_base->ItemIsDeletedNote(&note))
        return true;
    CString document;
    if (fromCommit) {
        CQBTASTermExtractor extractor(m_base);
        extractor.AddNoteFromPlainText(note, document);
    } else {
        CNoteTextBuilder builder(*m_base);
        CQBTASTermExtractor extractor(m_base, &builder);
        extractor.AddNoteFromContent(note, document);
    }
    if (document.IsEmpty())
        return true;
    return AddNoteText(note.GetUid(), winx::Utf16ToUtf8(document.View()));
}

bool CQBTASFts3::FindSuggestions(const CString& text, const std::vector<UINT>& noteUids, std::vector<CString>& out,
                                 size_t limit)
{
    if (text.IsEmpty())
        return false;
    return noteUids.empty() ? GetSuggestionsFor(text, out, limit) : GetContextSuggestionsFor(text, noteUids, out, limit);
}

bool CQBTASFts3::GetSuggestionsFor(const CString& text, std::vector<CString>& out, size_t limit)
{
    CBlockProfiler profiler(u"CQBTASFts3::GetSuggestionsFor: executed in ", u"\n");
    std::vector<CQBTASSuggestion> candidates;
    {
        CSharedLockGuard readLock(m_base->GetLock());
        CSQLiteConnectionRef connection(m_base);
        CSQLiteStatement statement(connection, kSuggestionsSql);
        BindPrefixAndLimit(statement, winx::Utf16ToUtf8(text.View()), text, 3, limit);
        ReadCandidates(statement, text, candidates);
    }
    SelectSuggestions(candidates, out, limit);
    return !out.empty();
}

bool CQBTASFts3::GetContextSuggestionsFor(const CString& text, const std::vector<UINT>& noteUids,
                                          std::vector<CString>& out, size_t limit)
{
    CBlockProfiler profiler(u"CQBTASFts3::GetContextSuggestionsFor: executed in ", u"\n");
    CUidVector notes;
    notes.Assign(noteUids);
    CUidVector docIds;
    {
        CSharedLockGuard readLock(m_base->GetLock());
        CSQLiteConnectionRef connection(m_base);
        CSQLiteStatement statement(connection, kContextDocIdsSql);
        if (!statement.BindUidVector(1, notes))
            ThrowBindFailure(statement, u"searchWithinNotes");
        statement.FetchUidsInto(docIds, 0);
    }
    if (docIds.GetCount() == 0)
        return false;

    std::vector<CQBTASSuggestion> candidates;
    {
        CSharedLockGuard readLock(m_base->GetLock());
        CSQLiteConnectionRef connection(m_base);
        CSQLiteStatement statement(connection, kContextSuggestionsSql);
        BindPrefixAndLimit(statement, winx::Utf16ToUtf8(text.View()), text, 4, limit);
        if (!statement.BindUidVector(3, docIds)) {
            CString detail;
            detail.Format(u"text='%Id'", static_cast<long long>(docIds.GetCount()));
            ThrowBindFailure(statement, detail);
        }
        ReadCandidates(statement, text, candidates);
    }
    SelectSuggestions(candidates, out, limit);
    return !out.empty();
}
