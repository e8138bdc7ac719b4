#pragma once
// CPDFDocument: an open PDF document, the program's one door to the PDF
// engine (poppler): opened from bytes in memory, it gives its pages' sizes,
// each page's text and each page drawn into 32-bit pixels.
//
// The engine never reads outside the bytes it was given; a damaged or cut
// document either fails to open or yields fewer pages, never a crash of
// ours. A document that needs a password counts as not opened.
//
// Ownership: shared (std::shared_ptr) by whoever renders or reads it; it
// keeps its own copy of the bytes while it is open.
// Threads: one document is used by one thread at a time; different
// documents may be used on different threads.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace poppler {
class document;
}

class CPDFDocument {
public:
    ~CPDFDocument();
    CPDFDocument(const CPDFDocument&) = delete;
    CPDFDocument& operator=(const CPDFDocument&) = delete;

    // Null when the bytes are not a PDF the engine can open without a
    // password.
    static std::shared_ptr<CPDFDocument> Open(const BYTE* bytes, size_t length);

    int GetPageCount() const;
    // The page's width and height in hundredths of a point; false for a page
    // index outside the document.
    bool GetPageSize(int index, int& width, int& height) const;
    // The text of one page (UTF-16); false when the page cannot be read.
    bool GetPageText(int index, CString& text) const;
    // Draws the page scaled to fit `width` x `height` pixels, as 32-bit
    // ARGB pixels (one DWORD a pixel, rows top first, `width` pixels a row,
    // alpha 0xFF) with annotations; false when it cannot.
    bool RenderPage(int index, int width, int height, std::vector<std::uint32_t>& pixels) const;

private:
    CPDFDocument(std::vector<char> bytes, std::unique_ptr<poppler::document> document);

    std::vector<char> m_bytes;  // the engine reads them while the document is open
    std::unique_ptr<poppler::document> m_document;
};
