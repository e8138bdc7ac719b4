#pragma once
// kx::ink::InkRenderer: draws the strokes of an ink document onto a canvas
// through the view transform and the point pipeline (a chase filter and four
// transformers, or the filter engine that drives them), and the paper with
// its grid. The clipboard's bitmap and serialised forms are made here too.
//
// One thread per renderer; the canvas and the filter engine are borrowed.

#include "qbink/geom/Transform.h"
#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/PointConsumer.h"
#include "qbink/ink/RasterCanvas.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kx::ink {

class InkRendererBase {
public:
    InkRendererBase();
    virtual ~InkRendererBase() = default;
    InkRendererBase(const InkRendererBase&) = delete;
    InkRendererBase& operator=(const InkRendererBase&) = delete;

    // Draws one stroke with its pen, cut to the clip (pixels).
    virtual void DrawStroke(const InkStroke& stroke, const InkPen& pen, const geom::Rect& clip, uint8_t alpha) = 0;
    // Every stroke whose flags & mask == value, in index order, opaque.
    void DrawStrokes(const InkData& ink, const geom::Rect& clip, uint32_t value, uint32_t mask);
    void DrawStrokeAt(const InkData& ink, int32_t index, const geom::Rect& clip, uint8_t alpha);

    geom::ScaleShiftTransform& view() { return m_view; }
    const geom::ScaleShiftTransform& view() const { return m_view; }
    Paper paper = Paper::libraryDefault();
    // Not owned; null draws stored points as they are.
    FilterEngine* filterEngine = nullptr;
    float unitsPerInch = 0;
    float unitsPerPixel = 0;

protected:
    // The consumer the stroke's points enter, after the pipeline is wired to
    // the canvas with the current view.
    PointConsumer* WirePipeline(PointConsumer& canvas, const InkPen& pen);
    // The stroke's bounds in pixels grown by the pen, and the pen width.
    geom::Rect StrokeBounds(const InkStroke& stroke, const InkPen& pen, float& width) const;
    uint32_t StrokeColour(const InkPen& pen) const;

private:
    geom::ScaleShiftTransform m_view{1.0, 1.0, 0, 0};
    ChasePointFilter<2> m_chase;
    PointTransformer<0, 3> m_smoothed;      // A: to the chase filter
    PointTransformer<0, 3> m_direct;        // B: to the canvas
    PointTransformer<8, 3> m_fineSmoothed;  // C
    PointTransformer<8, 3> m_fineDirect;    // D
};

template <typename Canvas>
class InkRenderer final : public InkRendererBase {
public:
    explicit InkRenderer(Canvas& canvas) : m_canvas(canvas) {}
    void DrawStroke(const InkStroke& stroke, const InkPen& pen, const geom::Rect& clip, uint8_t alpha) override;
    // Fills the rectangle with the paper colour and draws the grid over it.
    void DrawPaper(const geom::Rect& rect);

private:
    Canvas& m_canvas;
};

extern template class InkRenderer<win32::GDIRasterCanvas>;

// What the clipboard renderings draw: the ink and its page area.
struct RenderSource {
    const InkData* ink = nullptr;
    int32_t width = 0;   // document units
    int32_t height = 0;  // document units
    geom::Point origin;
    Paper paper = Paper::libraryDefault();
    int32_t factor = 1;  // resolution factor, document units per pixel
};

// A packed 24-bit bottom-up DIB (header and rows) of the page; nothing when
// the bitmap cannot be made.
std::optional<std::vector<uint8_t>> RenderDib(const RenderSource& source);
// The holder as an RMP document, enveloped or plain; nothing when writing fails.
std::optional<std::vector<uint8_t>> SerializeToGlobal(InkMessage& holder, bool enveloped);

}  // namespace kx::ink
