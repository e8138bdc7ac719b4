#pragma once
// What the ink page reports to the window that shows it, and the sink the
// filter engines write strokes into.

#include "qbink/geom/Transform.h"
#include "qbink/ink/InkData.h"

#include <cstdint>

namespace kx::ink {

namespace EditChangeBit {
inline constexpr uint32_t StrokesChanged = 0x1;  // `dirty` holds the changed strokes' bounds
inline constexpr uint32_t ExtentChanged = 0x2;   // page width or height changed
inline constexpr uint32_t SelectionChanged = 0x4;
inline constexpr uint32_t StateChanged = 0x8;  // tool, pen, read-only or shape mode
}  // namespace EditChangeBit

// The changes of one operation, in document units.
struct EditChange {
    uint32_t what = 0;
    geom::Rect dirty;
};

// The pointer event an ink page gets: the point, modifier bits (bit 0 add to
// the selection, bit 1 subtract), the source's identity and its sampling
// hint for the filter engine.
struct InputRecord {
    InkPoint point{};
    uint32_t modifiers = 0;
    const void* source = nullptr;
    int32_t inputRate = 40;
};

class EditView {
public:
    virtual ~EditView() = default;
    virtual void OnEditChange(const EditChange& change) = 0;
    virtual void OnRedrawAll() = 0;
    // Live feedback of the stroke being drawn; `first` may be null.
    virtual void BeginLiveStroke(const InkPen& pen, const InkPoint* first) = 0;
    virtual void AddLivePoints(const InkPoint* points, int32_t count) = 0;
    virtual void EndLiveStroke() = 0;
    virtual void StartPenInput() = 0;
    virtual void StopPenInput() = 0;
    // False refuses the stroke (the window then drags the selection).
    virtual bool CanBeginStroke(const InputRecord& input) = 0;
    virtual void OnCaptureStroke(const void* source) = 0;
    virtual void OnReleaseStroke(const void* source) = 0;
    virtual void OnShapesPending() = 0;
};

// Where a filter engine writes the stroke being drawn.
class StrokeSink {
public:
    virtual ~StrokeSink() = default;
    virtual bool BeginStroke(const InkPen& pen, const InkPoint& first, uint8_t kind) = 0;
    // The number of points kept.
    virtual int32_t AddPoints(const InkPoint* points, int32_t count) = 0;
    // Whether the point was appended.
    virtual bool EndStroke(const InkPoint& last) = 0;
    // The last n points of the stroke being drawn.
    virtual const InkPoint* LastStrokePoints(int32_t n) = 0;
};

}  // namespace kx::ink
