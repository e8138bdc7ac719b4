#pragma once
// Filter engines stand between pointer input, the stroke stored in the
// document and the live drawing: they decide which points are stored, in
// which form, and which are drawn while the pen moves.
//
// Outputs (set by the live renderer; not owned):
//   0  ink precision, smoothed (transformer, chase filter, canvas)
//   1  ink precision, as is
//   2  high precision (8 fraction bits), smoothed
//   3  high precision, as is
// The store, the view and the outputs are borrowed; one thread.

#include "qbink/ink/edit/EditView.h"
#include "qbink/ink/PointConsumer.h"

#include <array>

namespace kx::ink {

// Sampling hints of the pointer sources.
namespace InputRate {
inline constexpr int32_t Mouse = 40;
inline constexpr int32_t Pen = 160;
inline constexpr int32_t Restore = 20;
}  // namespace InputRate

class FilterEngine {
public:
    virtual ~FilterEngine() = default;
    virtual void setUnits(float unitsPerInch, float unitsPerPixel);
    virtual void setInputRate(int32_t hint);
    virtual bool startStroke(const InkPen& pen, const InkPoint& first) = 0;
    virtual bool continueStroke(const InkPoint* points, int32_t count) = 0;
    // `last` may be null (the stroke ended abruptly).
    virtual bool endStroke(const InkPoint* last) = 0;
    virtual bool finishStroke() = 0;
    // Draws a stored stroke through the outputs.
    virtual void restoreStroke(const InkStroke& stroke) = 0;

    StrokeSink* store = nullptr;
    EditView* view = nullptr;
    std::array<PointConsumer*, 4> outputs{};
};

// Stores every point as it comes and draws through output 0.
class TrivialFilterEngine final : public FilterEngine {
public:
    bool startStroke(const InkPen& pen, const InkPoint& first) override;
    bool continueStroke(const InkPoint* points, int32_t count) override;
    bool endStroke(const InkPoint* last) override;
    bool finishStroke() override;
    void restoreStroke(const InkStroke& stroke) override;
};

}  // namespace kx::ink
