#include "qbink/ink/export/PngWriter.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace kx::ink {

namespace {

constexpr int kBins = 4096;

struct Bin {
    uint32_t count = 0;
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;

    float mean(uint32_t sum) const { return float(sum) / float(count); }
    uint8_t rounded(uint32_t sum) const { return uint8_t((sum + count / 2) / count); }
};

int binOf(uint32_t pixel)
{
    return int(((pixel >> 20) & 0xF) << 8 | ((pixel >> 12) & 0xF) << 4 | ((pixel >> 4) & 0xF));
}

// The palette and each bin's entry.
struct Quantised {
    std::vector<png_color> palette;
    std::array<uint8_t, kBins> entryOf{};
};

Quantised quantise(const uint32_t* pixels, size_t count)
{
    std::vector<Bin> bins(kBins);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = pixels[i];
        Bin& bin = bins[size_t(binOf(v))];
        ++bin.count;
        bin.red += (v >> 16) & 0xFF;
        bin.green += (v >> 8) & 0xFF;
        bin.blue += v & 0xFF;
    }
    std::vector<uint16_t> used;
    for (int b = 0; b < kBins; ++b)
        if (bins[size_t(b)].count)
            used.push_back(uint16_t(b));
    std::stable_sort(used.begin(), used.end(),
                     [&](uint16_t a, uint16_t b) { return bins[a].count > bins[b].count; });

    Quantised out;
    const size_t entries = std::min<size_t>(used.size(), 256);
    for (size_t i = 0; i < entries; ++i)
        out.entryOf[used[i]] = uint8_t(i);
    for (size_t i = entries; i < used.size(); ++i) {
        const Bin& bin = bins[used[i]];
        size_t nearest = 0;
        float best = 0;
        for (size_t e = 0; e < entries; ++e) {
            const Bin& entry = bins[used[e]];
            const float dr = bin.mean(bin.red) - entry.mean(entry.red);
            const float dg = bin.mean(bin.green) - entry.mean(entry.green);
            const float db = bin.mean(bin.blue) - entry.mean(entry.blue);
            const float distance = dr * dr + dg * dg + db * db;
            if (e == 0 || distance < best) {
                best = distance;
                nearest = e;
            }
        }
        Bin& target = bins[used[nearest]];
        target.count += bin.count;
        target.red += bin.red;
        target.green += bin.green;
        target.blue += bin.blue;
        out.entryOf[used[i]] = uint8_t(nearest);
    }
    for (size_t e = 0; e < entries; ++e) {
        const Bin& entry = bins[used[e]];
        out.palette.push_back({entry.rounded(entry.red), entry.rounded(entry.green), entry.rounded(entry.blue)});
    }
    return out;
}

void writeToStream(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<io::Stream*>(png_get_io_ptr(png));
    // Streams take at most 2 GiB a call; rows are far shorter.
    while (length > 0) {
        const auto piece = int32_t(std::min<png_size_t>(length, 1u << 30));
        if (out->write(data, piece) != piece)
            png_error(png, "the output stream refused the data");
        data += piece;
        length -= size_t(piece);
    }
}

// Owns libpng's two structures.
class PngWriteHandle {
public:
    PngWriteHandle() : m_png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr))
    {
        if (m_png)
            m_info = png_create_info_struct(m_png);
    }
    ~PngWriteHandle() { png_destroy_write_struct(m_png ? &m_png : nullptr, m_info ? &m_info : nullptr); }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The libpng calls, apart so that no object with a destructor lives in the
// frame that libpng's error handling (the standard longjmp, through
// png_jmpbuf) jumps back into.
bool writeImage(png_structp png, png_infop info, io::Stream* out, const std::vector<png_color>& palette,
                const std::vector<png_bytep>& rows, int32_t width, int32_t height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, writeToStream, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool Png8Writer::Write(const uint32_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    const size_t count = size_t(width) * size_t(height);
    const Quantised quantised = quantise(pixels, count);
    std::vector<uint8_t> indexes(count);
    for (size_t i = 0; i < count; ++i)
        indexes[i] = quantised.entryOf[size_t(binOf(pixels[i]))];
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[size_t(y)] = indexes.data() + size_t(y) * size_t(width);

    const PngWriteHandle handle;
    if (!handle.png()) {
        std::fputs("Png8Writer: could not create the write structure\n", stderr);
        return false;
    }
    if (!handle.info()) {
        std::fputs("Png8Writer: could not create the PNG info structure\n", stderr);
        return false;
    }
    return writeImage(handle.png(), handle.info(), m_out, quantised.palette, rows, width, height);
}

}  // namespace kx::ink
