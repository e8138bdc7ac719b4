#include "qbclient/core/resources/Images.h"

#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/core/resources/ResourceData.h"

#include <cstring>
#include <mutex>

namespace {

constexpr LONG kJpegQuality = 80;

// Starts GDI+ once for the process, on the first image load; it is not
// shut down.
bool EnsureGdiplus()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    });
    return started;
}

// A COLORREF (0x00BBGGRR) in the pixel order of a 32-bit bitmap
// (0x00RRGGBB).
DWORD ToPixelOrder(COLORREF colour)
{
    return (DWORD{GetRValue(colour)} << 16) | (DWORD{GetGValue(colour)} << 8) | DWORD{GetBValue(colour)};
}

// Tints the pixels of one rectangle of a 32-bit bitmap.
void TintRectangle(BYTE* bits, int pitch, int left, int top, int width, int height, COLORREF sourceColour,
                   COLORREF newColour)
{
    const DWORD colour = ToPixelOrder(newColour);
    const bool everyPixel = sourceColour == CLR_INVALID;
    const DWORD source = ToPixelOrder(sourceColour);
    for (int y = top; y < top + height; ++y) {
        BYTE* row = bits + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = left; x < left + width; ++x) {
            DWORD pixel;
            std::memcpy(&pixel, row + x * 4, sizeof pixel);
            if (everyPixel || (pixel & 0x00FFFFFF) == source) {
                pixel = (pixel & 0xFF000000) | colour;
                std::memcpy(row + x * 4, &pixel, sizeof pixel);
            }
        }
    }
}

// Step 1 of tinting: a fresh 32-bit copy of the image.
bool CopyImage(const CImage& image, CImage& copy)
{
    if (image.IsNull() || !copy.Create(image.GetWidth(), image.GetHeight(), 32, CImage::createAlphaChannel))
        return false;
    std::memcpy(copy.GetBits(), image.GetBits(),
                static_cast<std::size_t>(image.GetPitch()) * static_cast<std::size_t>(image.GetHeight()));
    return true;
}

// Step 4: the image takes the tinted copy and blends with its alpha.
void TakeTinted(CImage& image, CImage& tinted)
{
    const LONG transparent = image.GetTransparentColor();
    image = std::move(tinted);
    image.SetTransparentColor(transparent);
    image.SetHasAlphaChannel(true);
}

}  // namespace

bool LoadImageResource(CImage& image, const char16_t* name, bool mayReadFiles, bool relativeToProgram)
{
    image.Destroy();
    CBufferStream stream;
    return LoadResourceData(stream, name, mayReadFiles, relativeToProgram) && LoadImageFromStream(image, &stream);
}

bool LoadImageFromStream(CImage& image, IStream* stream)
{
    image.Destroy();
    if (!stream || !EnsureGdiplus())
        return false;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromStream(stream);
    if (!bitmap)
        return false;

    Gdiplus::BitmapData data{};
    if (bitmap->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    const bool alpha = Gdiplus::IsAlphaPixelFormat(bitmap->GetPixelFormat());
    bool ok = image.Create(static_cast<int>(data.Width), static_cast<int>(data.Height), 32,
                           alpha ? CImage::createAlphaChannel : 0);
    if (ok) {
        auto* to = static_cast<BYTE*>(image.GetBits());
        const auto* from = static_cast<const BYTE*>(data.Scan0);
        const auto rowBytes = static_cast<std::size_t>(image.GetPitch());
        for (UINT row = 0; row < data.Height; ++row)
            std::memcpy(to + row * rowBytes, from + static_cast<std::ptrdiff_t>(row) * data.Stride, rowBytes);
    }
    bitmap->UnlockBits(&data);
    return ok;
}

std::unique_ptr<Gdiplus::Bitmap> LoadBitmapResource(const char16_t* name, bool mayReadFiles)
{
    CComPtr<CBufferStream> stream = winx::MakeComObject<CBufferStream>();
    if (!LoadResourceData(*stream, name, mayReadFiles, true) || !EnsureGdiplus())
        return nullptr;
    return Gdiplus::Bitmap::FromStream(stream);
}

bool GetEncoderClsid(const char16_t* mimeType, CLSID& clsid)
{
    if (!mimeType)
        return false;
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0)
        return false;
    std::vector<Gdiplus::ImageCodecInfo> encoders(count);
    if (Gdiplus::GetImageEncoders(count, size, encoders.data()) != Gdiplus::Ok)
        return false;
    const std::u16string_view wanted(mimeType);
    for (const Gdiplus::ImageCodecInfo& encoder : encoders) {
        if (encoder.MimeType && wanted == encoder.MimeType) {
            clsid = encoder.Clsid;
            return true;
        }
    }
    return false;
}

bool ConvertImageStreamToJpeg(IStream* input, IStream* output)
{
    CLSID jpeg{};
    if (!input || !output || !EnsureGdiplus() || !GetEncoderClsid(u"image/jpeg", jpeg))
        return false;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromStream(input);
    if (!bitmap)
        return false;
    LONG quality = kJpegQuality;
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Value = &quality;
    return bitmap->Save(output, &jpeg, &parameters) == Gdiplus::Ok;
}

bool TintImage(COLORREF sourceColour, CImage& image, COLORREF newColour)
{
    CImage tinted;
    if (!CopyImage(image, tinted))
        return false;
    TintRectangle(static_cast<BYTE*>(tinted.GetBits()), tinted.GetPitch(), 0, 0, tinted.GetWidth(),
                  tinted.GetHeight(), sourceColour, newColour);
    TakeTinted(image, tinted);
    return true;
}

bool TintImageFrames(COLORREF sourceColour, CImage& image, int frameCount, const CImageTintList& tints)
{
    if (tints.empty() || frameCount < 1)
        return false;
    CImage tinted;
    if (!CopyImage(image, tinted))
        return false;
    const int width = tinted.GetWidth();
    const int height = tinted.GetHeight();
    const bool sideBySide = width > height;
    const int frameWidth = sideBySide ? width / frameCount : width;
    const int frameHeight = sideBySide ? height : height / frameCount;
    auto* bits = static_cast<BYTE*>(tinted.GetBits());
    for (const auto& [frame, colour] : tints) {
        if (frame < 0 || frame >= frameCount)
            continue;
        if (sideBySide)
            TintRectangle(bits, tinted.GetPitch(), frame * frameWidth, 0, frameWidth, frameHeight, sourceColour, colour);
        else
            TintRectangle(bits, tinted.GetPitch(), 0, frame * frameHeight, frameWidth, frameHeight, sourceColour, colour);
    }
    TakeTinted(image, tinted);
    return true;
}
