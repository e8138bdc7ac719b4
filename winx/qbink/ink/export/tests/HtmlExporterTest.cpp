#include "qbink/ink/export/HtmlExporter.h"
#include "qbink/ink/export/PngWriter.h"
#include "qbink/ink/RmpWriter.h"

#include "testing/HersheyFont.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kx::ink::HtmlExporter;
using kx::ink::InkData;
using kx::ink::InkMessage;

// An enveloped RMP document of a page with the given strokes.
std::string pageDocument(int32_t width, int32_t height, uint32_t paper,
                         const std::vector<std::vector<std::pair<int32_t, int32_t>>>& strokes = {},
                         int32_t penWidth = 8)
{
    auto ink = InkData::create();
    const int32_t pen = ink->appendPen({kx::ink::BrushType::Pencil, penWidth, 0, 0x000000});
    for (const auto& points : strokes) {
        ink->beginStroke(pen, points[0].first, points[0].second, 255);
        for (size_t i = 1; i < points.size(); ++i)
            ink->addPoint(points[i].first, points[i].second, 255);
    }
    InkMessage message;
    message.ink = ink.get();
    message.sizeHor = width;
    message.sizeVer = height;
    message.paperColour = int32_t(paper);
    message.gridHor = 0;
    message.gridVer = 0;
    kx::io::MemFile file;
    EXPECT_TRUE(kx::ink::RmpWriter(file, true).write(message, nullptr));
    return file.content();
}

std::unique_ptr<HtmlExporter> exporterOf(const std::string& document, int32_t width)
{
    kx::io::MemReader in(document);
    return HtmlExporter::Create(in, 0, width);
}

// A palette PNG read back: its palette and one index per pixel.
struct DecodedPng {
    uint32_t width = 0, height = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> indexes;
};

DecodedPng decode(const std::string& bytes)
{
    struct Cursor {
        const std::string* bytes;
        size_t at = 0;
    } cursor{&bytes};
    DecodedPng out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the strip";
        return {};
    }
    png_set_read_fn(png, &cursor, [](png_structp p, png_bytep data, png_size_t length) {
        auto* c = static_cast<Cursor*>(png_get_io_ptr(p));
        if (c->at + length > c->bytes->size())
            png_error(p, "short");
        std::copy_n(c->bytes->data() + c->at, length, data);
        c->at += length;
    });
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    out.palette.assign(palette, palette + entries);
    out.indexes.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        png_read_row(png, out.indexes.data() + size_t(y) * out.width, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

std::string strip(const HtmlExporter& exporter, int32_t index)
{
    kx::io::MemFile out;
    EXPECT_TRUE(exporter.WriteStrip(index, out));
    return out.content();
}

TEST(HtmlExporterTest, StripCountsAndHeights)
{
    struct Case {
        int32_t pageWidth, pageHeight, width;
        int32_t count, stripHeight, lastHeight;
    };
    const Case cases[] = {
        {2560, 3000, 0, 10, 80, 30},
        {2560, 1000, 640, 4, 80, 10},
        {2560, 1000, 8192, 4, 1024, 128},
    };
    for (const auto& c : cases) {
        const auto exporter = exporterOf(pageDocument(c.pageWidth, c.pageHeight, 0xFFFFFF), c.width);
        ASSERT_TRUE(exporter) << c.width;
        ASSERT_EQ(exporter->GetStripCount(), c.count) << c.width;
        EXPECT_EQ(exporter->stripHeight(), c.stripHeight);
        if (c.width <= 640) {
            EXPECT_EQ(decode(strip(*exporter, c.count - 1)).height, uint32_t(c.lastHeight));
            kx::io::MemFile out;
            EXPECT_FALSE(exporter->WriteStrip(c.count, out));
            EXPECT_TRUE(out.content().empty());
        }
    }
}

TEST(HtmlExporterTest, WidthsOutOfRangeAreRefused)
{
    const std::string document = pageDocument(2560, 3000, 0xFFFFFF);
    for (int32_t width : {1, 7, HtmlExporter::kMaxWidth + 1})
        EXPECT_FALSE(exporterOf(document, width)) << width;
    const auto widest = exporterOf(pageDocument(2560, 10, 0xFFFFFF), HtmlExporter::kMaxWidth);
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->stripHeight(), 1);
    // The same width over a real page would be ten million images.
    EXPECT_FALSE(exporterOf(document, HtmlExporter::kMaxWidth));
}

TEST(HtmlExporterTest, HostilePageSizeIsFittedFirst)
{
    // A page one unit wide would ask for half a million images.
    const auto exporter = exporterOf(pageDocument(1, 61440, 0xFFFFFF, {{{100, 100}, {300, 200}}}), 2400);
    ASSERT_TRUE(exporter);
    EXPECT_EQ(exporter->pageWidth(), 640);
    EXPECT_EQ(exporter->pageHeight(), 220);
    EXPECT_LE(exporter->GetStripCount(), 3);
}

TEST(HtmlExporterTest, OneColourPageHasAOneEntryPalette)
{
    // The document keeps 0x00RRGGBB.
    const auto exporter = exporterOf(pageDocument(2560, 320, 0x336699), 640);
    ASSERT_TRUE(exporter);
    const DecodedPng png = decode(strip(*exporter, 0));
    ASSERT_EQ(png.palette.size(), 1u);
    EXPECT_EQ(png.palette[0].red, 0x33);
    EXPECT_EQ(png.palette[0].green, 0x66);
    EXPECT_EQ(png.palette[0].blue, 0x99);
}

TEST(HtmlExporterTest, StrokesLandInTheirStripAndPngcheckAcceptsEveryStrip)
{
    // A horizontal line at y = 400 units: pixel row 100 at scale 1/4, the
    // second strip's row 20.
    const auto exporter = exporterOf(pageDocument(2560, 1000, 0xFFFFFF, {{{400, 400}, {2000, 400}}}), 640);
    ASSERT_TRUE(exporter);
    const auto dir = std::filesystem::temp_directory_path() / ("coralink-strips-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (int32_t i = 0; i < exporter->GetStripCount(); ++i) {
        const std::string bytes = strip(*exporter, i);
        const DecodedPng png = decode(bytes);
        const bool inked = png.palette.size() > 1;
        EXPECT_EQ(inked, i == 1) << i;
        if (i == 1) {
            const uint8_t paper = png.indexes[0];
            EXPECT_NE(png.indexes[20 * 640 + 300], paper);
            EXPECT_EQ(png.indexes[60 * 640 + 300], paper);
        }
        const auto file = dir / ("strip" + std::to_string(i) + ".png");
        std::ofstream(file, std::ios::binary) << bytes;
        const std::string command = "pngcheck -q " + file.string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << file;
    }
    std::filesystem::remove_all(dir);
}

TEST(HtmlExporterTest, QuantiserKeepsTheMostUsedBinsAndMergesTheRest)
{
    // 300 distinct colours: 256 keep a palette entry, the rest are merged.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 300; ++i)
        for (uint32_t n = 0; n < (i < 256 ? 3u : 1u); ++n)
            pixels.push_back(((i & 0xF) << 4) | (((i >> 4) & 0xF) << 12) | ((i >> 8) << 20));
    // Two shades sharing one bin come out as their weighted mean.
    pixels.push_back(0x00F0F0F0);
    pixels.push_back(0x00F0F0F0);
    pixels.push_back(0x00F0F0F0);
    pixels.push_back(0x00FFFFFF);
    while (pixels.size() % 4)
        pixels.push_back(0);
    kx::io::MemFile out;
    ASSERT_TRUE(kx::ink::Png8Writer(out).Write(pixels.data(), 4, int32_t(pixels.size() / 4)));
    const DecodedPng png = decode(out.content());
    EXPECT_EQ(png.palette.size(), 256u);
    bool foundMean = false;
    for (const auto& entry : png.palette)
        foundMean |= entry.red == 0xF4 && entry.green == 0xF4 && entry.blue == 0xF4;
    EXPECT_TRUE(foundMean);
}

TEST(HtmlExporterTest, HersheyGlyphsInkTheirStrokesAndNothingElse)
{
    const auto glyphs = coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) +
                                                           "/rowmans.jhf");
    ASSERT_GE(glyphs.size(), 90u);
    // Glyphs ×2 in cells of 256 units, ten to a row; the page at a quarter
    // scale: a pen of 16 units is 4 pixels wide.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> strokes;
    for (size_t g = 0; g < 100 && g < glyphs.size(); ++g) {
        const int32_t cx = 128 + int32_t(g % 10) * 256, cy = 128 + int32_t(g / 10) * 256;
        for (const auto& run : glyphs[g].strokes) {
            std::vector<std::pair<int32_t, int32_t>> points;
            for (const auto& p : run)
                points.push_back({cx + 2 * p.x, cy + 2 * p.y});
            strokes.push_back(points);
        }
    }
    const auto exporter = exporterOf(pageDocument(2560, 2560, 0xFFFFFF, strokes, 16), 640);
    ASSERT_TRUE(exporter);

    // The whole page as "inked" flags.
    std::vector<bool> inked;
    for (int32_t i = 0; i < exporter->GetStripCount(); ++i) {
        const DecodedPng png = decode(strip(*exporter, i));
        for (const uint8_t index : png.indexes) {
            const png_color& c = png.palette[index];
            inked.push_back(c.red + c.green + c.blue < 3 * 200);
        }
    }
    ASSERT_EQ(inked.size(), 640u * 640u);
    auto at = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < 640 && y < 640 && inked[size_t(y) * 640 + x]; };
    auto near = [&](double px, double py, int32_t reach) {
        for (int32_t dy = -reach; dy <= reach; ++dy)
            for (int32_t dx = -reach; dx <= reach; ++dx)
                if (at(int32_t(px) + dx, int32_t(py) + dy))
                    return true;
        return false;
    };
    std::vector<std::pair<double, double>> vertices;
    for (const auto& points : strokes)
        for (const auto& [x, y] : points)
            vertices.push_back({x / 4.0, y / 4.0});
    for (const auto& [x, y] : vertices)
        EXPECT_TRUE(near(x, y, 4)) << x << "," << y;
    // Paper far from every segment stays paper.
    auto distanceToStrokes = [&](double px, double py) {
        double best = 1e9;
        for (const auto& points : strokes) {
            for (size_t i = 0; i < points.size(); ++i) {
                const double ax = points[i].first / 4.0, ay = points[i].second / 4.0;
                const auto& b = points[i + 1 < points.size() ? i + 1 : i];
                const double bx = b.first / 4.0, by = b.second / 4.0;
                const double lx = bx - ax, ly = by - ay, len = lx * lx + ly * ly;
                const double t = len > 0 ? std::clamp(((px - ax) * lx + (py - ay) * ly) / len, 0.0, 1.0) : 0.0;
                best = std::min(best, std::hypot(px - (ax + t * lx), py - (ay + t * ly)));
            }
        }
        return best;
    };
    int32_t strayInk = 0;
    for (int32_t y = 0; y < 640; y += 3)
        for (int32_t x = 0; x < 640; x += 3)
            if (at(x, y) && distanceToStrokes(x + 0.5, y + 0.5) > 8)
                ++strayInk;
    EXPECT_EQ(strayInk, 0);
}

}  // namespace
