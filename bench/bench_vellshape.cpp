// The shape library per stroke: the Hershey glyphs of two fonts, scaled to
// pen size and densified, each recognised alone with the full path and
// regularisation, as automatic shapes recognise every stroke.

#include "qbink/include/VellShape2Api.h"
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

}  // namespace

BENCHMARK_MAIN();
