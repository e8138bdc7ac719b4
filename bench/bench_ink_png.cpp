// PNG output of ink pages: the exporter's strips of a dense 2560 × 15360
// page, and its 8-bit palette writer beside libpng writing the same pixels
// as RGB at compression level 9 (target: at most twice libpng's time).
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/InkRenderer.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/ink/export/HtmlExporter.h"
#include "qbink/ink/export/PngWriter.h"
#include "qbink/io/Stream.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <vector>

namespace {

// Handwriting-like loops over the whole page, line after line.
std::unique_ptr<kx::ink::InkData> densePage()
{
    auto ink = kx::ink::InkData::create();
    const int32_t pen = ink->appendPen({kx::ink::BrushType::Pencil, 8, 0, 0x202080});
    for (int32_t line = 0; line < 120; ++line) {
        for (int32_t word = 0; word < 12; ++word) {
            const int32_t x0 = 40 + word * 200, y0 = 60 + line * 128;
            ink->beginStroke(pen, x0, y0, 200);
            for (int32_t i = 1; i < 60; ++i)
                ink->addPoint(x0 + i * 3, int32_t(y0 + 40 * std::sin(i * 0.5)), uint8_t(150 + i));
        }
    }
    return ink;
}

std::string denseDocument()
{
    auto ink = densePage();
    kx::ink::InkMessage message;
    message.ink = ink.get();
    message.sizeHor = 2560;
    message.sizeVer = 15360;
    kx::io::MemFile out;
    (void)kx::ink::RmpWriter(out, true).write(message, nullptr);
    return out.content();
}

// One strip's pixels, 2560 × 320, as the exporter renders them.
const std::vector<uint32_t>& stripPixels()
{
    static const std::vector<uint32_t> pixels = [] {
        auto ink = densePage();
        kx::ink::win32::GDIRasterCanvas canvas;
        kx::ink::InkRenderer<kx::ink::win32::GDIRasterCanvas> renderer(canvas);
        canvas.Resize(2560, 320);
        renderer.DrawPaper({0, 0, 2560, 320});
        renderer.DrawStrokes(*ink, {0, 0, 2560, 320}, 0, kx::ink::StrokeFlag::Hidden);
        return std::vector<uint32_t>(canvas.pixels(), canvas.pixels() + 2560 * 320);
    }();
    return pixels;
}

void BM_ExporterStrips(benchmark::State& state)
{
    const std::string document = denseDocument();
    for (auto _ : state) {
        kx::io::MemReader in(document);
        const auto exporter = kx::ink::HtmlExporter::Create(in, 0, 2560);
        for (int32_t i = 0; i < exporter->GetStripCount(); ++i) {
            kx::io::MemFile out;
            benchmark::DoNotOptimize(exporter->WriteStrip(i, out));
        }
    }
}
BENCHMARK(BM_ExporterStrips)->Unit(benchmark::kMillisecond);

void BM_Png8Writer(benchmark::State& state)
{
    const auto& pixels = stripPixels();
    for (auto _ : state) {
        kx::io::MemFile out;
        benchmark::DoNotOptimize(kx::ink::Png8Writer(out).Write(pixels.data(), 2560, 320));
    }
}
BENCHMARK(BM_Png8Writer)->Unit(benchmark::kMillisecond);

void BM_LibpngRgbLevel9(benchmark::State& state)
{
    const auto& pixels = stripPixels();
    std::vector<uint8_t> rgb;
    for (const uint32_t v : pixels) {
        rgb.push_back(uint8_t(v >> 16));
        rgb.push_back(uint8_t(v >> 8));
        rgb.push_back(uint8_t(v));
    }
    for (auto _ : state) {
        std::string out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t length) {
                static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), length);
            },
            nullptr);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, 2560, 320, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 320; ++y)
            png_write_row(png, rgb.data() + size_t(y) * 2560 * 3);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_LibpngRgbLevel9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
