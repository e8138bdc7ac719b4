#pragma once
// The details a note's QBML gives it: a title candidate (the first words of
// its text, at most 80 units), whether it holds checked and unchecked
// to-dos, and whether it holds encrypted text.
//
// CNoteDetailsQBMLScanner collects them in one pass of the XML parser;
// CNoteDetailsUpdater runs it over a note loaded in a transaction and writes
// the results into the note: its name, TITLE_QUALITY and the FLAGS bits
// 0x100 (unchecked to-do), 0x200 (checked to-do), 0x800 (encrypted text)
// and 0x10000000 (the title no longer follows the content). The commit runs
// the updater for every note whose content or title changed.

#include "qbclient/core/xml/XMLParserCallback.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <vector>

class CItem;
class CQBBase;

// FLAGS bits of a note written from its details.
inline constexpr UINT NOTE_FLAG_UNCHECKED_TODO = 0x100;
inline constexpr UINT NOTE_FLAG_CHECKED_TODO = 0x200;
inline constexpr UINT NOTE_FLAG_ENCRYPTED = 0x800;
inline constexpr UINT NOTE_FLAG_OWN_TITLE = 0x10000000;

// The longest title taken from a note's content, in UTF-16 units.
inline constexpr int kDerivedTitleMaxLength = 80;

class CNoteDetailsQBMLScanner final : public CXMLParserCallback {
public:
    // With `stopAtTitle` the parse ends as soon as the title is complete.
    explicit CNoteDetailsQBMLScanner(bool stopAtTitle);

    bool OnStartElement(CXMLParser& parser) override;
    bool OnEndElement(CXMLParser& parser) override;
    bool OnAttributeName(CXMLParser& parser) override;
    bool OnAttributeValue(CXMLParser& parser) override;
    bool OnText(CXMLParser& parser) override;

    // The events by value, as the parser delivers them.
    bool ElementStart(std::u16string_view name);
    bool ElementEnd();
    bool AttributeName(std::u16string_view name);
    bool AttributeValue(std::u16string_view value);
    bool Text(std::u16string_view text);

    const std::u16string& GetTitle() const { return m_title; }
    bool HasEncrypted() const { return m_encrypted; }
    bool HasChecked() const { return m_checked; }
    bool HasUnchecked() const { return m_unchecked; }

private:
    // Appends the pending word (from `start` to `end` of `text`).
    void AppendWord(std::u16string_view text, size_t start, size_t end);

    std::u16string m_title;
    bool m_stopAtTitle;
    bool m_collecting = true;
    bool m_encrypted = false;
    bool m_checked = false;
    bool m_unchecked = false;
    bool m_currentTodoChecked = false;
    std::vector<std::u16string> m_elements;  // innermost last
    std::u16string m_attributeName;
    int m_todoDepth = 0;
    int m_hiddenDepth = 0;
};

class CNoteDetailsUpdater {
public:
    explicit CNoteDetailsUpdater(CQBBase& base) : m_base(base) {}

    // Title, TITLE_QUALITY and the detail bits of FLAGS; false when the note
    // has no QBML content (the default-title rule ran instead).
    bool UpdateNoteDetails(CItem& note);
    // Title and TITLE_QUALITY only, with a scan that stops at the title.
    bool UpdateNoteTitle(CItem& note);
    void ApplyTitle(CItem& note, const CNoteDetailsQBMLScanner& scanner);
    void ApplyDefaultTitle(CItem& note);

    // The scanner's title as the note's derived title: trailing white space
    // gone, cut at 80 units (never inside a surrogate pair); the untitled
    // text when nothing is left.
    static CString DerivedTitle(const std::u16string& scanned);

private:
    bool Scan(CItem& note, CNoteDetailsQBMLScanner& scanner);

    CQBBase& m_base;
};
