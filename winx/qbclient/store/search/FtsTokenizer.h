#pragma once
// The "qbfts" full-text tokenizer of the fts index: it cuts a text into the
// same tokens the search parser emits, so that every word a user types finds
// the notes that hold it.
//
// - Word characters are those of sqlite3QbUnicodeIsAlphanum; a run of them
//   is one token. Combining accents inside a word stay in it (and fold away).
// - Each character of a script written without spaces (sqlite3QbUnicodeIsCJK)
//   is a token of its own, so "中文" finds "中文字".
// - Tokens are case-folded as unicode61 folds them, with diacritics removed,
//   so "café" finds "CAFÉ" and "cote" finds "Côte".
//
// Documents and queries pass through it alike. Changing what it emits means
// raising QBFts3_GetTokenizerRevsion (SQLiteExtras.h), which rebuilds the
// index of every account.
//
// It is a module of SQLite's FTS3 tokenizer interface (the records are
// declared in TasTokenizer.h); the module record lives for the whole program.

#include "qbclient/store/search/TasTokenizer.h"

inline constexpr const char* kFtsTokenizerName = "qbfts";

const sqlite3_tokenizer_module* GetFtsTokenizerModule();
