// Masked pictures, packed DIBs, rotation to PNG and image data URLs.

#include "qbclient/ui/common/ImageConversion.h"

#include "platform/GdiPlus.h"
#include "qbclient/core/encoding/Base64.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The drawn size of a picture f × g on a mask W × H.
SIZE FittedSize(int W, int H, int f, int g, int mode)
{
    long long w = f;
    long long h = g;
    if (mode == kMaskedImageCover) {
        if (static_cast<long long>(W) * g < static_cast<long long>(H) * f) {
            h = H;
            w = static_cast<long long>(H) * f / g;
        } else {
            w = W;
            h = static_cast<long long>(W) * g / f;
        }
    } else if (mode == kMaskedImageFit) {
        if (w > W) {
            h = W * h / w;
            w = W;
        }
        if (h > H) {
            w = H * w / h;
            h = H;
        }
    }
    return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

bool Masked(Gdiplus::Bitmap* picture, const CImage& mask, CImage& out, int mode, bool clearing)
{
    out.Destroy();
    if (!picture || mask.IsNull() || mask.GetBPP() != 32 || picture->GetLastStatus() != Gdiplus::Ok)
        return false;
    try {
        const int W = mask.GetWidth();
        const int H = mask.GetHeight();
        const int f = static_cast<int>(picture->GetWidth());
        const int g = static_cast<int>(picture->GetHeight());
        if (f <= 0 || g <= 0)
            return false;
        const SIZE size = FittedSize(W, H, f, g, mode);
        Gdiplus::Bitmap canvas(W, H, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(&canvas);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        if (size.cx > 0 && size.cy > 0 &&
            graphics.DrawImage(picture, (W - size.cx) / 2, (H - size.cy) / 2, size.cx, size.cy) != Gdiplus::Ok)
            return false;
        Gdiplus::BitmapData data{};
        if (canvas.LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
            return false;
        const bool created = out.Create(W, H, 32, CImage::createAlphaChannel) != FALSE;
        if (created) {
            auto* to = static_cast<DWORD*>(out.GetBits());
            for (int y = 0; y < H; ++y) {
                const auto* row =
                    reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
                for (int x = 0; x < W; ++x) {
                    const DWORD maskAlpha = mask.GetPixelValue(x, y) >> 24;
                    DWORD pixel = row[x];
                    const DWORD alpha = std::min(pixel >> 24, maskAlpha);
                    pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
                    if (clearing && maskAlpha == 0)
                        pixel = 0;
                    to[static_cast<size_t>(y) * W + x] = pixel;
                }
            }
        }
        canvas.UnlockBits(&data);
        return created;
    } catch (const std::exception&) {
        out.Destroy();
        return false;
    }
}

bool MaskedFromStream(IStream* stream, const CImage& mask, CImage& out, int mode, bool clearing)
{
    out.Destroy();
    const std::unique_ptr<Gdiplus::Bitmap> picture = Gdiplus::Bitmap::FromStream(stream);
    return picture && Masked(picture.get(), mask, out, mode, clearing);
}

}  // namespace

bool CreateMaskedImage(Gdiplus::Bitmap* picture, const CImage& mask, CImage& out, int mode)
{
    return Masked(picture, mask, out, mode, false);
}

bool CreateMaskedImageClearing(Gdiplus::Bitmap* picture, const CImage& mask, CImage& out, int mode)
{
    return Masked(picture, mask, out, mode, true);
}

bool CreateMaskedImageFromStream(IStream* stream, const CImage& mask, CImage& out, int mode)
{
    return MaskedFromStream(stream, mask, out, mode, false);
}

bool CreateMaskedImageClearingFromStream(IStream* stream, const CImage& mask, CImage& out, int mode)
{
    return MaskedFromStream(stream, mask, out, mode, true);
}

// ---- CF_DIB ---------------------------------------------------------------------------

HGLOBAL BitmapToDib(HBITMAP bitmap)
{
    BITMAP fields{};
    if (GetObjectW(bitmap, sizeof fields, &fields) != static_cast<int>(sizeof fields))
        return nullptr;
    const int bits = fields.bmPlanes * fields.bmBitsPixel;
    const size_t tableEntries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const size_t headerSize = sizeof(BITMAPINFOHEADER) + tableEntries * sizeof(RGBQUAD);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, headerSize);
    if (!block)
        return nullptr;
    const auto fail = [&block]() -> HGLOBAL {
        GlobalFree(block);
        return nullptr;
    };
    auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = fields.bmWidth;
    info->bmiHeader.biHeight = fields.bmHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bits);
    info->bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const HPALETTE palette = SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    const auto done = [&]() {
        SelectPalette(screen, palette, FALSE);
        ReleaseDC(nullptr, screen);
    };
    if (!GetDIBits(screen, bitmap, 0, static_cast<UINT>(fields.bmHeight), nullptr, info, DIB_RGB_COLORS)) {
        done();
        return fail();
    }
    DWORD imageSize = info->bmiHeader.biSizeImage;
    if (imageSize == 0)
        imageSize = static_cast<DWORD>(((bits * fields.bmWidth + 31) / 32) * 4 * fields.bmHeight);
    GlobalUnlock(block);
    if (!GlobalReAlloc(block, headerSize + imageSize, GMEM_MOVEABLE)) {
        done();
        return fail();
    }
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    info = reinterpret_cast<BITMAPINFO*>(bytes);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(fields.bmHeight), bytes + headerSize, info,
                               DIB_RGB_COLORS);
    done();
    GlobalUnlock(block);
    if (rows != fields.bmHeight)
        return fail();
    return block;
}

// ---- The imaging component -----------------------------------------------------------------

bool CWicImageConverter::Decode(std::unique_ptr<Gdiplus::Bitmap>& out, const CBuffer& bytes)
{
    Gdiplus::Status status = Gdiplus::Ok;
    // A copy of the bytes, as the stream over them would hold.
    const std::vector<BYTE> copy(bytes.GetData(), bytes.GetData() + bytes.GetSize());
    out = Gdiplus::Bitmap::FromMemory(copy.data(), copy.size(), &status);
    m_lastResult = out ? S_OK : E_FAIL;
    return out != nullptr;
}

bool CWicImageConverter::EncodePng(Gdiplus::Bitmap& source, CBuffer& out)
{
    Gdiplus::Bitmap& bitmap = source;
    Gdiplus::BitmapData data{};
    if (bitmap.LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
        m_lastResult = E_FAIL;
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = data.Width;
    image.height = data.Height;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    bool encoded = png_image_write_to_memory(&image, nullptr, &size, 0, data.Scan0, data.Stride, nullptr) != 0;
    std::vector<BYTE> png(size);
    encoded = encoded && png_image_write_to_memory(&image, png.data(), &size, 0, data.Scan0, data.Stride, nullptr);
    png_image_free(&image);
    bitmap.UnlockBits(&data);
    CBuffer result;
    if (!encoded || !result.Append(png.data(), static_cast<UINT>(size))) {
        m_lastResult = E_FAIL;
        return false;
    }
    out = std::move(result);
    m_lastResult = S_OK;
    return true;
}

bool CWicImageConverter::Rotate(CBuffer& bytes, UINT options)
{
    std::unique_ptr<Gdiplus::Bitmap> decoded;
    if (!Decode(decoded, bytes))
        return false;
    const int w = static_cast<int>(decoded->GetWidth());
    const int h = static_cast<int>(decoded->GetHeight());
    const UINT rotation = options & 0x3;
    const bool swap = rotation == WICBitmapTransformRotate90 || rotation == WICBitmapTransformRotate270;
    const int outWidth = swap ? h : w;
    const int outHeight = swap ? w : h;
    Gdiplus::Bitmap rotated(outWidth, outHeight, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::BitmapData from{};
    Gdiplus::BitmapData to{};
    if (decoded->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &from) != Gdiplus::Ok ||
        rotated.LockBits(nullptr, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppARGB, &to) != Gdiplus::Ok) {
        m_lastResult = E_FAIL;
        return false;
    }
    for (int dy = 0; dy < outHeight; ++dy) {
        for (int dx = 0; dx < outWidth; ++dx) {
            // Flips apply to the rotated picture.
            const int fx = (options & WICBitmapTransformFlipHorizontal) ? outWidth - 1 - dx : dx;
            const int fy = (options & WICBitmapTransformFlipVertical) ? outHeight - 1 - dy : dy;
            int sx = fx;
            int sy = fy;
            switch (rotation) {
            case WICBitmapTransformRotate90:
                sx = fy;
                sy = h - 1 - fx;
                break;
            case WICBitmapTransformRotate180:
                sx = w - 1 - fx;
                sy = h - 1 - fy;
                break;
            case WICBitmapTransformRotate270:
                sx = w - 1 - fy;
                sy = fx;
                break;
            default:
                break;
            }
            const auto* source =
                reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(from.Scan0) + sy * from.Stride);
            auto* target = reinterpret_cast<DWORD*>(static_cast<BYTE*>(to.Scan0) + dy * to.Stride);
            target[dx] = source[sx];
        }
    }
    decoded->UnlockBits(&from);
    rotated.UnlockBits(&to);
    CBuffer png;
    if (!EncodePng(rotated, png))
        return false;
    bytes = std::move(png);
    return true;
}

// ---- Data URLs --------------------------------------------------------------------------------

bool MakeImageDataUrl(const BYTE* bytes, size_t size, CString& out)
{
    out.Empty();
    const auto starts = [&](const char* signature, size_t length, size_t at = 0) {
        return size >= at + length && std::memcmp(bytes + at, signature, length) == 0;
    };
    const char* type = nullptr;
    if (!bytes)
        return false;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        type = "image/png";
    else if (starts("\xFF\xD8\xFF", 3))
        type = "image/jpeg";
    else if (starts("GIF87a", 6) || starts("GIF89a", 6))
        type = "image/gif";
    else if (starts("BM", 2))
        type = "image/bmp";
    else if (starts("RIFF", 4) && starts("WEBP", 4, 8))
        type = "image/webp";
    if (!type || size > 0xFFFFFFFFu / 2)
        return false;
    CBuffer encoded;
    if (!Base64Encode(bytes, static_cast<UINT>(size), encoded))
        return false;
    std::string url = std::string("data:") + type + ";base64,";
    url.append(reinterpret_cast<const char*>(encoded.GetData()), encoded.GetSize());
    out = CString(std::string_view(url));
    return !out.IsEmpty();
}

std::unique_ptr<Gdiplus::Bitmap> DibToBitmap(const BYTE* dib, size_t size)
{
    BITMAPINFOHEADER header{};
    if (!dib || size < sizeof(header))
        return nullptr;
    std::memcpy(&header, dib, sizeof(header));
    const bool bitfields = header.biCompression == 3;
    if (header.biSize < sizeof(header) || header.biSize > size || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biPlanes != 1 || (header.biBitCount != 24 && header.biBitCount != 32) ||
        (header.biCompression != BI_RGB && !(bitfields && header.biBitCount == 32)))
        return nullptr;
    const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
    const std::uint64_t height = header.biHeight < 0 ? 0 - static_cast<std::int64_t>(header.biHeight)
                                                      : static_cast<std::uint64_t>(header.biHeight);
    if (width * height > (std::uint64_t{1} << 27))
        return nullptr;
    const std::uint64_t stride = (width * header.biBitCount + 31) / 32 * 4;
    const std::uint64_t offset = header.biSize + (bitfields && header.biSize == sizeof(header) ? 12 : 0);
    if (offset + stride * height > size)
        return nullptr;
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height),
                                                    Gdiplus::PixelFormat32bppRGB);
    Gdiplus::BitmapData data{};
    if (bitmap->GetLastStatus() != Gdiplus::Ok ||
        bitmap->LockBits(nullptr, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppRGB, &data) != Gdiplus::Ok)
        return nullptr;
    const int bytesPerPixel = header.biBitCount / 8;
    for (std::uint64_t row = 0; row < height; ++row) {
        const std::uint64_t sourceRow = header.biHeight > 0 ? height - 1 - row : row;  // bottom-up by default
        const BYTE* source = dib + offset + sourceRow * stride;
        BYTE* target = static_cast<BYTE*>(data.Scan0) + row * static_cast<std::uint64_t>(data.Stride);
        for (std::uint64_t x = 0; x < width; ++x) {
            target[x * 4 + 0] = source[x * bytesPerPixel + 0];
            target[x * 4 + 1] = source[x * bytesPerPixel + 1];
            target[x * 4 + 2] = source[x * bytesPerPixel + 2];
            target[x * 4 + 3] = 0xFF;
        }
    }
    bitmap->UnlockBits(&data);
    return bitmap;
}
