#pragma once
// CNoteTextBuilder: the plain text of a note for the full-text indexes.
//
// The text is the note's QBML stripped of mark-up (encrypted sections left
// out, a line break after every block element), marker words for encrypted
// text and for checked and unchecked to-dos, then the text of the note's
// resources: recognised text of images and ink, the text of PDFs, the
// search text stored on a resource, and the same of its alternative
// resources. The commit's index pass keeps it on the note as CONTENT_PLAIN,
// in memory only, with RESOURCE_INDEX the offset where the resources' text
// begins; neither is ever stored.
//
// A builder lives for one call and holds nothing but its database.

#include "qbclient/store/search/NoteTextSource.h"

#include "platform/String.h"
#include "platform/Types.h"

class CBuffer;
class CItem;
class CQBBase;
class CTran;

// Switches of the extraction, one process-wide word: bit 0x1 leaves out the
// recognised text of images, 0x2 that of ink, 0x4 alternative resources. The
// text of a PDF is never switched off.
inline constexpr UINT TEXT_EXTRACT_NO_IMAGE_RECO = 0x1;
inline constexpr UINT TEXT_EXTRACT_NO_INK_RECO = 0x2;
inline constexpr UINT TEXT_EXTRACT_NO_ALT_RESOURCES = 0x4;

// (word & ~clear) | set. The application sets the bits of the
// "DontSearchImgRecoInfo", "DontSearchInkRecoInfo" and
// "DontSearchPDFRecoInfo" options when it has loaded them
// (Options::SearchExclusionMask).
void SetTextExtractionFlags(UINT set, UINT clear);
UINT GetTextExtractionFlags();

// Where the text of a PDF comes from: the PDF filter registers itself when
// the program starts. It appends the text of the PDF `data` to `output`,
// kept in its cache under `key` (the resource's MD5 as 32 lower-case hex
// digits, empty when unknown); false when there is no text.
class IPdfTextFilter {
public:
    virtual bool AppendPdfText(CQBBase& base, const CBuffer& data, const CString& key, CString& output) = 0;

protected:
    ~IPdfTextFilter() = default;
};

// Registers (or, with null, removes) the process's PDF filter; the filter
// must outlive every extraction that may run while it is registered.
void SetPdfTextFilter(IPdfTextFilter* filter);

class CNoteTextBuilder : public INoteTextSource {
public:
    explicit CNoteTextBuilder(CQBBase& base) : m_base(base) {}
    CNoteTextBuilder(const CNoteTextBuilder&) = delete;
    CNoteTextBuilder& operator=(const CNoteTextBuilder&) = delete;

    // Builds the text of the loaded note and puts it on the note as
    // CONTENT_PLAIN and, when its resources gave text, RESOURCE_INDEX, both
    // kept in memory only. Always true.
    bool BuildNoteText(CTran& tran, CItem& note);
    // Appends the text of the note's QBML (CONTENT, index 1), with the
    // marker words when asked; false when the note has no such content.
    bool ExtractQBMLText(CItem& note, CString& output, bool withMarkers);
    // Appends the texts of one resource and, unless switched off, of its
    // alternative resources; false when the resource cannot be loaded.
    bool AppendResourceText(CTran& tran, UINT resource, CString& output);
    // The recognition text of an image or ink resource; false when switched
    // off or when the resource has no RECODATA, else the parse's result.
    bool AppendImageRecoText(CTran& tran, CItem& resource, CString& output);
    bool AppendInkRecoText(CTran& tran, CItem& resource, CString& output);

    // INoteTextSource: the QBML text, for the type-ahead index.
    bool GetNoteText(CItem& note, CString& text, bool withMarkers) override;

private:
    bool AppendPdfText(CItem& resource, CString& output);
    bool ReadRecoData(CItem& resource, CString& xml);
    CQBBase& m_base;
    // Depth of alternative resources followed; a stored cycle stops here.
    UINT m_depth = 0;
};
