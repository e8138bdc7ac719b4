#pragma once
// The pictures of resources that are not shown as themselves:
// - CAttachmentBlockPainter: the attachment block, a framed white box with
//   the file type's icon, the file name, the date and the size, and an
//   optional label on the right;
// - CPDFPageRenderer: one page of a PDF drawn on white, optionally inside a
//   thin frame, as wide as the page at the screen's resolution but no wider
//   than asked, the page's proportions kept.
// Both also give their picture as PNG bytes.
//
// Ownership: each is owned by its user (an editor's resource provider, a
// clipboard copy) and keeps its fonts, brush and pens for its own life.
// Threads: any; each serialises its drawing on its own lock.

#include "qbclient/markup/qbex/QBImport.h"  // CResourceData

#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"
#include "platform/GdiText.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <mutex>

class CBuffer;
class CPDFDocument;
class CQBBase;

// The image as PNG bytes (they replace the buffer's content only on success).
bool SaveImageAsPng(const CImage& image, CBuffer& png);

class CAttachmentBlockPainter {
public:
    CAttachmentBlockPainter() = default;
    ~CAttachmentBlockPainter();
    CAttachmentBlockPainter(const CAttachmentBlockPainter&) = delete;
    CAttachmentBlockPainter& operator=(const CAttachmentBlockPainter&) = delete;

    // Draws the block of the record into `image` (made anew); `label` may be
    // empty. False when the picture cannot be made.
    bool Draw(const CResourceData& record, CImage& image, const CString& label);
    // The same as PNG bytes; `mimeType` becomes "image/png".
    bool MakePng(const CResourceData& record, CBuffer& png, CString& mimeType, const CString& label);

private:
    void MakeFonts();

    std::mutex m_lock;
    HFONT m_labelFont = nullptr;
    HFONT m_textFont = nullptr;
};

class CPDFPageRenderer {
public:
    CPDFPageRenderer() = default;
    ~CPDFPageRenderer();
    CPDFPageRenderer(const CPDFPageRenderer&) = delete;
    CPDFPageRenderer& operator=(const CPDFPageRenderer&) = delete;

    // Draws page `index` of an open document into `image` (made anew), at
    // most `maxWidth` pixels wide; the height follows the page's proportions
    // (`maxHeight` is not a limit). False for an empty page or a page the
    // engine cannot draw.
    bool RenderDocumentPage(const CPDFDocument& document, int maxWidth, int maxHeight, CImage& image,
                            int index, bool frame);
    // The same for the PDF bytes of a resource record, a stored resource or
    // a buffer.
    bool RenderResourcePage(const CResourceData& record, int maxWidth, int maxHeight, CImage& image, int index,
                            bool frame);
    bool RenderResourceUidPage(CQBBase& database, UINT uid, int maxWidth, int maxHeight, CImage& image, int index,
                               bool frame);
    bool RenderBufferPage(const BYTE* bytes, size_t length, int maxWidth, int maxHeight, CImage& image, int index,
                          bool frame);
    // Page `index` as PNG bytes; `mimeType` becomes "image/png". A failure
    // leaves the buffer as it was.
    bool RenderPageToPng(const CPDFDocument& document, int index, int maxWidth, int maxHeight, CBuffer& png,
                         CString& mimeType, bool frame);
    // White over the rectangle; with the frame, a grey border whose right
    // and bottom edges are lighter.
    void DrawPageBackground(HDC dc, const RECT& rect, bool frame);

private:
    std::recursive_mutex m_lock;
    HBRUSH m_whiteBrush = nullptr;
    HPEN m_framePen = nullptr;
    HPEN m_shadePen = nullptr;
};
