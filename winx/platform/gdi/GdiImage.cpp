#include "platform/GdiImage.h"

#include "platform/GdiBitmap.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

// The codecs are compiled into this file alone, with their symbols kept
// private to it, and only the formats this facility promises are built.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace Gdiplus {

namespace {

constexpr std::size_t kMaxEncodedBytes = 256u * 1024 * 1024;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;
constexpr std::uint64_t kMaxPixelsPerByte = 33024;
constexpr int kDefaultJpegQuality = 75;

constexpr CLSID kBmpEncoder = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr CLSID kJpegEncoder = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

const ImageCodecInfo kEncoders[] = {
    {kBmpEncoder, ImageFormatBMP, u"Built-in BMP Codec", nullptr, u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", 0x10007, 1,
     0, 0, nullptr, nullptr},
    {kJpegEncoder, ImageFormatJPEG, u"Built-in JPEG Codec", nullptr, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF",
     u"image/jpeg", 0x10007, 1, 0, 0, nullptr, nullptr},
    {kPngEncoder, ImageFormatPNG, u"Built-in PNG Codec", nullptr, u"PNG", u"*.PNG", u"image/png", 0x10007, 1, 0, 0,
     nullptr, nullptr},
};
constexpr UINT kEncoderCount = sizeof kEncoders / sizeof kEncoders[0];

bool IsSupportedFormat(PixelFormat format)
{
    return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB || format == PixelFormat32bppRGB;
}

bool SizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPixels;
}

BYTE Premultiply(BYTE value, BYTE alpha)
{
    return static_cast<BYTE>((value * alpha + 127) / 255);
}

BYTE Unpremultiply(BYTE value, BYTE alpha)
{
    if (alpha == 0)
        return 0;
    return static_cast<BYTE>(std::min(255, (value * 255 + alpha / 2) / alpha));
}

// Writes all bytes to a stream; false when it refuses any.
bool WriteAll(IStream* stream, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        ULONG written = 0;
        if (FAILED(stream->Write(bytes, chunk, &written)) || written != chunk)
            return false;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<BYTE>*>(context);
    const auto* bytes = static_cast<const BYTE*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

int QualityOf(const EncoderParameters* parameters)
{
    if (!parameters)
        return kDefaultJpegQuality;
    for (UINT i = 0; i < parameters->Count; ++i) {
        const EncoderParameter& parameter = parameters->Parameter[i];
        if (parameter.Guid == EncoderQuality && parameter.Type == EncoderParameterValueTypeLong &&
            parameter.NumberOfValues >= 1 && parameter.Value)
            return static_cast<int>(std::clamp<LONG>(*static_cast<const LONG*>(parameter.Value), 1, 100));
    }
    return kDefaultJpegQuality;
}

}  // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3)
        return UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread) {
        if (!output)
            return InvalidParameter;
        output->NotificationHook = nullptr;
        output->NotificationUnhook = nullptr;
    }
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR)
{
}

Status GetImageEncodersSize(UINT* count, UINT* size)
{
    if (!count || !size)
        return InvalidParameter;
    *count = kEncoderCount;
    *size = static_cast<UINT>(sizeof kEncoders);
    return Ok;
}

Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    if (!encoders || count != kEncoderCount || size != sizeof kEncoders)
        return InvalidParameter;
    std::copy(std::begin(kEncoders), std::end(kEncoders), encoders);
    return Ok;
}

// --- Bitmap ------------------------------------------------------------------

struct Bitmap::Lock {
    Rect rect;
    UINT flags;
    PixelFormat format;
    std::vector<BYTE> buffer;  // the pixels handed out
};

Bitmap::Bitmap(INT width, INT height, PixelFormat format) : m_format(format)
{
    if (!IsSupportedFormat(format) || !SizeAllowed(width, height)) {
        m_status = InvalidParameter;
        return;
    }
    m_width = static_cast<UINT>(width);
    m_height = static_cast<UINT>(height);
    m_pixels.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
    if (format == PixelFormat32bppRGB) {
        for (std::size_t i = 3; i < m_pixels.size(); i += 4)
            m_pixels[i] = 255;
    }
}

Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> Bitmap::FromStream(IStream* stream, Status* status)
{
    if (!stream) {
        if (status)
            *status = InvalidParameter;
        return nullptr;
    }
    std::vector<BYTE> data;
    BYTE chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr)) {
            if (status)
                *status = Win32Error;
            return nullptr;
        }
        if (read > kMaxEncodedBytes - data.size()) {
            if (status)
                *status = ValueOverflow;
            return nullptr;
        }
        data.insert(data.end(), chunk, chunk + read);
        if (hr == S_FALSE || read == 0)
            break;
    }
    return FromMemory(data.data(), data.size(), status);
}

std::unique_ptr<Bitmap> Bitmap::FromMemory(const void* data, std::size_t size, Status* status)
{
    const auto fail = [status](Status reason) -> std::unique_ptr<Bitmap> {
        if (status)
            *status = reason;
        return nullptr;
    };
    if (!data && size != 0)
        return fail(InvalidParameter);
    if (size == 0)
        return fail(UnknownImageFormat);
    if (size > kMaxEncodedBytes || size > static_cast<std::size_t>(INT_MAX))
        return fail(ValueOverflow);

    const auto* bytes = static_cast<const stbi_uc*>(data);
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels))
        return fail(UnknownImageFormat);
    if (!SizeAllowed(width, height) ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > size * kMaxPixelsPerByte)
        return fail(ValueOverflow);

    int decodedWidth = 0;
    int decodedHeight = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(bytes, length, &decodedWidth, &decodedHeight, &channels, 4), stbi_image_free);
    if (!rgba)
        return fail(UnknownImageFormat);
    if (decodedWidth != width || decodedHeight != height)
        return fail(GenericError);

    std::unique_ptr<Bitmap> bitmap(new Bitmap());
    bitmap->m_width = static_cast<UINT>(width);
    bitmap->m_height = static_cast<UINT>(height);
    bitmap->m_format = (channels == 2 || channels == 4) ? PixelFormat32bppARGB : PixelFormat32bppRGB;
    const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    bitmap->m_pixels.resize(total);
    const stbi_uc* source = rgba.get();
    for (std::size_t i = 0; i < total; i += 4) {
        bitmap->m_pixels[i] = source[i + 2];
        bitmap->m_pixels[i + 1] = source[i + 1];
        bitmap->m_pixels[i + 2] = source[i];
        bitmap->m_pixels[i + 3] = source[i + 3];
    }
    if (status)
        *status = Ok;
    return bitmap;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const
{
    if (m_status != Ok)
        return WrongState;
    if (!color || x < 0 || y < 0 || static_cast<UINT>(x) >= m_width || static_cast<UINT>(y) >= m_height)
        return InvalidParameter;
    const BYTE* pixel = &m_pixels[Offset(static_cast<UINT>(x), static_cast<UINT>(y))];
    *color = Color(pixel[3], pixel[2], pixel[1], pixel[0]);
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    if (m_status != Ok)
        return WrongState;
    if (x < 0 || y < 0 || static_cast<UINT>(x) >= m_width || static_cast<UINT>(y) >= m_height)
        return InvalidParameter;
    BYTE* pixel = &m_pixels[Offset(static_cast<UINT>(x), static_cast<UINT>(y))];
    pixel[0] = color.GetB();
    pixel[1] = color.GetG();
    pixel[2] = color.GetR();
    pixel[3] = m_format == PixelFormat32bppRGB ? 255 : color.GetA();
    return Ok;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData)
{
    if (m_status != Ok)
        return WrongState;
    if (!lockedData || !IsSupportedFormat(format))
        return InvalidParameter;
    if (flags & ImageLockModeUserInputBuf)
        return NotImplemented;
    if (m_lock)
        return WrongState;
    const Rect area = rect ? *rect : Rect{0, 0, static_cast<INT>(m_width), static_cast<INT>(m_height)};
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
        static_cast<std::int64_t>(area.X) + area.Width > m_width ||
        static_cast<std::int64_t>(area.Y) + area.Height > m_height)
        return InvalidParameter;

    auto lock = std::make_unique<Lock>();
    lock->rect = area;
    lock->flags = flags;
    lock->format = format;
    const std::size_t rowBytes = static_cast<std::size_t>(area.Width) * 4;
    lock->buffer.resize(rowBytes * static_cast<std::size_t>(area.Height));
    for (INT row = 0; row < area.Height; ++row) {
        const BYTE* from = &m_pixels[Offset(static_cast<UINT>(area.X), static_cast<UINT>(area.Y + row))];
        BYTE* to = &lock->buffer[rowBytes * static_cast<std::size_t>(row)];
        std::memcpy(to, from, rowBytes);
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            if (format == PixelFormat32bppPARGB) {
                to[i] = Premultiply(to[i], to[i + 3]);
                to[i + 1] = Premultiply(to[i + 1], to[i + 3]);
                to[i + 2] = Premultiply(to[i + 2], to[i + 3]);
            } else if (format == PixelFormat32bppRGB) {
                to[i + 3] = 255;
            }
        }
    }
    lockedData->Width = static_cast<UINT>(area.Width);
    lockedData->Height = static_cast<UINT>(area.Height);
    lockedData->Stride = static_cast<INT>(rowBytes);
    lockedData->PixelFormat = format;
    lockedData->Scan0 = lock->buffer.data();
    lockedData->Reserved = 0;
    m_lock = std::move(lock);
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* lockedData)
{
    if (!m_lock || !lockedData || lockedData->Scan0 != m_lock->buffer.data())
        return WrongState;
    if (m_lock->flags & ImageLockModeWrite) {
        const Rect& area = m_lock->rect;
        const std::size_t rowBytes = static_cast<std::size_t>(area.Width) * 4;
        for (INT row = 0; row < area.Height; ++row) {
            const BYTE* from = &m_lock->buffer[rowBytes * static_cast<std::size_t>(row)];
            BYTE* to = &m_pixels[Offset(static_cast<UINT>(area.X), static_cast<UINT>(area.Y + row))];
            for (std::size_t i = 0; i < rowBytes; i += 4) {
                BYTE alpha = from[i + 3];
                if (m_lock->format == PixelFormat32bppRGB || m_format == PixelFormat32bppRGB)
                    alpha = 255;
                if (m_lock->format == PixelFormat32bppPARGB) {
                    to[i] = Unpremultiply(from[i], alpha);
                    to[i + 1] = Unpremultiply(from[i + 1], alpha);
                    to[i + 2] = Unpremultiply(from[i + 2], alpha);
                } else {
                    to[i] = from[i];
                    to[i + 1] = from[i + 1];
                    to[i + 2] = from[i + 2];
                }
                to[i + 3] = alpha;
            }
        }
    }
    m_lock.reset();
    lockedData->Scan0 = nullptr;
    return Ok;
}

Status Bitmap::Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters) const
{
    if (m_status != Ok)
        return WrongState;
    if (!stream || !encoder)
        return InvalidParameter;

    std::vector<BYTE> encoded;
    const int width = static_cast<int>(m_width);
    const int height = static_cast<int>(m_height);
    if (*encoder == kPngEncoder) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = m_width;
        image.height = m_height;
        image.format = PNG_FORMAT_BGRA;
        png_alloc_size_t size = 0;
        if (!png_image_write_to_memory(&image, nullptr, &size, 0, m_pixels.data(), 0, nullptr)) {
            png_image_free(&image);
            return GenericError;
        }
        encoded.resize(size);
        if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, m_pixels.data(), 0, nullptr)) {
            png_image_free(&image);
            return GenericError;
        }
        encoded.resize(size);
    } else if (*encoder == kJpegEncoder || *encoder == kBmpEncoder) {
        std::vector<BYTE> rgb(static_cast<std::size_t>(m_width) * m_height * 3);
        for (std::size_t from = 0, to = 0; from < m_pixels.size(); from += 4, to += 3) {
            rgb[to] = m_pixels[from + 2];
            rgb[to + 1] = m_pixels[from + 1];
            rgb[to + 2] = m_pixels[from];
        }
        const int written = *encoder == kJpegEncoder
                                ? stbi_write_jpg_to_func(AppendBytes, &encoded, width, height, 3, rgb.data(),
                                                         QualityOf(parameters))
                                : stbi_write_bmp_to_func(AppendBytes, &encoded, width, height, 3, rgb.data());
        if (!written)
            return GenericError;
    } else {
        return FileNotFound;
    }
    return WriteAll(stream, encoded.data(), encoded.size()) ? Ok : Win32Error;
}

}  // namespace Gdiplus

// --- CImage --------------------------------------------------------------------

CImage::CImage(CImage&& other) noexcept
{
    Swap(other);
}

CImage& CImage::operator=(CImage&& other) noexcept
{
    if (this != &other) {
        Destroy();
        Swap(other);
    }
    return *this;
}

void CImage::Swap(CImage& other) noexcept
{
    std::swap(m_bitmap, other.m_bitmap);
    std::swap(m_bits, other.m_bits);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_hasAlpha, other.m_hasAlpha);
    std::swap(m_transparentColor, other.m_transparentColor);
    std::swap(m_dc, other.m_dc);
    std::swap(m_previousBitmap, other.m_previousBitmap);
    std::swap(m_dcUses, other.m_dcUses);
}

BOOL CImage::Create(int width, int height, int bitsPerPixel, DWORD flags)
{
    Destroy();
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (bitsPerPixel != 32 || !Gdiplus::SizeAllowed(width, rows))
        return FALSE;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -static_cast<LONG>(rows);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    if (!m_bitmap)
        return FALSE;
    m_width = width;
    m_height = static_cast<int>(rows);
    m_hasAlpha = (flags & createAlphaChannel) != 0;
    return TRUE;
}

void CImage::Destroy()
{
    while (m_dcUses > 0)
        ReleaseDC();
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_width = 0;
    m_height = 0;
    m_hasAlpha = false;
    m_transparentColor = -1;
}

DWORD CImage::GetPixelValue(int x, int y) const
{
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return static_cast<const DWORD*>(m_bits)[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                                             static_cast<std::size_t>(x)];
}

LONG CImage::SetTransparentColor(LONG index)
{
    return std::exchange(m_transparentColor, index);
}

HDC CImage::GetDC() const
{
    if (IsNull())
        return nullptr;
    if (!m_dc) {
        m_dc = CreateCompatibleDC(nullptr);
        if (!m_dc)
            return nullptr;
        m_previousBitmap = SelectObject(m_dc, m_bitmap);
    }
    ++m_dcUses;
    return m_dc;
}

void CImage::ReleaseDC() const
{
    if (m_dcUses == 0 || --m_dcUses > 0)
        return;
    SelectObject(m_dc, m_previousBitmap);
    DeleteDC(m_dc);
    m_dc = nullptr;
    m_previousBitmap = nullptr;
}

BOOL CImage::Draw(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh) const
{
    const HDC source = GetDC();
    if (!source)
        return FALSE;
    BOOL drawn = FALSE;
    if (m_transparentColor != -1) {
        // No palette: the index names the colour of that value.
        drawn = TransparentBlt(dc, x, y, width, height, source, sx, sy, sw, sh, static_cast<UINT>(m_transparentColor));
    } else if (m_hasAlpha) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        drawn = AlphaBlend(dc, x, y, width, height, source, sx, sy, sw, sh, blend);
    } else {
        drawn = StretchBlt(dc, x, y, width, height, source, sx, sy, sw, sh, SRCCOPY);
    }
    ReleaseDC();
    return drawn;
}
