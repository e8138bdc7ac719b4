#pragma once
// Images: the GDI+ bitmap with its decoders and encoders, and the ATL image
// (a 32-bit device-independent bitmap) that drawing code holds.
//
// Decoding takes PNG, JPEG, GIF (its first frame) and BMP, through
// stb_image. Any other data, WebP included, fails with UnknownImageFormat,
// as it does on a system without that codec. Every decoded image has 32 bits
// a pixel in the byte order blue, green, red, alpha. Its pixel format tells
// whether the source had an alpha channel: PixelFormat32bppARGB (straight,
// not premultiplied, alpha) or PixelFormat32bppRGB (alpha 255 everywhere).
// LockBits also hands the pixels out premultiplied (PixelFormat32bppPARGB).
//
// Encoders, found by MIME type through GetImageEncoders: "image/bmp"
// (24-bit), "image/jpeg" (stb_image_write; the EncoderQuality parameter, 75
// when it is not given) and "image/png" (libpng, 32-bit with alpha). JPEG
// and BMP drop the alpha channel and keep the colours as they are. There are
// no GIF or TIFF encoders.
//
// Decoders of outside data check every size before allocating: the encoded
// data are read up to 256 MiB, and an image may claim at most 2^27 pixels
// and at most 33,024 pixels per byte of its data (the densest packing any of
// these formats allows: one bit a pixel behind deflate's best ratio).
//
// GdiplusStartup and GdiplusShutdown have nothing to start or stop here:
// they only check their arguments, and images work without them.
//
// A bitmap or image is used by one thread at a time.

#include "platform/Com.h"
#include "platform/Types.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

using ARGB = DWORD;
using PixelFormat = INT;

inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

constexpr bool IsAlphaPixelFormat(PixelFormat format) { return (format & 0x00040000) != 0; }
constexpr UINT GetPixelFormatSize(PixelFormat format) { return (static_cast<UINT>(format) >> 8) & 0xFF; }

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};

// Version 1 to 3 succeed (a token that is never 0); any other version is
// UnsupportedGdiplusVersion. A suppressed background thread wants an output
// record (InvalidParameter without one).
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

class Color {
public:
    Color() = default;
    Color(BYTE red, BYTE green, BYTE blue) : Color(255, red, green, blue) {}
    Color(BYTE alpha, BYTE red, BYTE green, BYTE blue)
        : m_argb((ARGB{alpha} << 24) | (ARGB{red} << 16) | (ARGB{green} << 8) | ARGB{blue})
    {
    }
    explicit Color(ARGB argb) : m_argb(argb) {}

    ARGB GetValue() const { return m_argb; }
    BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(m_argb); }

private:
    ARGB m_argb = 0xFF000000;
};

struct Rect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

enum ImageLockMode {
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004,
};

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    Gdiplus::PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

inline constexpr ULONG EncoderParameterValueTypeLong = 4;

struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};
struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};

inline constexpr GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

inline constexpr GUID ImageFormatBMP = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatJPEG = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatPNG = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatGIF = {0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

// The count of encoders and the bytes GetImageEncoders needs for them.
Status GetImageEncodersSize(UINT* count, UINT* size);
// Fills `encoders` (room for `size` bytes) with `count` records; their texts
// are static. InvalidParameter when count or size is not what
// GetImageEncodersSize gave.
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);

class Bitmap {
public:
    // A new bitmap of the given size, every pixel transparent black (the
    // format must be one of the 32-bit ones above; its status says so).
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    // Decodes the rest of a stream (from its current position). Null on
    // failure, with the reason in `status` when asked: UnknownImageFormat
    // for data that is no image of the formats above, ValueOverflow for
    // sizes past the limits, InvalidParameter for a null stream.
    static std::unique_ptr<Bitmap> FromStream(IStream* stream, Status* status = nullptr);
    // The same from bytes in memory.
    static std::unique_ptr<Bitmap> FromMemory(const void* data, std::size_t size, Status* status = nullptr);

    // Ok, or why the constructor failed.
    Status GetLastStatus() const { return m_status; }
    UINT GetWidth() const { return m_width; }
    UINT GetHeight() const { return m_height; }
    PixelFormat GetPixelFormat() const { return m_format; }

    Status GetPixel(INT x, INT y, Color* color) const;
    Status SetPixel(INT x, INT y, const Color& color);

    // Gives access to a rectangle (null: all of it) in one of the 32-bit
    // formats, converting as needed; changes made under ImageLockModeWrite
    // are taken back by UnlockBits. One lock at a time (WrongState).
    // Caller-supplied buffers (ImageLockModeUserInputBuf) are NotImplemented.
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
    Status UnlockBits(BitmapData* lockedData);

    // Encodes the bitmap with the encoder of that class id and writes it to
    // the stream at its position. FileNotFound for an unknown encoder,
    // Win32Error when the stream refuses the bytes.
    Status Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters = nullptr) const;

private:
    Bitmap() = default;
    std::size_t Offset(UINT x, UINT y) const { return (static_cast<std::size_t>(y) * m_width + x) * 4; }

    Status m_status = Ok;
    UINT m_width = 0;
    UINT m_height = 0;
    PixelFormat m_format = PixelFormat32bppARGB;
    std::vector<BYTE> m_pixels;  // straight BGRA, rows top to bottom

    struct Lock;
    std::unique_ptr<Lock> m_lock;
};

}  // namespace Gdiplus

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HDC__;
using HDC = HDC__*;

// The ATL image: a 32-bit DIB section with blue, green, red and alpha bytes
// per pixel, stored top row first (GetPitch is positive), an alpha flag
// telling drawing code to blend with the alpha channel, and a transparent
// colour index (-1 for none; there is no palette, so it is kept but not
// used). The pixels are straight (not premultiplied), as the decoders give
// them.
//
// GetDC hands out a memory context with the bitmap selected, shared by
// nested users: it lives until as many ReleaseDC calls as GetDC calls.
class CImage {
public:
    static constexpr DWORD createAlphaChannel = 0x01;

    CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    CImage(CImage&& other) noexcept;
    CImage& operator=(CImage&& other) noexcept;
    ~CImage() { Destroy(); }

    // A new zeroed bitmap (after Destroy). Only 32 bits a pixel are made;
    // a negative height stands for its size (rows are always top first).
    // FALSE for other depths, sizes below 1 or past 2^27 pixels.
    BOOL Create(int width, int height, int bitsPerPixel, DWORD flags = 0);
    void Destroy();
    bool IsNull() const { return m_bitmap == nullptr; }
    operator HBITMAP() const { return m_bitmap; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return IsNull() ? 0 : 32; }
    int GetPitch() const { return m_width * 4; }
    // The first byte of the top row (null without a bitmap).
    void* GetBits() { return m_bits; }
    const void* GetBits() const { return m_bits; }
    // The pixel at (x, y) as 0xAARRGGBB; 0 outside the image.
    DWORD GetPixelValue(int x, int y) const;

    bool HasAlphaChannel() const { return m_hasAlpha; }
    void SetHasAlphaChannel(bool hasAlpha) { m_hasAlpha = hasAlpha; }
    LONG GetTransparentColor() const { return m_transparentColor; }
    // Returns the previous index.
    LONG SetTransparentColor(LONG index);

    // The image's memory context (counted); null without a bitmap or when
    // no context can be made.
    HDC GetDC() const;
    void ReleaseDC() const;

    // Draws (part of) the image scaled into a rectangle: TransparentBlt with
    // a transparent colour, AlphaBlend (per-pixel alpha, constant 255) with
    // an alpha channel, else StretchBlt. FALSE without a bitmap.
    BOOL Draw(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh) const;
    BOOL Draw(HDC dc, int x, int y) const { return Draw(dc, x, y, m_width, m_height, 0, 0, m_width, m_height); }

private:
    void Swap(CImage& other) noexcept;

    HBITMAP m_bitmap = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_hasAlpha = false;
    LONG m_transparentColor = -1;
    mutable HDC m_dc = nullptr;
    mutable void* m_previousBitmap = nullptr;
    mutable int m_dcUses = 0;
};
