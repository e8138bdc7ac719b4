#pragma once
// The "tas" full-text tokenizer: the type-ahead index keeps one term
// document per note, terms separated by U+00B6, and this tokenizer hands
// every piece between separators to the index unchanged (spaces and case
// included), so the index and its vocabulary tables count whole terms and
// phrases. Positions count tokens: a run of separators leaves no gap.
//
// It is a module of SQLite's FTS3 tokenizer interface, version 0. Debian's
// SQLite ships no header for that interface, so its records are declared
// here as the interface documents them; FTS3 fills the base part of the
// tokenizer and cursor objects.

#include <cstdint>

struct sqlite3_tokenizer_module;

struct sqlite3_tokenizer {
    const sqlite3_tokenizer_module* pModule;
};

struct sqlite3_tokenizer_cursor {
    sqlite3_tokenizer* pTokenizer;
};

struct sqlite3_tokenizer_module {
    int iVersion;
    int (*xCreate)(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer);
    int (*xDestroy)(sqlite3_tokenizer* pTokenizer);
    int (*xOpen)(sqlite3_tokenizer* pTokenizer, const char* pInput, int nBytes,
                 sqlite3_tokenizer_cursor** ppCursor);
    int (*xClose)(sqlite3_tokenizer_cursor* pCursor);
    int (*xNext)(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
                 int* piEndOffset, int* piPosition);
};

// The separator of term documents and of a tokenizer made without arguments.
inline constexpr char32_t kTasTermSeparator = 0x00B6;

struct TasTokenizer {
    sqlite3_tokenizer base;
    char32_t separator;
};

struct TasTokenizerCursor {
    sqlite3_tokenizer_cursor base;
    const unsigned char* input;  // owned by SQLite
    int inputBytes;
    int offset;                  // byte offset of the next unread character
    int tokenIndex;              // tokens returned so far
    char* tokenBuffer;           // copy of the current token (sqlite3_realloc)
    int tokenBufferSize;
};

// The module record; lives for the whole program.
const sqlite3_tokenizer_module* GetTasTokenizerModule();

// The module's operations. With fewer than two arguments the separator is
// U+00B6, else the first byte of the second argument.
int tasCreate(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer);
int tasDestroy(sqlite3_tokenizer* pTokenizer);
// A negative byte count measures a NUL-terminated input; a null input is empty.
int tasOpen(sqlite3_tokenizer* pTokenizer, const char* pInput, int nBytes, sqlite3_tokenizer_cursor** ppCursor);
int tasClose(sqlite3_tokenizer_cursor* pCursor);
// SQLITE_OK with the next token, SQLITE_DONE at the end, SQLITE_NOMEM when
// the token's copy cannot grow.
int tasNext(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
            int* piEndOffset, int* piPosition);

// One character of lenient UTF-8, the way SQLite's own reader takes it: a
// byte below 0xC0 as it is; a lead byte with its payload bits and every
// continuation byte that follows before `end`; a result below 0x80, a
// surrogate, U+FFFE or U+FFFF becomes U+FFFD. Advances `p` past it.
char32_t ReadLenientUtf8(const unsigned char*& p, const unsigned char* end);
