// Mouse strokes through the ink page's filter engines: the re-parametrising
// engine (resampling, smoothing, the provisional tail, storing compressed)
// and the trivial engine beside it. A stroke ten times longer should cost
// about ten times as much (target: at most twelve).

#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/repar/ReparFilterEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace kx::ink;

// A canvas that only counts.
class CountingCanvas final : public PointConsumer {
public:
    void putFirstPoint(const InkPoint&) override { ++points; }
    void putNextPoint(const InkPoint&) override { ++points; }
    void finalizeStroke() override {}
    bool setRollbackPoint() override { return true; }
    bool doRollback() override { return true; }
    bool doRollbackAll() override { return true; }
    int64_t points = 0;
};

class QuietView final : public EditView {
public:
    void OnEditChange(const EditChange&) override {}
    void OnRedrawAll() override {}
    void BeginLiveStroke(const InkPen&, const InkPoint*) override {}
    void AddLivePoints(const InkPoint*, int32_t) override {}
    void EndLiveStroke() override {}
    void StartPenInput() override {}
    void StopPenInput() override {}
    bool CanBeginStroke(const InputRecord&) override { return true; }
    void OnCaptureStroke(const void*) override {}
    void OnReleaseStroke(const void*) override {}
    void OnShapesPending() override {}
};

// A mouse circling at an even speed: steps of about nine units, so that a
// longer stroke is only more of the same.
std::vector<InkPoint> MouseStroke(int32_t count)
{
    std::vector<InkPoint> points;
    for (int32_t i = 0; i < count; ++i) {
        const double a = i * 0.003;
        const double r = 3000 + 500 * std::sin(i * 0.01);
        points.push_back(InkPoint{int32_t(30000 + r * std::cos(a)), int32_t(30000 + r * std::sin(a)), 128});
    }
    return points;
}

void DrawStrokes(benchmark::State& state, FilterEngine& engine)
{
    const std::vector<InkPoint> points = MouseStroke(int32_t(state.range(0)));
    QuietView view;
    CountingCanvas canvas;
    engine.view = &view;
    engine.outputs = {&canvas, &canvas, &canvas, &canvas};
    for (auto _ : state) {
        InkPage page;
        if (!page.createInk()) {
            state.SkipWithError("out of memory");
            return;
        }
        EditMedium medium;
        medium.AttachDocument(&page);
        medium.SetUnits(384.0f, 4.0f);
        engine.store = &medium;
        engine.setUnits(384.0f, 4.0f);
        engine.setInputRate(InputRate::Mouse);
        if (!engine.startStroke(medium.currentPen(), points.front()))
            state.SkipWithError("stroke refused");
        for (size_t i = 1; i < points.size(); ++i)
            engine.continueStroke(&points[i], 1);
        engine.endStroke(&points.back());
        engine.finishStroke();
        benchmark::DoNotOptimize(page.ink()->stroke(0).count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReparFilterEngineMouseStroke(benchmark::State& state)
{
    repar::ReparFilterEngine engine;
    DrawStrokes(state, engine);
}
BENCHMARK(BM_ReparFilterEngineMouseStroke)->Arg(2000)->Arg(20000);

void BM_TrivialFilterEngineMouseStroke(benchmark::State& state)
{
    TrivialFilterEngine engine;
    DrawStrokes(state, engine);
}
BENCHMARK(BM_TrivialFilterEngineMouseStroke)->Arg(2000)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
