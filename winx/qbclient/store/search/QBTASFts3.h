#pragma once
// CQBTASFts3: the type-ahead ("tas") full-text index of a note database,
// whose only use is completing what the user types in the search boxes.
//
// It holds one term document per active note (CQBTASTermExtractor) in the
// FTS3 table tasfts, tokenized by "tas" (TasTokenizer.h), with the note's
// uid beside it in tasfts_aux (same rowid). Two vocabulary tables answer
// the suggestions: tasfts_terms (FTS4 "fts4aux": term, documents,
// occurrences) for the whole index, and tastermscxt ("fts3tasterms",
// TasTermsModule.h) per (term, document) for a set of notes. A suggestion
// is a prefix query over the vocabulary, never a read of the documents.
//
// The note database owns one index, opens it after the store and closes it
// before; its commit indexes changed notes and drops the notes that left
// ACTIVE_NOTES. Writers hold the store's write lock, readers its read hold.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <string_view>
#include <vector>

class CItem;
class CQBBase;
class CSQLiteConnectionRef;

// Bits of CQBTASFts3::GetFlags.
inline constexpr UINT TASFTS_OPEN = 0x1;
// Open had to create tasfts or tasfts_aux: the index is empty and the
// type-ahead reindex has to fill it.
inline constexpr UINT TASFTS_CREATED = 0x2;

class CQBTASFts3 {
public:
    explicit CQBTASFts3(CQBBase* base) : m_base(base) {}
    CQBTASFts3(const CQBTASFts3&) = delete;
    CQBTASFts3& operator=(const CQBTASFts3&) = delete;

    // Checks the index tables and (re)creates what is missing or does not
    // match; true when the index is usable.
    bool Open();
    // Forgets the open state. Always true.
    bool Close();
    bool CreateTables(CSQLiteConnectionRef& connection, bool force);
    // A table, index or view of that name exists; false on any failure.
    bool TableExists(CSQLiteConnectionRef& connection, const char* name);

    // Adds one document for the note; false when the index is not open,
    // the text is empty or the insert fails (never throws).
    bool AddNoteText(UINT uid, const std::string& utf8Text);
    // Deletes the note's documents.
    bool RemoveNote(UINT uid);
    // RemoveNote for each, all or nothing: false (and nothing removed) when
    // one fails.
    bool RemoveNotes(const std::vector<UINT>& uids);
    // Indexes a loaded note when it is active (in ACTIVE_NOTES, not in
    // DELETED_NOTES); with `removeFirst` its old document goes first. The
    // commit passes `fromCommit` (the text from CONTENT_PLAIN), the reindex
    // thread not (the text from the QBML content).
    bool IndexNote(CItem& note, bool removeFirst, bool fromCommit);

    // The indexed terms that begin with `text` (Hangul decomposed, as the
    // search box hands it), best first, at most `limit`, among the notes
    // `noteUids` or, when that is empty, all notes. The typed text itself
    // never comes back. False for an empty text or when nothing was found.
    // A failed bind throws CDBException.
    bool FindSuggestions(const CString& text, const std::vector<UINT>& noteUids, std::vector<CString>& out,
                         size_t limit);
    bool GetSuggestionsFor(const CString& text, std::vector<CString>& out, size_t limit);
    bool GetContextSuggestionsFor(const CString& text, const std::vector<UINT>& noteUids, std::vector<CString>& out,
                                  size_t limit);

    CQBBase* GetBase() const { return m_base; }
    UINT GetFlags() const { return m_flags; }
    bool IsOpen() const { return (m_flags & TASFTS_OPEN) != 0; }

private:
    CQBBase* m_base;
    UINT m_flags = 0;
};

// Appends `text` with every precomposed Hangul syllable split into
// conjoining jamo (and, with the mapping, the compatibility jamo mapped).
void DecomposeHangul(std::u16string_view text, CString& out, bool mapCompatibilityJamo);
// Appends `text` with conjoining jamo sequences recomposed.
void ComposeHangulJamo(std::u16string_view text, CString& out);

// The document form the full-text indexes store: leading blanks dropped,
// every word that white space (bytes up to 0x20, or a no-break space)
// followed gets exactly one space after it. False for an empty text.
bool NormalizeFtsDocument(std::string_view utf8Text, std::string& out);
