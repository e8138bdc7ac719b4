#pragma once
// The additions that the program expects of its SQLite library: two
// character classifiers and the case folder of the full-text search, the
// revision of its full-text tokenizing, and the registration of the
// "fts3tasterms" term-statistics module. They are ours, built on the one
// home of Unicode facts (platform/Unicode.h), and called directly.
//
// They are C++ functions on purpose: Debian's libsqlite3 exports internal
// symbols of the same names (sqlite3FtsUnicodeFold among them), which a C
// definition here would silently interpose.

#include "platform/Types.h"

struct sqlite3;

// Above 0 when the code point is a word character of full-text search
// (winx::IsAlphanumeric), else 0.
int sqlite3QbUnicodeIsAlphanum(int codePoint);

// Above 0 when the code point belongs to a script written without spaces
// between words (winx::IsCJK), else 0.
int sqlite3QbUnicodeIsCJK(int codePoint);

// The case folding of SQLite's unicode61 tokenizer; with removeDiacritics
// other than 0 accents are taken off and combining accents fold to 0.
int sqlite3FtsUnicodeFold(int codePoint, int removeDiacritics);

// The revision of the program's full-text tokenizing. Raising it makes the
// search index of every account be rebuilt at the next start, so it changes
// only when tokens of a stored text would come out differently.
UINT QBFts3_GetTokenizerRevsion();

// Registers the "fts3tasterms" module on the connection (see
// TasTermsModule.h); the SQLite result code.
int sqlite3Fts3InitTasTermsModule(sqlite3* db);
