#pragma once
// CQBFts3: the older full-text index of a note database, kept beside the
// type-ahead index in two tables of its own: fts, an FTS4 table of
// normalised texts cut by the program's own tokenizer ("qbfts",
// FtsTokenizer.h), and fts_aux, which names for each fts row (same rowid)
// the item and the kind of its text.
//
// Kinds are small numbers chosen by the writers; the high bits name a group
// and the low 8 bits a member, so a search for kind 0x2FF finds every text
// of the 0x200 group. A text whose uid is 0 is detached: it stays in fts but
// no search returns it.
//
// The note database owns one index, opens it after its own open and closes
// it before the store. Writers hold the store's write lock and join an open
// SQL transaction of the calling thread (the commit's); Search takes the
// read hold. Failures leave the thread's last database error; a parameter
// that cannot be bound throws CDBException.

#include "platform/Types.h"

#include <string_view>
#include <vector>

class CBuffer;
class CQBBase;
class CSQLiteConnectionRef;

// Bits of CQBFts3::GetFlags.
inline constexpr UINT QBFTS3_OPEN = 0x1;
// The tables were (re)created by this run: the index is empty.
inline constexpr UINT QBFTS3_CREATED = 0x2;

// Appends `text` to `out` as its words separated by single spaces (a byte
// up to 0x20 and the UTF-8 no-break space separate words), then one zero
// byte, which the buffer's size counts. False for an empty text; true
// otherwise, also when the buffer could not grow (that piece is skipped).
bool AppendWords(CBuffer& out, std::string_view text);

class CQBFts3 {
public:
    explicit CQBFts3(CQBBase* base) : m_base(base) {}
    CQBFts3(const CQBFts3&) = delete;
    CQBFts3& operator=(const CQBFts3&) = delete;

    // Creates the tables for a new store, re-creates them when they do not
    // have their expected columns; false only when the store is not open
    // (a failed creation stays in the last error).
    bool Open();
    void Close();
    // Drops and re-creates both tables, empty.
    bool Rebuild();
    bool CreateTables(CSQLiteConnectionRef& connection);

    // One text of the item; kind 0 leaves the type NULL (found only by
    // searches of kind 0). False for an empty text or a failed insert.
    bool Insert(UINT uid, std::string_view utf8Text, UINT kind);
    // The item's texts of the kind (0: all): `hard` deletes them from both
    // tables, else they are detached (uid 0).
    bool Delete(UINT uid, UINT kind, bool hard);
    // Delete for each uid in one transaction; always true (a failing uid
    // keeps its last error and does not stop the others).
    bool DeleteMany(const std::vector<UINT>& uids, UINT kind, bool hard);
    // Appends the uids of the items with a text of the kind (0: any) that
    // matches the FTS query; "*" with a kind asks for every text of the
    // kind. True when `uids` is not empty afterwards. A query the index
    // refuses (a malformed MATCH) or a failed step throws CDBException
    // (CantGetStatement) with SQLite's message.
    bool Search(std::vector<UINT>& uids, std::string_view query, UINT kind);

    CQBBase* GetBase() const { return m_base; }
    UINT GetFlags() const { return m_flags; }
    bool IsOpen() const { return (m_flags & QBFTS3_OPEN) != 0; }

private:
    bool DeleteLocked(CSQLiteConnectionRef& connection, UINT uid, UINT kind, bool hard);

    CQBBase* m_base;
    UINT m_flags = 0;
};
