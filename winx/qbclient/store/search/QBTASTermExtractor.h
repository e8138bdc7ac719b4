#pragma once
// CQBTASTermExtractor: builds the type-ahead term document of one note.
//
// The document lists the note's words, word pairs, named-entity phrases and
// CJK phrases, each repeated as often as its weight, and ten blocks of the
// title's first words (and, on the content path, of the tag list), all
// separated by U+00B6 (QBTASWordAggregator.h). The type-ahead index stores
// it as the note's row; the index's tokenizer cuts it at the separators.
//
// Two paths: the commit indexes a note from its plain text (CONTENT_PLAIN,
// the note's own text before RESOURCE_INDEX; text recognised in resources
// never reaches the index), the reindex thread from its QBML content, name
// and tag list. An extractor lives for one note and one path.

#include "platform/String.h"
#include "platform/Types.h"

class CItem;
class CQBBase;
class INoteTextSource;

class CQBTASTermExtractor {
public:
    // Title blocks and the content path's tag-list blocks are repeated this
    // often.
    static constexpr UINT kTitleWeight = 10;

    // `noteText` serves the content path; without one that path fails.
    explicit CQBTASTermExtractor(CQBBase* base, INoteTextSource* noteText = nullptr)
        : m_base(base), m_noteText(noteText)
    {
    }
    CQBTASTermExtractor(const CQBTASTermExtractor&) = delete;
    CQBTASTermExtractor& operator=(const CQBTASTermExtractor&) = delete;

    // Appends the document of a note from its name and CONTENT_PLAIN. A note
    // without plain text gives its title's terms only; false when
    // RESOURCE_INDEX is shorter than 4 bytes or 0, or the plain text is
    // empty (the title's terms are appended all the same).
    bool AddNoteFromPlainText(CItem& note, CString& document);
    // Appends the document of a note from its content, name and tag list;
    // false when the content cannot be read or nothing was collected.
    bool AddNoteFromContent(CItem& note, CString& document);

    // Runs the scanner and the aggregators over `length` units of `text`;
    // with `withTitle` the title's and the second text's blocks follow.
    // Always true.
    bool ExtractTerms(const char16_t* text, UINT length, CString& document, bool withTitle);
    // The content path's input: the note's text, a separator, then ten
    // blocks of the name and of the tag list, in attribute order.
    bool CollectNoteText(CItem& note, CString& text);

    // Accented Latin letters folded to plain ones, typographic quotes to
    // ASCII ones, lower case.
    static void Normalize(CString& text);
    // The first 12 characters of a title with CJK text, else its first six
    // words joined by single spaces.
    static CString TitlePrefix(const CString& title);
    // `count` times a separator and `text`, then one more separator.
    static void AppendRepeated(CString& buffer, std::u16string_view text, UINT count, char16_t separator);

private:
    CQBBase* m_base;
    INoteTextSource* m_noteText;
    CString m_title;
    CString m_secondText;  // the content path's tag lists
};

// U+00AB, U+00BB and U+201C-201F become '"'; U+2018-201B become '\''.
void NormalizeQuotes(CString& text);
