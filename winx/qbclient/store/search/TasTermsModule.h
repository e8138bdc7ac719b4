#pragma once
// The "fts3tasterms" virtual-table module: per-document term statistics of
// an FTS3 table tokenized with "tas".
//
//   CREATE VIRTUAL TABLE tastermscxt USING fts3tasterms(tasfts)
//
// gives one row per (term, document) of tasfts: `term` (text), `notedocid`
// (the document's docid) and `tf` (how often the term occurs in that
// document, all columns together), ordered by term and docid. The type-ahead
// search asks it for the terms of a prefix within a set of documents:
//
//   ... WHERE term BETWEEN ? AND ?||CAST(X'FF' AS CHAR) AND UIDIN(notedocid, ?)
//
// The rows are computed from the documents themselves (the FTS3 content
// table), tokenized with the same tokenizer as the index, so they always
// agree with the index's own vocabulary. A range on `term` limits the terms
// kept, and UIDIN(notedocid, set) or notedocid = n limits the documents
// read: UIDIN is overloaded for the `notedocid` column so that the set
// reaches the table instead of being tested on every row of a full scan.
//
// The module is registered with sqlite3Fts3InitTasTermsModule (SQLiteExtras.h).

#include "qbclient/store/sql/SQLiteExtras.h"
