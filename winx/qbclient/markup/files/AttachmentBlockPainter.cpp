#include "qbclient/markup/files/AttachmentBlockPainter.h"

#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DatePicture.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/dates/LocaleDateText.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/markup/pdf/PDFDocument.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/ui/common/DrawingUtilities.h"
#include "qbclient/ui/common/ImageConversion.h"

#include "platform/File.h"
#include "platform/GdiBitmap.h"
#include "platform/Shell.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr INT kBlockWidth = 300;
constexpr INT kBlockHeight = 60;
constexpr INT kLabelWidth = 80;
constexpr INT kMargin = 10;
constexpr INT kGap = 8;
constexpr INT kLineGap = 4;
constexpr int kIconSize = 32;
constexpr size_t kMaxIconBytes = 1024 * 1024;

INT Scaled(INT base)
{
    return ScaleByPercent(base, DisplayScalePercent.load());
}

// Selects an object into a context for one scope.
class CSelection {
public:
    CSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(::SelectObject(dc, object)) {}
    ~CSelection() { ::SelectObject(m_dc, m_previous); }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// The image's context for one scope.
class CImageDc {
public:
    explicit CImageDc(const CImage& image) : m_image(image), m_dc(image.GetDC()) {}
    ~CImageDc()
    {
        if (m_dc)
            m_image.ReleaseDC();
    }
    CImageDc(const CImageDc&) = delete;
    CImageDc& operator=(const CImageDc&) = delete;
    operator HDC() const { return m_dc; }

private:
    const CImage& m_image;
    HDC m_dc;
};

CString NameOf(const CResourceData& record)
{
    CString name;
    if (GetFileNamePart(name, record.fileName.GetString()))
        return name;
    if (GetFileNamePart(name, record.sourceUrl.GetString()))
        return name;
    if (CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance(); helper && !record.mime.IsEmpty()) {
        helper->GetDefaultFileName(name, record.mime.GetString());
        if (!name.IsEmpty())
            return name;
    }
    return u"Attachment.bin";
}

// The file type icon of a name, as an image with alpha; false when the
// desktop has none.
bool LoadTypeIcon(const CString& name, const CString& recordType, CImage& icon)
{
    CString type = recordType;
    if (CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance()) {
        CString fromName;
        if (helper->LookupMimeType(name.GetString(), fromName))
            type = fromName;
    }
    const CString path = winx::FindFileTypeIcon(type, kIconSize);
    std::string bytes;
    if (path.IsEmpty() || !winx::ReadWholeFile(path, bytes, kMaxIconBytes))
        return false;
    const std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromMemory(bytes.data(), bytes.size());
    if (!bitmap || !icon.Create(static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight()), 32,
                                CImage::createAlphaChannel))
        return false;
    Gdiplus::BitmapData data{};
    if (bitmap->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    for (int row = 0; row < icon.GetHeight(); ++row)
        std::memcpy(static_cast<BYTE*>(icon.GetBits()) + static_cast<size_t>(row) * icon.GetPitch(),
                    static_cast<const BYTE*>(data.Scan0) + static_cast<size_t>(row) * data.Stride,
                    static_cast<size_t>(icon.GetPitch()));
    bitmap->UnlockBits(&data);
    icon.SetHasAlphaChannel(true);
    return true;
}

}  // namespace

bool SaveImageAsPng(const CImage& image, CBuffer& png)
{
    if (image.IsNull())
        return false;
    Gdiplus::Bitmap bitmap(image.GetWidth(), image.GetHeight(),
                           image.HasAlphaChannel() ? Gdiplus::PixelFormat32bppARGB : Gdiplus::PixelFormat32bppRGB);
    Gdiplus::BitmapData data{};
    if (bitmap.GetLastStatus() != Gdiplus::Ok ||
        bitmap.LockBits(nullptr, Gdiplus::ImageLockModeWrite, bitmap.GetPixelFormat(), &data) != Gdiplus::Ok)
        return false;
    for (int row = 0; row < image.GetHeight(); ++row) {
        auto* target = static_cast<BYTE*>(data.Scan0) + static_cast<size_t>(row) * data.Stride;
        std::memcpy(target, static_cast<const BYTE*>(image.GetBits()) + static_cast<size_t>(row) * image.GetPitch(),
                    static_cast<size_t>(image.GetPitch()));
        if (!image.HasAlphaChannel()) {
            for (int x = 0; x < image.GetWidth(); ++x)
                target[x * 4 + 3] = 0xFF;  // plain drawing leaves alpha 0; the picture is opaque
        }
    }
    bitmap.UnlockBits(&data);
    CWicImageConverter converter;
    return converter.EncodePng(bitmap, png);
}

CAttachmentBlockPainter::~CAttachmentBlockPainter()
{
    if (m_labelFont)
        ::DeleteObject(m_labelFont);
    if (m_textFont)
        ::DeleteObject(m_textFont);
}

void CAttachmentBlockPainter::MakeFonts()
{
    if (m_labelFont)
        return;
    LOGFONTW font{};
    GetSystemStatusFont(font);
    m_labelFont = ::CreateFontIndirectW(&font);
    font.lfHeight += font.lfHeight < 0 ? 1 : -1;
    m_textFont = ::CreateFontIndirectW(&font);
}

bool CAttachmentBlockPainter::Draw(const CResourceData& record, CImage& image, const CString& label)
{
    std::lock_guard lock(m_lock);
    MakeFonts();
    const CString name = NameOf(record);
    const double date = record.dateUpdated != 0 ? record.dateUpdated : record.dateCreated;
    CImage icon;
    const bool hasIcon = LoadTypeIcon(name, record.mime, icon);

    CString size;
    FormatByteSize(size, record.size ? record.size : record.data.GetSize(), 0);
    CString line2 = size;
    if (date != 0) {
        CString when;
        if (FormatDateTime(UtcDateToLocal(date), when, DATE_SHORTDATE, TIME_NOSECONDS)) {
            line2.Format(u"%s, %s", when.GetString(), size.GetString());
        }
    }

    const int width = Scaled(kBlockWidth) + (label.IsEmpty() ? 0 : Scaled(kLabelWidth));
    const int height = Scaled(kBlockHeight);
    if (!image.Create(width, height, 32))
        return false;
    CImageDc dc(image);
    if (!dc)
        return false;
    const int margin = Scaled(kMargin);
    const int gap = Scaled(kGap);
    const int lineGap = Scaled(kLineGap);

    RECT line1Size{0, 0, width, height};
    RECT line2Size{0, 0, width, height};
    {
        CSelection font(dc, m_textFont);
        ::DrawTextW(dc, name.GetString(), -1, &line1Size, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        ::DrawTextW(dc, line2.GetString(), -1, &line2Size, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    const int line1Height = line1Size.bottom - line1Size.top;
    const int line2Height = line2Size.bottom - line2Size.top;
    const int textHeight = line1Height + lineGap + line2Height;

    HPEN border = ::CreatePen(PS_SOLID, 1, RGB(184, 184, 184));
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    {
        CSelection pen(dc, border);
        CSelection brush(dc, white);
        ::Rectangle(dc, 0, 0, width, height);
    }
    ::DeleteObject(border);
    ::DeleteObject(white);

    int x = margin;
    if (hasIcon && icon.GetWidth() > 0) {
        icon.Draw(dc, x, height / 2 - icon.GetHeight() / 2);
        x += icon.GetWidth() + gap;
    }
    const int textLeft = x + gap;
    const int textRight = width - margin - (label.IsEmpty() ? 0 : Scaled(kLabelWidth));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(60, 77, 129));
    {
        CSelection font(dc, m_textFont);
        RECT line1{textLeft, height / 2 - textHeight / 2, textRight, height / 2 - textHeight / 2 + line1Height};
        ::DrawTextW(dc, name.GetString(), -1, &line1, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        RECT line2Rect{textLeft, line1.bottom + lineGap, textRight, line1.bottom + lineGap + line2Height};
        ::DrawTextW(dc, line2.GetString(), -1, &line2Rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (!label.IsEmpty()) {
        CSelection font(dc, m_labelFont);
        ::SetTextColor(dc, RGB(91, 126, 187));
        RECT labelRect{textRight, 0, width - margin, height};
        ::DrawTextW(dc, label.GetString(), -1, &labelRect,
                    DT_SINGLELINE | DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    return true;
}

bool CAttachmentBlockPainter::MakePng(const CResourceData& record, CBuffer& png, CString& mimeType,
                                      const CString& label)
{
    CImage image;
    if (!Draw(record, image, label) || !SaveImageAsPng(image, png))
        return false;
    mimeType = u"image/png";
    return true;
}

CPDFPageRenderer::~CPDFPageRenderer()
{
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_whiteBrush), static_cast<HGDIOBJ>(m_framePen),
                           static_cast<HGDIOBJ>(m_shadePen)}) {
        if (object)
            ::DeleteObject(object);
    }
}

void CPDFPageRenderer::DrawPageBackground(HDC dc, const RECT& rect, bool frame)
{
    std::lock_guard lock(m_lock);
    if (!m_whiteBrush) {
        m_whiteBrush = ::CreateSolidBrush(RGB(255, 255, 255));
        m_framePen = ::CreatePen(PS_SOLID, 0, RGB(0x85, 0x85, 0x85));
        m_shadePen = ::CreatePen(PS_SOLID, 0, RGB(0xDE, 0xDE, 0xDE));
    }
    ::FillRect(dc, &rect, m_whiteBrush);
    if (!frame)
        return;
    CSelection pen(dc, m_framePen);
    CSelection brush(dc, m_whiteBrush);
    ::Rectangle(dc, rect.left, rect.top, rect.right - 1, rect.bottom - 1);
    ::SelectObject(dc, m_shadePen);
    ::MoveToEx(dc, rect.right - 1, rect.top + 1, nullptr);
    ::LineTo(dc, rect.right - 1, rect.bottom - 1);
    ::LineTo(dc, rect.left, rect.bottom - 1);
}

bool CPDFPageRenderer::RenderDocumentPage(const CPDFDocument& document, int maxWidth, int, CImage& image,
                                          int index, bool frame)
{
    std::lock_guard lock(m_lock);
    int pageWidth = 0;
    int pageHeight = 0;
    if (!document.GetPageSize(index, pageWidth, pageHeight))
        return false;
    pageWidth /= 100;
    pageHeight /= 100;
    if (pageWidth == 0 || pageHeight == 0)
        return false;
    HDC screen = ::CreateCompatibleDC(nullptr);
    const int resolution = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ::DeleteDC(screen);
    int width = static_cast<int>(std::lround(pageWidth / 72.0 * resolution));
    if (width >= maxWidth - 2)
        width = maxWidth;
    const int height = static_cast<int>(std::lround(static_cast<double>(pageHeight) * width / pageWidth));
    if (width <= 0 || height <= 0 || !image.Create(width, height, 32))
        return false;
    RECT rect{0, 0, width, height};
    {
        CImageDc dc(image);
        if (!dc)
            return false;
        DrawPageBackground(dc, rect, frame);
    }
    if (frame)
        rect = {2, 2, width - 2, height - 2};
    const int innerWidth = rect.right - rect.left;
    const int innerHeight = rect.bottom - rect.top;
    std::vector<std::uint32_t> pixels;
    if (innerWidth <= 0 || innerHeight <= 0 || !document.RenderPage(index, innerWidth, innerHeight, pixels))
        return false;
    for (int row = 0; row < innerHeight; ++row) {
        std::memcpy(static_cast<BYTE*>(image.GetBits()) + static_cast<size_t>(rect.top + row) * image.GetPitch() +
                        static_cast<size_t>(rect.left) * 4,
                    &pixels[static_cast<size_t>(row) * innerWidth], static_cast<size_t>(innerWidth) * 4);
    }
    return true;
}

bool CPDFPageRenderer::RenderBufferPage(const BYTE* bytes, size_t length, int maxWidth, int maxHeight, CImage& image,
                                        int index, bool frame)
{
    const std::shared_ptr<CPDFDocument> document = CPDFDocument::Open(bytes, length);
    return document && RenderDocumentPage(*document, maxWidth, maxHeight, image, index, frame);
}

bool CPDFPageRenderer::RenderResourcePage(const CResourceData& record, int maxWidth, int maxHeight, CImage& image,
                                          int index, bool frame)
{
    return RenderBufferPage(record.data.GetData(), record.data.GetSize(), maxWidth, maxHeight, image, index, frame);
}

bool CPDFPageRenderer::RenderResourceUidPage(CQBBase& database, UINT uid, int maxWidth, int maxHeight, CImage& image,
                                             int index, bool frame)
{
    CBuffer bytes;
    return database.GetResourceData(uid, bytes) &&
           RenderBufferPage(bytes.GetData(), bytes.GetSize(), maxWidth, maxHeight, image, index, frame);
}

bool CPDFPageRenderer::RenderPageToPng(const CPDFDocument& document, int index, int maxWidth, int maxHeight,
                                       CBuffer& png, CString& mimeType, bool frame)
{
    CImage image;
    CBuffer bytes;
    if (!RenderDocumentPage(document, maxWidth, maxHeight, image, index, frame) || !SaveImageAsPng(image, bytes))
        return false;
    png = std::move(bytes);
    mimeType = u"image/png";
    return true;
}
