// The shape library per stroke: the Hershey glyphs of two fonts, scaled to
// pen size and densified, each recognised alone with the full path and
// regularisation, as automatic shapes recognise every stroke.

#include "qbink/include/VellShape2Api.h"
#include "qbink/vellshape2/tables/TableEngine.h"
#include "testing/HersheyFont.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<ShapePoint>> GlyphStrokes(const char* font)
{
    std::vector<std::vector<ShapePoint>> strokes;
    const auto glyphs =
        coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/" + font);
    for (const auto& glyph : glyphs) {
        for (const auto& corners : glyph.strokes) {
            std::vector<ShapePoint> stroke;
            for (size_t i = 0; i + 1 < corners.size(); ++i) {
                const double dx = 20.0 * (corners[i + 1].x - corners[i].x), dy = 20.0 * (corners[i + 1].y - corners[i].y);
                const int n = std::max(1, int(std::hypot(dx, dy) / 4));
                for (int k = 0; k < n; ++k)
                    stroke.push_back(ShapePoint{int16_t(std::lround(20 * corners[i].x + dx * k / n)),
                                                int16_t(std::lround(20 * corners[i].y + dy * k / n))});
            }
            if (!corners.empty())
                stroke.push_back(ShapePoint{int16_t(20 * corners.back().x), int16_t(20 * corners.back().y)});
            strokes.push_back(std::move(stroke));
        }
    }
    return strokes;
}

void BM_RecogniseStroke(benchmark::State& state, const char* font)
{
    const auto strokes = GlyphStrokes(font);
    if (strokes.empty()) {
        state.SkipWithError("hershey-fonts-data is not installed");
        return;
    }
    Shaper* shaper = InitShaper();
    size_t i = 0;
    for (auto _ : state) {
        const auto& stroke = strokes[i++ % strokes.size()];
        benchmark::DoNotOptimize(AddStroke2Shaper(shaper, uint16_t(stroke.size()), stroke.data(), 0xC));
        if (GetShapeNum(shaper) > 64)
            ResetShaper(shaper);
    }
    DestroyShaper(shaper);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK_CAPTURE(BM_RecogniseStroke, markers, "markers.jhf");
BENCHMARK_CAPTURE(BM_RecogniseStroke, cursive, "cursive.jhf");

// One alignment of a page: 32 zig-zag polylines of `vertices` points each
// (3 x boxes + all vertices anchors: 32 x 32 = 1024, 32 x 64 = 2048, and
// 32 x 65 just above the cap, where the alignment is skipped), or 32
// rectangles in a grid. The engine's tables grow with the square of the
// anchors; the counter gives their bytes.
void BM_AlignPage(benchmark::State& state)
{
    const int vertices = int(state.range(0));
    std::vector<std::vector<ShapePoint>> drawn;
    std::vector<uint16_t> kinds;
    for (int s = 0; s < 32; ++s) {
        std::vector<ShapePoint> points;
        const int x0 = (s % 8) * 400, y0 = (s / 8) * 300;
        if (vertices == 0) {
            const int16_t l = int16_t(x0), t = int16_t(y0), r = int16_t(x0 + 200 + s % 3), b = int16_t(y0 + 120 + s % 5);
            points = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
            kinds.push_back(ShapeKindParallelogram);
        } else {
            for (int k = 0; k < vertices; ++k)
                points.push_back({int16_t(x0 + k * 5), int16_t(y0 + (k % 2 ? 40 + s % 3 : 0))});
            kinds.push_back(ShapeKindPolyline);
        }
        drawn.push_back(points);
    }
    vellshape::CTableEngine engine;
    std::vector<std::vector<ShapePoint>> points;
    std::vector<std::vector<uint16_t>> indexes;
    for (const auto& d : drawn) {
        indexes.emplace_back(d.size());
        for (size_t k = 0; k < d.size(); ++k)
            indexes.back()[k] = uint16_t(k);
    }
    for (auto _ : state) {
        state.PauseTiming();
        points = drawn;
        engine.Begin(false, 1024);
        for (size_t s = 0; s < points.size(); ++s) {
            vellshape::TableEntry entry;
            entry.pointCount = int16_t(points[s].size());
            entry.points = points[s].data();
            entry.kind = kinds[s];
            entry.inkCount = uint16_t(drawn[s].size());
            entry.inkPoints = drawn[s].data();
            entry.pointIndexes = indexes[s].data();
            entry.secondPoints = drawn[s].data();
            engine.Add(entry);
        }
        state.ResumeTiming();
        engine.Run(0x201);
        engine.BuildDisposition();
    }
    const double anchors = vertices == 0 ? 96.0 : 32.0 * vertices;
    state.counters["anchors"] = anchors;
    state.counters["table_bytes"] = anchors <= 2048 ? 16.0 * anchors * anchors : 0.0;
}

BENCHMARK(BM_AlignPage)->Arg(0)->Arg(32)->Arg(64)->Arg(65)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
