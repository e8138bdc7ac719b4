#include "qbink/ink/repar/ReparFilterEngine.h"
#include "qbink/geom/Numeric.h"

#include "platform/Clock.h"
#include "qbink/ink/repar/FilteringEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kx::ink::repar {

namespace {

const char* KindName(int32_t kind)
{
    switch (kind) {
    case StrokeKind::Original: return "Original";
    case StrokeKind::Filtered: return "Filtered";
    case StrokeKind::Compressed: return "Compressed";
    default: return "Unknown";
    }
}

const char* MethodName(int32_t method)
{
    switch (method) {
    case Method::None: return "NoFilter";
    case Method::Chase: return "ChaseFilter";
    case Method::Repar: return "ReparFilter";
    case Method::Restore: return "Restore";
    default: return "Unknown";
    }
}

// A stopwatch on the high-resolution counter.
class PerfTimer {
public:
    PerfTimer()
    {
        if (!QueryPerformanceFrequency(&m_frequency) || !QueryPerformanceCounter(&m_start))
            m_frequency = 0;
    }
    double seconds() const
    {
        LONGLONG now = 0;
        if (m_frequency <= 0 || !QueryPerformanceCounter(&now))
            return 0;
        return double(now - m_start) / double(m_frequency);
    }

private:
    LONGLONG m_frequency = 0;
    LONGLONG m_start = 0;
};

}  // namespace

ReparFilterEngine::ReparFilterEngine()
{
    Reload();
}

ReparFilterEngine::~ReparFilterEngine()
{
    SetLogging(false);
}

void ReparFilterEngine::Log(const std::string& line) const
{
    if (m_logging)
        FilteringEnvironment::instance().log(uintptr_t(this), line);
}

void ReparFilterEngine::SetLogging(bool on)
{
    FilteringEnvironment& environment = FilteringEnvironment::instance();
    if (on && !m_logging)
        m_logging = environment.acquireLog();
    else if (!on && m_logging) {
        environment.releaseLog();
        m_logging = false;
    }
}

void ReparFilterEngine::Reload()
{
    if (m_inStroke)
        return;
    m_configured = false;
    FilteringEnvironment& environment = FilteringEnvironment::instance();
    const FilteringEnvironment::LoadResult loaded = environment.load();
    m_params = loaded.params;
    if (loaded.fileRead) {
        SetLogging(m_params.logLevel > 0);
        environment.flushPerf(uintptr_t(this));
    }
    if (loaded.failed)
        return environment.report("Failed loading filtering parameters.\r\n" + loaded.failure);
    if (!Apply())
        environment.report("Failed loading filtering parameters.\r\n");
}

bool ReparFilterEngine::Apply()
{
    m_density = m_params.density;
    std::vector<gfl::algo::CurveFilter::Kernel> kernels;
    gfl::algo::CurveFilter::Margins margins;
    if (m_params.pipeline == 1) {
        // The fast pipeline: one 1 2 1 kernel at the three samples before the newest.
        for (int32_t offset = 0; offset < 3; ++offset) {
            kernels.push_back(gfl::algo::CurveFilter::fastKernel());
            kernels.back().offset = offset;
        }
        margins = gfl::algo::CurveFilter::fastMargins();
    } else {
        if (!gfl::algo::CurveFilter::parse(m_params.kernelList, kernels))
            return false;
        margins = gfl::algo::CurveFilter::margins(kernels);
    }
    m_core.configure(std::move(kernels), margins, m_params.protectedEnds, m_params.spacing);
    m_core.setDensity(m_density);
    m_configured = true;
    return true;
}

void ReparFilterEngine::setUnits(float unitsPerInch, float unitsPerPixel)
{
    m_currentUpi = unitsPerInch;
    m_currentUpp = unitsPerPixel;
}

void ReparFilterEngine::setInputRate(int32_t hint)
{
    if (hint <= 0)
        return;
    m_density = m_params.density * 120.0f / float(hint);
    m_core.setDensity(m_density);
}

bool ReparFilterEngine::CoreInUse() const
{
    return m_params.storedKind == StrokeKind::Filtered || m_params.storedKind == StrokeKind::Compressed ||
           m_params.display == Method::Repar;
}

CorePoint ReparFilterEngine::ToCore(const InkPoint& point) const
{
    return CorePoint{geom::saturate32((int64_t(point.x) - m_origin.x) * 256), geom::saturate32((int64_t(point.y) - m_origin.y) * 256),
                     geom::saturate32(std::llround(double(point.pressure) * m_pressureFactor * 256))};
}

// High precision for the live outputs.
InkPoint ReparFilterEngine::FromCore(const CorePoint& point) const
{
    uint8_t pressure = kNoPressure;
    if (m_pressureFactor != 0) {
        const int64_t v = (int64_t(std::trunc(double(point.p) / m_pressureFactor)) + 128) >> 8;
        pressure = uint8_t(v <= 0 ? 1 : std::min<int64_t>(v, 255));
    }
    return InkPoint{geom::saturate32(int64_t(m_origin.x) * 256 + point.x), geom::saturate32(int64_t(m_origin.y) * 256 + point.y),
                    pressure};
}

// Ink precision for the store.
InkPoint ReparFilterEngine::ToInk(const CorePoint& point) const
{
    InkPoint ink = FromCore(point);
    ink.x = geom::saturate32(((int64_t(point.x) + 127) >> 8) + m_origin.x);
    ink.y = geom::saturate32(((int64_t(point.y) + 127) >> 8) + m_origin.y);
    return ink;
}

bool ReparFilterEngine::startStroke(const InkPen& pen, const InkPoint& first)
{
    EngineOperation operation;
    if (!store || m_inStroke)
        return false;
    if (FilteringEnvironment::instance().fileChanged())
        Reload();
    if (!m_configured) {
        if (!store->BeginStroke(pen, first, StrokeKind::Original))
            return false;
        if (view)
            view->BeginLiveStroke(pen, &first);
        m_inStroke = true;
        return true;
    }
    m_lastKeptX = first.x;
    m_lastKeptY = first.y;
    if (!store->BeginStroke(pen, first, uint8_t(m_params.storedKind)))
        return false;
    m_strokeUpi = m_currentUpi;
    m_strokeUpp = m_currentUpp;
    m_pressureFactor = m_params.pressureFactor > 0 ? m_currentUpp * m_params.pressureFactor : 0;
    m_origin = first;
    m_stored.assign(1, first);
    if (m_params.pressureFactor <= 0)
        m_origin.pressure = kNoPressure;
    m_core.reset();
    m_committed = 0;
    m_rollbackSet = false;
    m_started = false;
    m_active = nullptr;
    if (view) {
        view->BeginLiveStroke(pen, nullptr);
        if (CoreInUse()) {
            Log("Online repar algorithm activated (UPI=" + kx::fixedText(m_strokeUpi) + ",UPP=" + kx::fixedText(m_strokeUpp) +
                ",PressureFactor=" + kx::fixedText(m_pressureFactor) + ").\r\n");
            m_core.setUnits(m_strokeUpi, m_strokeUpp, m_currentUpi, m_currentUpp);
            m_core.setPassCount(1);
            m_core.addPoint(ToCore(first));
        }
        switch (m_params.display) {
        case Method::None:
        case Method::Chase:
            m_active = outputs[m_params.display == Method::None ? 1 : 0];
            if (m_active)
                m_active->putFirstPoint(first);
            break;
        case Method::Repar:
            m_active = outputs[3];
            if (m_core.process() > 0)
                Emit();
            break;
        default:
            break;  // the window filter draws nothing while the pen moves
        }
        view->AddLivePoints(nullptr, 0);
    }
    m_inStroke = true;
    return true;
}

bool ReparFilterEngine::continueStroke(const InkPoint* points, int32_t count)
{
    EngineOperation operation;
    if (count <= 0)
        return true;
    if (!store || !m_inStroke)
        return false;
    if (!m_configured) {
        const int32_t kept = store->AddPoints(points, count);
        if (kept > 0 && view)
            view->AddLivePoints(store->LastStrokePoints(kept), kept);
        return true;
    }
    m_kept.clear();
    for (int32_t i = 0; i < count; ++i) {
        const InkPoint& point = points[i];
        if (std::llabs(int64_t(point.x) - m_lastKeptX) > 1 || std::llabs(int64_t(point.y) - m_lastKeptY) > 1) {
            m_kept.push_back(point);
            m_lastKeptX = point.x;
            m_lastKeptY = point.y;
        }
    }
    if (m_kept.empty())
        return true;
    const int32_t kept = int32_t(m_kept.size());
    if (m_params.storedKind == StrokeKind::Original) {
        store->AddPoints(m_kept.data(), kept);
        m_stored.insert(m_stored.end(), m_kept.begin(), m_kept.end());
    }
    if (view) {
        if (CoreInUse())
            for (const InkPoint& point : m_kept)
                m_core.addPoint(ToCore(point));
        if (m_params.display == Method::None || m_params.display == Method::Chase) {
            if (m_active)
                m_active->putPoints(m_kept.data(), kept);
        } else if (m_params.display == Method::Repar) {
            if (m_core.process() > 0 || m_params.trail == Trail::Full || m_params.trail == Trail::Org)
                Emit();
        }
        view->AddLivePoints(nullptr, 0);
    }
    return true;
}

bool ReparFilterEngine::endStroke(const InkPoint* last)
{
    if (!store || !m_inStroke)
        return false;
    if (!m_configured) {
        if (last && store->EndStroke(*last) && view)
            view->AddLivePoints(last, 1);
        m_inStroke = false;
        return true;
    }
    if (last && m_params.storedKind == StrokeKind::Original && store->EndStroke(*last))
        m_stored.push_back(*last);
    if (view) {
        if (CoreInUse()) {
            if (last)
                m_core.addPoint(ToCore(*last));
            m_core.finalise();
        }
        if (m_params.display == Method::None || m_params.display == Method::Chase) {
            if (last && m_active)
                m_active->putNextPoint(*last);
        } else if (m_params.display == Method::Repar) {
            Emit();
        }
        view->AddLivePoints(nullptr, 0);
    }
    if (m_params.storedKind != StrokeKind::Original)
        StoreSamples();
    m_inStroke = false;
    if (m_params.refresh && view) {
        if (m_active)
            m_active->doRollbackAll();
        m_active = nullptr;
        if (!m_stored.empty()) {
            InkStroke stroke{};
            stroke.points = m_stored.data();
            stroke.count = int32_t(m_stored.size());
            stroke.f = uint8_t(m_params.storedKind);
            stroke.ui = m_strokeUpi;
            stroke.upp = m_strokeUpp;
            RestoreDispatch(stroke);
        }
    }
    return true;
}

void ReparFilterEngine::StoreSamples()
{
    for (int32_t pass = 0; pass < m_params.extraIterOnDraw; ++pass)
        m_core.sweep();
    int32_t c = m_params.storedKind == StrokeKind::Compressed ? std::max(1, m_params.degree) : 1;
    if (m_params.iterAfter > 0) {
        m_core.thin(c);
        for (int32_t pass = 0; pass < m_params.iterAfter; ++pass)
            m_core.sweep();
        c = 1;
    }
    m_stored.assign(1, m_origin);
    const int32_t samples = m_core.sampleCount();
    if (samples == 0 || m_core.resampled().empty()) {
        store->EndStroke(m_origin);
        return;
    }
    const size_t leading = size_t(m_core.margins().leading);
    const std::vector<CorePoint>& resampled = m_core.resampled();
    std::vector<InkPoint> points;
    for (int32_t i = 0; i + 1 < samples; ++i)
        if (c <= 1 || i % c == 0)
            points.push_back(ToInk(resampled[leading + size_t(i) + 1]));
    const InkPoint last = ToInk(resampled[leading + size_t(samples) - 1]);
    if (!points.empty())
        store->AddPoints(points.data(), int32_t(points.size()));
    store->EndStroke(last);
    m_stored.insert(m_stored.end(), points.begin(), points.end());
    if (points.empty() || points.back().x != last.x || points.back().y != last.y)
        m_stored.push_back(last);
}

bool ReparFilterEngine::finishStroke()
{
    if (!view)
        return false;
    if (m_configured && m_active) {
        m_active->finalizeStroke();
        m_active = nullptr;
    }
    view->EndLiveStroke();
    FilteringEnvironment::instance().showPending();
    return true;
}

void ReparFilterEngine::Emit()
{
    if (!m_active)
        return;
    if (!m_started) {
        m_active->putFirstPoint(FromCore(CorePoint{0, 0, m_core.input().front().p}));
        m_committed = 1;
        m_rollbackSet = false;
        m_started = true;
    }
    const std::vector<CorePoint>& output = m_core.output();
    const int32_t count = int32_t(output.size());
    const int32_t holdBack = std::clamp(m_core.margins().holdBack, 0, count);
    const int32_t limit = m_core.state() < 4 ? count - holdBack : count;
    if (m_committed < limit) {
        if (m_rollbackSet) {
            m_active->doRollback();
            m_rollbackSet = false;
        }
        for (int32_t i = m_committed; i < limit; ++i)
            m_active->putNextPoint(FromCore(output[size_t(i)]));
        m_committed = limit;
    }
    EmitTail();
}

// The provisional tail after the committed samples, replaced as a whole
// each time: only committed points stay on the canvas.
void ReparFilterEngine::EmitTail()
{
    struct Range {
        const std::vector<CorePoint>* points = nullptr;
        size_t start = 0;
        size_t end = 0;
    };
    const std::vector<CorePoint>& output = m_core.output();
    const std::vector<CorePoint>& resampled = m_core.resampled();
    const std::vector<CorePoint>& input = m_core.input();
    const std::vector<int64_t>& lengths = m_core.inputLengths();
    const bool finalised = m_core.state() >= CoreState::Finalising;
    const size_t leading = size_t(m_core.margins().leading);
    const size_t committed = size_t(std::max(m_committed, 0));
    const int64_t lastPosition = m_core.positions().empty() ? 0 : m_core.positions()[leading + output.size() - 1];
    Range ranges[3];
    const int32_t trail = m_params.trail;
    if (trail == Trail::Approx || trail == Trail::Full)
        ranges[0] = {&output, committed, output.size()};
    if (trail == Trail::Repar)
        ranges[1] = {&resampled, leading + committed, leading + output.size()};
    if (!finalised && !input.empty() && trail == Trail::Full) {
        // Cumulative lengths grow strictly: the first beyond the last sample.
        const size_t first = size_t(std::upper_bound(lengths.begin(), lengths.end(), lastPosition) - lengths.begin());
        ranges[2] = {&input, first, input.size()};
    }
    if (!finalised && !input.empty() && trail == Trail::Org) {
        const size_t count = output.size();
        const size_t at = count - std::min(size_t(std::max(m_core.margins().holdBack, 0)), count);
        const int64_t below = m_core.positions()[std::min(at, m_core.positions().size() - 1)];
        const auto limit = std::upper_bound(lengths.begin(), lengths.end(), lastPosition);
        const size_t k = size_t(std::lower_bound(lengths.begin(), limit, below) - lengths.begin());
        ranges[2] = {&input, k + 1, input.size()};
    }
    if (m_rollbackSet) {
        m_active->doRollback();
        m_rollbackSet = false;
    }
    if (std::all_of(std::begin(ranges), std::end(ranges), [](const Range& r) { return r.start >= r.end; }))
        return;
    if (!m_active->setRollbackPoint())
        return;
    m_rollbackSet = true;
    for (const Range& range : ranges)
        for (size_t i = range.start; i < range.end; ++i)
            m_active->putNextPoint(FromCore((*range.points)[i]));
}

void ReparFilterEngine::restoreStroke(const InkStroke& stroke)
{
    if (FilteringEnvironment::instance().fileChanged())
        Reload();
    if (!m_configured)
        return replay(outputs[0], stroke, true);
    m_strokeUpi = stroke.ui;
    m_strokeUpp = stroke.upp;
    m_pressureFactor = m_params.pressureFactor > 0 ? stroke.upp * m_params.pressureFactor : 0;
    m_core.setPassCount(1 + m_params.extraIterOnLoad);
    RestoreDispatch(stroke);
    if (m_active)
        m_active->finalizeStroke();
    m_active = nullptr;
}

void ReparFilterEngine::RestoreDispatch(const InkStroke& stroke)
{
    if (m_inStroke || stroke.count < 1)
        return;
    const int32_t method = m_params.methodForKind(stroke.f);
    Log(std::string("Restoring stroke (kind='") + KindName(stroke.f) + "',upi='" + kx::fixedText(stroke.ui) + "',upp='" +
        kx::fixedText(stroke.upp) + "', pressureFactor='" + kx::fixedText(m_pressureFactor) + "'): method = " +
        MethodName(method) + ".\r\n");
    const PerfTimer timer;
    m_origin = stroke.points[0];
    int category = 0;
    switch (method) {
    case Method::None:
        replay(outputs[1], stroke, false);
        m_active = outputs[1];
        break;
    case Method::Chase:
        replay(outputs[0], stroke, false);
        m_active = outputs[0];
        category = 1;
        break;
    case Method::Repar:
        m_core.setUnits(m_strokeUpi, m_strokeUpp, m_currentUpi, m_currentUpp);
        m_core.reset();
        for (const InkPoint& point : InkData::points(stroke))
            m_core.addPoint(ToCore(point));
        m_core.finalise();
        m_active = outputs[3];
        m_started = false;
        m_committed = 0;
        m_rollbackSet = false;
        Emit();
        category = 2;
        break;
    case Method::Restore:
        RestoreByFit(stroke);
        category = 3;
        break;
    default:
        break;
    }
    FilteringEnvironment::instance().addPerf(category, stroke.count, timer.seconds());
}

void ReparFilterEngine::RestoreByFit(const InkStroke& stroke)
{
    std::vector<CorePoint> points;
    points.reserve(size_t(stroke.count));
    for (const InkPoint& point : InkData::points(stroke))
        points.push_back(ToCore(point));
    const auto ratio = [](float recorded, float current) {
        return recorded == 0 || current == 0 ? 1.0f : recorded / current;
    };
    const RestorationRow row =
        m_params.restoration.lookup(ratio(m_strokeUpi, m_currentUpi), ratio(m_strokeUpp, m_currentUpp));
    Log("RstParamsTable matched row: DUPI='" + kx::fixedText(row.dupi) + "', DUPP='" + kx::fixedText(row.dupp) +
        "', DParam='" + std::to_string(row.dparam) + "', FW='" + std::to_string(row.fw) + "', nIter='" +
        std::to_string(row.niter) + "'.\r\n");
    const auto drawStored = [&](PointConsumer* output) {
        m_active = output;
        if (!output)
            return;
        output->putFirstPoint(stroke.points[0]);
        output->putPoints(stroke.points + 1, stroke.count - 1);
    };
    if (row.dparam < 1 || row.fw < 3 || row.niter < 1)
        return drawStored(outputs[1]);
    if (!m_restorer.restore(points, row))
        return drawStored(outputs[0]);
    m_active = outputs[3];
    if (!m_active)
        return;
    const std::vector<CorePoint>& smoothed = m_restorer.smoothed();
    m_active->putFirstPoint(FromCore(CorePoint{0, 0, points.front().p}));
    for (size_t i = 1; i < smoothed.size(); ++i)
        m_active->putNextPoint(FromCore(smoothed[i]));
}

}  // namespace kx::ink::repar
