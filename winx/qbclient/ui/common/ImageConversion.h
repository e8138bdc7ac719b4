#pragma once
// Conversions between picture forms: pictures cut to the shape of a mask
// (round contact and account pictures), bitmaps as packed DIBs for the
// clipboard (CF_DIB), image bytes decoded, rotated or flipped and written
// back as PNG (the editors' rotate-image commands), and image bytes as a
// data URL.
//
// The imaging component here decodes PNG, JPEG, GIF and BMP (TIFF is not
// supported) and encodes PNG; scaled colours are approximate (bicubic
// interpolation of our own renderer), geometry is exact.

#include "platform/Com.h"
#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"
#include "qbclient/core/buffers/Buffer.h"

#include <memory>

// How CreateMaskedImage fits the picture to the mask.
inline constexpr int kMaskedImageCover = 0;
inline constexpr int kMaskedImageFit = 1;

// Draws the picture (scaled by the mode) centred on a canvas of the mask's
// size and keeps, per pixel, the smaller of its alpha and the mask's. The
// output becomes a 32-bit image with alpha; it stays empty and the answer
// is false when the mask is not a 32-bit image or drawing fails.
bool CreateMaskedImage(Gdiplus::Bitmap* picture, const CImage& mask, CImage& out, int mode);
// The same, and pixels where the mask is fully transparent become 0.
bool CreateMaskedImageClearing(Gdiplus::Bitmap* picture, const CImage& mask, CImage& out, int mode);
// The same after decoding the rest of a stream.
bool CreateMaskedImageFromStream(IStream* stream, const CImage& mask, CImage& out, int mode);
bool CreateMaskedImageClearingFromStream(IStream* stream, const CImage& mask, CImage& out, int mode);

// A bitmap as a movable global block holding a packed DIB (a 40-byte
// BITMAPINFOHEADER, BI_RGB, rows bottom first, then the bits); null on
// failure. The caller owns the block (GlobalFree).
HGLOBAL BitmapToDib(HBITMAP bitmap);
// The picture of CF_DIB data (a 40-byte or larger header, 24 or 32 bits a
// pixel, BI_RGB or BI_BITFIELDS, either row order), opaque; null for data
// too short for what its header claims or of another kind.
std::unique_ptr<Gdiplus::Bitmap> DibToBitmap(const BYTE* dib, size_t size);

// The transforms of CWicImageConverter::Rotate.
enum WICBitmapTransformOptions : UINT {
    WICBitmapTransformRotate0 = 0,
    WICBitmapTransformRotate90 = 0x1,
    WICBitmapTransformRotate180 = 0x2,
    WICBitmapTransformRotate270 = 0x3,
    WICBitmapTransformFlipHorizontal = 0x8,
    WICBitmapTransformFlipVertical = 0x10,
};

class CWicImageConverter {
public:
    // Decodes image bytes into a bitmap.
    bool Decode(std::unique_ptr<Gdiplus::Bitmap>& out, const CBuffer& bytes);
    // Encodes a bitmap as PNG; the output takes the bytes only on success.
    bool EncodePng(Gdiplus::Bitmap& source, CBuffer& out);
    // Rotates (clockwise) and then flips the image and writes it back as PNG;
    // a failure leaves the bytes as they were.
    bool Rotate(CBuffer& bytes, UINT options);

    // The result of the last failing step (S_OK after success).
    HRESULT GetLastResult() const { return m_lastResult; }

private:
    HRESULT m_lastResult = S_OK;
};

// "data:<type>;base64,<bytes>" for PNG, JPEG, GIF, BMP or WebP bytes, known
// by their signature; false and an empty output for anything else.
bool MakeImageDataUrl(const BYTE* bytes, size_t size, CString& out);
