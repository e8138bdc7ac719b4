#pragma once
// kx::ink::repar::ReparFilterEngine: the filter engine of the ink control.
// While a stroke is drawn it resamples, smooths and re-parametrises it and
// draws the committed samples with a provisional tail that is rolled back
// and redrawn as the stroke grows; at the end it stores the raw points, the
// re-parametrised samples or every n-th of them; a stored stroke is redrawn
// by its kind. The tuning comes from the process-wide parameters record.
//
// Borrowed: the store, view and outputs. One owner thread per engine.

#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/repar/FilteringParams.h"
#include "qbink/ink/repar/ReparCore.h"
#include "qbink/ink/repar/StrokeRestorer.h"

#include <memory>
#include <string>

namespace kx::ink::repar {

class ReparFilterEngine final : public FilterEngine {
public:
    // Also loads the parameters.
    ReparFilterEngine();
    ~ReparFilterEngine() override;
    ReparFilterEngine(const ReparFilterEngine&) = delete;
    ReparFilterEngine& operator=(const ReparFilterEngine&) = delete;

    void setUnits(float unitsPerInch, float unitsPerPixel) override;
    void setInputRate(int32_t hint) override;
    bool startStroke(const InkPen& pen, const InkPoint& first) override;
    bool continueStroke(const InkPoint* points, int32_t count) override;
    bool endStroke(const InkPoint* last) override;
    bool finishStroke() override;
    void restoreStroke(const InkStroke& stroke) override;

    bool isConfigured() const { return m_configured; }
    const FilteringParams& params() const { return m_params; }
    const ReparCore& core() const { return m_core; }
    float density() const { return m_density; }

private:
    void Reload();
    bool Apply();
    bool CoreInUse() const;
    CorePoint ToCore(const InkPoint& point) const;
    InkPoint FromCore(const CorePoint& point) const;
    InkPoint ToInk(const CorePoint& point) const;
    void Emit();
    void EmitTail();
    void StoreSamples();
    void RestoreDispatch(const InkStroke& stroke);
    void RestoreByFit(const InkStroke& stroke);
    void Log(const std::string& line) const;
    void SetLogging(bool on);

    FilteringParams m_params;
    bool m_configured = false;
    float m_strokeUpi = 0, m_strokeUpp = 0, m_currentUpi = 0, m_currentUpp = 0;
    float m_pressureFactor = 0;
    float m_density = 0.9f;
    bool m_inStroke = false;
    bool m_logging = false;
    // The jitter buffer.
    int32_t m_lastKeptX = 0, m_lastKeptY = 0;
    std::vector<InkPoint> m_kept;
    std::vector<InkPoint> m_stored;  // what the last stroke stored (for the redraw at its end)
    StrokeRestorer m_restorer;
    ReparCore m_core;
    // The emission state of one stroke.
    int32_t m_committed = 0;
    bool m_rollbackSet = false;
    bool m_started = false;
    InkPoint m_origin{};
    PointConsumer* m_active = nullptr;
};

}  // namespace kx::ink::repar
