// The ink tuning file on outside input: the parser never fails unsafely,
// and whatever it accepts (kernel lists, restoration rows, protected ends)
// drives the re-parametrisation core and the restoration without crashing,
// dividing by zero or looping without end.

#include "qbink/ink/repar/CurveWindowFilter.h"
#include "qbink/ink/repar/FilteringParams.h"
#include "qbink/ink/repar/ReparCore.h"
#include "qbink/ink/repar/StrokeRestorer.h"

#include <cstdint>
#include <string_view>
#include <vector>

using namespace kx::ink::repar;

namespace {

// A small hook-shaped stroke in core units.
const std::vector<CorePoint>& Stroke()
{
    static const std::vector<CorePoint> points = [] {
        std::vector<CorePoint> made;
        for (int i = 0; i < 24; ++i)
            made.push_back(CorePoint{i * 7 * 256, (i * i % 50) * 256, (100 + i) * 10});
        return made;
    }();
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FilterOptionsParser parser;
    if (!parser.parseText(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const FilteringParams params = parser.result();
    std::vector<gfl::algo::CurveFilter::Kernel> kernels;
    if (params.pipeline == 0 && gfl::algo::CurveFilter::parse(params.kernelList, kernels)) {
        ReparCore core;
        core.configure(kernels, gfl::algo::CurveFilter::margins(kernels), params.protectedEnds, params.spacing);
        core.setDensity(params.density * 3);
        core.setUnits(384, 4, 384, 4);
        core.setPassCount(1 + (params.extraIterOnLoad & 3));
        core.reset();
        for (const CorePoint& point : Stroke()) {
            core.addPoint(point);
            core.process();
        }
        core.finalise();
        core.sweep();
        core.thin(params.degree > 0 ? params.degree : 1);
        core.sweep();
    }
    StrokeRestorer restorer;
    restorer.restore(Stroke(), params.restoration.lookup(1.0f, 1.0f));
    return 0;
}
