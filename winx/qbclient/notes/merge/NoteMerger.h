#pragma once
// CNoteMerger: builds one new note out of several. The new note takes the
// earliest creation date, the first title, the union of the tags, the first
// non-empty author and source fields, the largest reminder order, copies of
// all resources, and a QBML content made of the notes' contents in the
// given order, each optionally preceded by a header (title, source link,
// author, map link).

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CItem;
class CQBBase;
class CTran;

// Header options: bits 0 to 7 of the option NoteMergeOptions.
inline constexpr UINT kMergeSlimHeader = 0x01;
inline constexpr UINT kMergeFullHeader = 0x02;
inline constexpr UINT kMergeHeaderTitle = 0x10;
inline constexpr UINT kMergeHeaderSourceUrl = 0x20;
inline constexpr UINT kMergeHeaderAuthor = 0x40;
inline constexpr UINT kMergeHeaderMap = 0x80;

// The header options for a merge from the option's value; Shift held turns
// no header into the slim one and the slim one into none.
UINT GetMergeHeaderOptions(UINT optionValue, bool shiftHeld);
// The same for the option NoteMergeOptions of the program's options.
UINT GetMergeHeaderOptions(bool shiftHeld);

// Gives tags, by name, to a note inside a transaction. The tag controller
// registers its own at start-up; the default finds each tag of the account
// by name and creates the ones that are missing.
class INoteTagAssigner {
public:
    virtual ~INoteTagAssigner() = default;
    virtual bool AssignTagNames(CQBBase& base, CTran& tran, CItem& note, const std::vector<CString>& names) = 0;
};
void SetNoteTagAssigner(INoteTagAssigner* assigner);
INoteTagAssigner& GetNoteTagAssigner();

class CXMLElement;

class CNoteMerger {
public:
    CNoteMerger(CQBBase& base, UINT headerOptions) : m_base(base), m_options(headerOptions) {}

    // In a transaction of its own: the new note's uid, 0 on failure.
    UINT MergeNotes(const std::vector<UINT>& notes, bool moveSourcesToTrash);
    // In the caller's transaction (the caller holds the store's lock): the
    // new note, or null after undoing it.
    CItem* MergeNotesInTran(CTran& tran, const std::vector<UINT>& notes, bool moveSourcesToTrash);

    bool MergeTags(CTran& tran, CItem& note, const std::vector<UINT>& notes);
    bool MergeAttributes(CItem& note, const std::vector<UINT>& notes);
    bool ComposeClassicContent(CTran& tran, CItem& note, const std::vector<UINT>& notes);
    bool ComposeRichContent(CTran& tran, CItem& note, const std::vector<UINT>& notes);
    bool AppendNoteContent(CXMLElement& target, UINT note);
    bool AddSlimHeader(CXMLElement& header, UINT note, bool notFirst);
    bool AddTableHeader(CXMLElement& header, UINT note);
    bool AddPlainHeader(CXMLElement& header, UINT note);

private:
    bool ComposeContent(CTran& tran, CItem& note, const std::vector<UINT>& notes, bool withBody);
    void AddHeaderItems(CXMLElement& parent, UINT note);
    bool CopyResourcesToNote(CTran& tran, UINT source, CItem& target);
    void MoveToTrash(CTran& tran, const std::vector<UINT>& notes);

    CQBBase& m_base;
    UINT m_options;
};

// The child element with the text; null (nothing added) when the text
// cannot be added.
CXMLElement* AddElementWithText(CXMLElement& parent, const char16_t* name, const CString& text);
// Canonicalises the URL; true when it is linkable as it is or once
// "http://" is put before a URL without a scheme.
bool NormalizeLinkUrl(CString& url);
// http, https, ftp, file or mailto (exactly so written).
bool IsLinkableUrl(const CString& url);
