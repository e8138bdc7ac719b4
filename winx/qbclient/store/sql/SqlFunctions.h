#pragma once
// What every SQLite connection of the item store carries: the SQL functions
// that read the raw attribute bytes (ATTRVAL, LINKVAL, ... , HASTEXT), the
// uid-set tests (UIDIN, UIDIN2), the search helpers (FTSTYPE, GEOLOC, NDXRES,
// TASSCORE, NORMALIZEDSTRMATCH), the case- and accent-insensitive LIKE, the
// "NOCASEUTF8" collation, the "tas" full-text tokenizer and the
// "fts3tasterms" term-statistics module.
//
// The connection manager calls RegisterStoreSqlExtensions once for every new
// connection; the four steps can also be run one by one.
//
// Hardening: a function that receives a pointer (UIDIN2) takes it only
// through sqlite3_bind_pointer with its own type tag and can only be called
// from top-level SQL, never from the schema; and the two-argument
// fts3_tokenizer(), which installs a function table from a blob, is switched
// off again as soon as the "tas" tokenizer is registered.

#include "platform/Types.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

struct sqlite3;
struct sqlite3_stmt;

// Runs, in this order and up to the first failure, RegisterNoCaseUtf8,
// RegisterStoreFunctions, RegisterTasTokenizer and RegisterTasTermsModule.
bool RegisterStoreSqlExtensions(sqlite3* db);

// The collation "NOCASEUTF8": CompareNamesNatural of the two texts.
bool RegisterNoCaseUtf8(sqlite3* db);
// All SQL functions; false at the first that cannot be registered.
bool RegisterStoreFunctions(sqlite3* db);
// The "tas" tokenizer for "CREATE VIRTUAL TABLE ... USING fts3(..., tokenize=tas)"
// and the "qbfts" tokenizer of the fts index (FtsTokenizer.h).
bool RegisterTasTokenizer(sqlite3* db);
// The "fts3tasterms" virtual-table module.
bool RegisterTasTermsModule(sqlite3* db);

// ---- UIDIN2 ----

// The in-memory uid set that UIDIN2 (uid, ?) tests: hashed with 32-bit
// FNV-1a over the uid's four bytes.
struct UidFnv1aHash {
    std::size_t operator()(UINT uid) const noexcept;
};
using UidHashSet = std::unordered_set<UINT, UidFnv1aHash>;

// The type tag under which a UidHashSet travels into UIDIN2.
inline constexpr const char* kUidHashSetPointerType = "qb_uidhashset";

// Binds the set to a parameter of a statement whose SQL passes that
// parameter straight to UIDIN2. The set must outlive the statement's run.
// Returns the SQLite result code.
int BindUidHashSet(sqlite3_stmt* statement, int index, const UidHashSet& uids);

// ---- NDXRES ----

// The process-wide set of resource MIME types whose text is full-text
// indexed (IndexedResourceMimeTypes): the note database replaces it when it
// first opens a database; NDXRES reads it on any thread.
void SetIndexedResourceMimeTypes(std::set<std::string> mimeTypes);
bool IsIndexedResourceMimeType(std::string_view mimeType);
