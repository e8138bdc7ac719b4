#include "platform/gtk/ClipboardFormats.h"

#include "platform/Clipboard.h"
#include "platform/GdiBitmap.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace winx::clipboard {
namespace {

// Decodes UTF-16 (host order) units as UTF-8.
std::optional<std::string> Utf8OfUnits(const gunichar2* units, size_t count)
{
    glong written = 0;
    GError* error = nullptr;
    gchar* text = g_utf16_to_utf8(units, static_cast<glong>(count), nullptr, &written, &error);
    if (!text) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string result(text, static_cast<size_t>(written));
    g_free(text);
    return result;
}

std::vector<gunichar2> UnitsOf(const std::string& text)
{
    glong count = 0;
    gunichar2* units = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &count, nullptr);
    if (!units)
        return {};
    std::vector<gunichar2> result(units, units + count);
    g_free(units);
    return result;
}

// The number after "<name>:" in the CF_HTML header (which ends where the
// document starts); nullopt when absent.
std::optional<size_t> HeaderNumber(const std::string& header, const char* name)
{
    const std::string key = std::string(name) + ":";
    const size_t at = header.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    size_t value = 0;
    size_t digits = 0;
    for (size_t i = at + key.size(); i < header.size() && g_ascii_isdigit(header[i]) && digits < 10; ++i, ++digits)
        value = value * 10 + static_cast<size_t>(header[i] - '0');
    if (digits == 0)
        return std::nullopt;
    return value;
}

constexpr char kStartMarker[] = "<!--StartFragment-->";
constexpr char kEndMarker[] = "<!--EndFragment-->";

size_t FindNoCase(const std::string& text, const char* what, size_t from = 0)
{
    const size_t length = std::strlen(what);
    for (size_t i = from; i + length <= text.size(); ++i) {
        if (g_ascii_strncasecmp(text.c_str() + i, what, length) == 0)
            return i;
    }
    return std::string::npos;
}

// Rows of a DIB: bytes per row, padded to four bytes.
size_t RowBytes(LONG width, WORD bitCount)
{
    return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}

constexpr LONG kMaxSide = 32768;
constexpr DWORD kBitFields = 3;

}  // namespace

std::optional<std::string> Utf8OfUnicodeText(const std::vector<BYTE>& bytes)
{
    std::vector<gunichar2> units(bytes.size() / 2);
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    const auto end = std::find(units.begin(), units.end(), gunichar2{0});
    return Utf8OfUnits(units.data(), static_cast<size_t>(end - units.begin()));
}

std::vector<BYTE> UnicodeTextOfUtf8(const std::string& text)
{
    std::vector<gunichar2> units = UnitsOf(text);
    units.push_back(0);
    std::vector<BYTE> bytes(units.size() * 2);
    std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

std::optional<std::string> HtmlOfCfHtml(const std::vector<BYTE>& bytes)
{
    const std::string data(bytes.begin(), std::find(bytes.begin(), bytes.end(), BYTE{0}));
    // The header lies before the document; look no further than its start.
    const std::string header = data.substr(0, std::min<size_t>(data.size(), FindNoCase(data, "<")));
    const auto inside = [&](std::optional<size_t> start, std::optional<size_t> end) {
        return start && end && *start < *end && *end <= data.size();
    };
    const auto startHtml = HeaderNumber(header, "StartHTML");
    const auto endHtml = HeaderNumber(header, "EndHTML");
    if (inside(startHtml, endHtml) && *startHtml > 0)
        return data.substr(*startHtml, *endHtml - *startHtml);
    const auto startFragment = HeaderNumber(header, "StartFragment");
    const auto endFragment = HeaderNumber(header, "EndFragment");
    if (inside(startFragment, endFragment))
        return data.substr(*startFragment, *endFragment - *startFragment);
    return std::nullopt;
}

std::vector<BYTE> CfHtmlOfHtml(const std::string& html)
{
    std::string document;
    size_t fragmentStart = 0;
    size_t fragmentEnd = 0;
    if (const size_t marked = html.find(kStartMarker); marked != std::string::npos) {
        document = html;
        fragmentStart = marked + std::strlen(kStartMarker);
        fragmentEnd = std::max(fragmentStart, std::min(document.size(), document.find(kEndMarker, fragmentStart)));
    } else if (FindNoCase(html, "<html") != std::string::npos) {
        document = html;
        const size_t body = FindNoCase(document, "<body");
        const size_t bodyEnd = body == std::string::npos ? std::string::npos : document.find('>', body);
        fragmentStart = bodyEnd == std::string::npos ? 0 : bodyEnd + 1;
        fragmentEnd = std::min(document.size(), FindNoCase(document, "</body", fragmentStart));
    } else {
        document = std::string("<html><body>") + kStartMarker + html + kEndMarker + "</body></html>";
        fragmentStart = std::strlen("<html><body>") + std::strlen(kStartMarker);
        fragmentEnd = fragmentStart + html.size();
    }
    // The header has a fixed length: ten digits per offset.
    constexpr char kFormat[] =
        "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    const int headerLength = std::snprintf(nullptr, 0, kFormat, size_t{0}, size_t{0}, size_t{0}, size_t{0});
    const auto start = static_cast<size_t>(headerLength);
    std::string header(start + 1, '\0');
    std::snprintf(header.data(), header.size(), kFormat, start, start + document.size(), start + fragmentStart,
                  start + fragmentEnd);
    header.resize(start);
    const std::string whole = header + document;
    std::vector<BYTE> bytes(whole.begin(), whole.end());
    bytes.push_back(0);
    return bytes;
}

std::optional<std::string> Utf8OfHtmlTarget(const std::vector<BYTE>& bytes)
{
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        std::vector<gunichar2> units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<gunichar2>(little ? bytes[i] | (bytes[i + 1] << 8)
                                                          : (bytes[i] << 8) | bytes[i + 1]));
        const auto end = std::find(units.begin(), units.end(), gunichar2{0});
        return Utf8OfUnits(units.data(), static_cast<size_t>(end - units.begin()));
    }
    std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), BYTE{0}));
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    return text;
}

GdkPixbuf* PixbufOfDib(const std::vector<BYTE>& bytes)
{
    BITMAPINFOHEADER header{};
    if (bytes.size() < sizeof header)
        return nullptr;
    std::memcpy(&header, bytes.data(), sizeof header);
    const bool bitFields = header.biCompression == kBitFields && header.biBitCount == 32;
    if (header.biSize < sizeof header || header.biSize > bytes.size() || header.biWidth <= 0 ||
        header.biWidth > kMaxSide || header.biHeight == 0 || header.biHeight < -kMaxSide ||
        header.biHeight > kMaxSide || (header.biBitCount != 24 && header.biBitCount != 32) ||
        (header.biCompression != BI_RGB && !bitFields) || header.biClrUsed > 256)
        return nullptr;
    const size_t masks = bitFields && header.biSize == sizeof header ? 12 : 0;
    const size_t offset = header.biSize + masks + static_cast<size_t>(header.biClrUsed) * 4;
    const LONG width = header.biWidth;
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const size_t rowBytes = RowBytes(width, header.biBitCount);
    if (offset > bytes.size() || (bytes.size() - offset) / rowBytes < static_cast<size_t>(height))
        return nullptr;
    const bool withAlpha = header.biBitCount == 32;
    bool anyAlpha = false;
    if (withAlpha) {
        for (LONG y = 0; y < height && !anyAlpha; ++y) {
            const BYTE* row = bytes.data() + offset + static_cast<size_t>(y) * rowBytes;
            for (LONG x = 0; x < width && !anyAlpha; ++x)
                anyAlpha = row[x * 4 + 3] != 0;
        }
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, width, height);
    if (!pixbuf)
        return nullptr;
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int step = header.biBitCount / 8;
    for (LONG y = 0; y < height; ++y) {
        // A positive height lists the bottom row first.
        const LONG sourceRow = header.biHeight > 0 ? height - 1 - y : y;
        const BYTE* source = bytes.data() + offset + static_cast<size_t>(sourceRow) * rowBytes;
        guchar* target = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (LONG x = 0; x < width; ++x) {
            const BYTE* pixel = source + x * step;
            guchar* out = target + x * channels;
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            if (withAlpha)
                out[3] = anyAlpha ? pixel[3] : 0xFF;
        }
    }
    return pixbuf;
}

std::vector<BYTE> DibOfPixbuf(GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || channels < 3 ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return {};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(static_cast<size_t>(width) * height * 4);
    std::vector<BYTE> bytes(sizeof header + header.biSizeImage);
    std::memcpy(bytes.data(), &header, sizeof header);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    for (int y = 0; y < height; ++y) {
        const guchar* source = pixels + static_cast<ptrdiff_t>(y) * stride;
        BYTE* target = bytes.data() + sizeof header + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const guchar* pixel = source + x * channels;
            BYTE* out = target + x * 4;
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            out[3] = hasAlpha ? pixel[3] : 0xFF;
        }
    }
    return bytes;
}

std::optional<std::vector<std::string>> PathsOfHdrop(const std::vector<BYTE>& bytes)
{
    DROPFILES head{};
    if (bytes.size() < sizeof head)
        return std::nullopt;
    std::memcpy(&head, bytes.data(), sizeof head);
    if (head.pFiles < sizeof head || head.pFiles > bytes.size())
        return std::nullopt;
    std::vector<std::string> paths;
    if (head.fWide) {
        std::vector<gunichar2> units((bytes.size() - head.pFiles) / 2);
        std::memcpy(units.data(), bytes.data() + head.pFiles, units.size() * 2);
        auto it = units.begin();
        while (it != units.end() && *it != 0) {
            const auto end = std::find(it, units.end(), gunichar2{0});
            if (end == units.end())
                return std::nullopt;  // a name without its NUL
            const auto path = Utf8OfUnits(&*it, static_cast<size_t>(end - it));
            if (!path)
                return std::nullopt;
            paths.push_back(*path);
            it = end + 1;
        }
    } else {
        auto it = bytes.begin() + head.pFiles;
        while (it != bytes.end() && *it != 0) {
            const auto end = std::find(it, bytes.end(), BYTE{0});
            if (end == bytes.end())
                return std::nullopt;
            paths.emplace_back(it, end);
            it = end + 1;
        }
    }
    return paths;
}

std::vector<BYTE> HdropOfPaths(const std::vector<std::string>& paths)
{
    std::vector<gunichar2> names;
    for (const std::string& path : paths) {
        const std::vector<gunichar2> units = UnitsOf(path);
        names.insert(names.end(), units.begin(), units.end());
        names.push_back(0);
    }
    names.push_back(0);
    DROPFILES head{};
    head.pFiles = sizeof head;
    head.fWide = TRUE;
    std::vector<BYTE> bytes(sizeof head + names.size() * 2);
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, names.data(), names.size() * 2);
    return bytes;
}

}  // namespace winx::clipboard
