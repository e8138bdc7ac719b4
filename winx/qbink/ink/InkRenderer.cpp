#include "qbink/ink/InkRenderer.h"

#include "qbink/geom/Numeric.h"
#include "qbink/io/Stream.h"
#include "qbink/ink/RmpWriter.h"

#include <algorithm>
#include <cmath>

namespace kx::ink {

using geom::Rect;

InkRendererBase::InkRendererBase()
{
    m_smoothed.next = &m_chase;
    m_fineSmoothed.next = &m_chase;
}

PointConsumer* InkRendererBase::WirePipeline(PointConsumer& canvas, const InkPen& pen)
{
    for (auto* transformer : {&m_smoothed, &m_direct})
        transformer->transform = m_view;
    for (auto* transformer : {&m_fineSmoothed, &m_fineDirect})
        transformer->transform = m_view;
    m_chase.next = &canvas;
    m_direct.next = &canvas;
    m_fineDirect.next = &canvas;
    if (pen.flags & PenFlag::Shape)
        return &m_direct;
    if (!filterEngine)
        return &m_smoothed;
    filterEngine->outputs = {&m_smoothed, &m_direct, &m_fineSmoothed, &m_fineDirect};
    filterEngine->setUnits(unitsPerInch, unitsPerPixel);
    return nullptr;
}

Rect InkRendererBase::StrokeBounds(const InkStroke& stroke, const InkPen& pen, float& width) const
{
    Rect r = m_view.mapRect({stroke.left, stroke.top, stroke.right, stroke.bottom});
    width = (pen.flags & PenFlag::WidthInPixels) ? float(pen.width) : float(pen.width * m_view.scaleX());
    const int32_t grow = int32_t(std::ceil(width / 2 + 1));
    r.left = geom::saturate32(int64_t(r.left) - grow);
    r.top = geom::saturate32(int64_t(r.top) - grow);
    r.right = geom::saturate32(int64_t(r.right) + grow + 1);
    r.bottom = geom::saturate32(int64_t(r.bottom) + grow + 1);
    return r;
}

uint32_t InkRendererBase::StrokeColour(const InkPen& pen) const
{
    return pen.type == BrushType::Whiter ? paper.paperColour : swapRedBlue(uint32_t(pen.colour));
}

void InkRendererBase::DrawStrokes(const InkData& ink, const Rect& clip, uint32_t value, uint32_t mask)
{
    for (int32_t i = 0; i < ink.strokeCount(); ++i)
        if ((ink.stroke(i).flags & mask) == value)
            DrawStrokeAt(ink, i, clip, 255);
}

void InkRendererBase::DrawStrokeAt(const InkData& ink, int32_t index, const Rect& clip, uint8_t alpha)
{
    if (index < 0 || index >= ink.strokeCount())
        return;
    const InkStroke& stroke = ink.stroke(index);
    if (stroke.pen < 0 || stroke.pen >= ink.penCount() || stroke.count < 1)
        return;
    DrawStroke(stroke, ink.pen(stroke.pen), clip, alpha);
}

template <typename Canvas>
void InkRenderer<Canvas>::DrawStroke(const InkStroke& stroke, const InkPen& pen, const Rect& clip, uint8_t alpha)
{
    float width = 0;
    const Rect bounds = StrokeBounds(stroke, pen, width);
    if (!geom::rectsOverlap(bounds, clip))
        return;
    PointConsumer* entry = WirePipeline(m_canvas, pen);
    const Rect cut{std::max(bounds.left, clip.left), std::max(bounds.top, clip.top),
                   std::min(bounds.right, clip.right), std::min(bounds.bottom, clip.bottom)};
    if (!m_canvas.SelectPen(pen.type, width, StrokeColour(pen), alpha) || !m_canvas.SetClip(cut))
        return;
    if (!entry) {
        filterEngine->setInputRate(InputRate::Restore);
        filterEngine->restoreStroke(stroke);
    } else {
        replay(entry, stroke, true);
    }
    m_canvas.FlushTiles();
}

namespace {

// Lines at origin + n × step (rounded) that reach into [from, to), given
// their thickness.
template <typename Draw>
void drawRules(double origin, double step, int32_t thickness, int32_t from, int32_t to, Draw draw)
{
    double n = std::floor((from - origin) / step) - 1;
    for (;; n += 1) {
        const auto at = int32_t(std::lround(origin + n * step));
        const int32_t first = at - thickness / 2;
        if (first >= to)
            break;
        if (first + thickness > from)
            draw(at);
    }
}

}  // namespace

template <typename Canvas>
void InkRenderer<Canvas>::DrawPaper(const Rect& rect)
{
    if (rect.isEmpty())
        return;
    m_canvas.FillColor(paper.paperColour, rect);
    m_canvas.SetLineBrush(paper.gridColour);
    const double rows = paper.gridHor * view().scaleY();
    if (paper.gridHor != 0 && rows > 1)
        drawRules(view().shiftY(), rows, m_canvas.horizontalLineWidth(), rect.top, rect.bottom,
                  [&](int32_t y) { m_canvas.DrawHorizontalLine(y, rect.left, rect.right); });
    const double columns = paper.gridVer * view().scaleX();
    if (paper.gridVer != 0 && columns > 1)
        drawRules(view().shiftX(), columns, m_canvas.verticalLineWidth(), rect.left, rect.right,
                  [&](int32_t x) { m_canvas.DrawVerticalLine(x, rect.top, rect.bottom); });
    m_canvas.DeleteLineBrush();
}

template class InkRenderer<win32::GDIRasterCanvas>;

namespace {

void putLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

void putLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

}  // namespace

std::optional<std::vector<uint8_t>> RenderDib(const RenderSource& source)
{
    if (!source.ink || source.factor <= 0)
        return std::nullopt;
    win32::GDIRasterCanvas canvas;
    InkRenderer<win32::GDIRasterCanvas> renderer(canvas);
    renderer.paper = source.paper;
    const double scale = 1.0 / source.factor;
    renderer.view().setScaleX(scale);
    renderer.view().setScaleY(scale);
    geom::Point size{source.width, source.height};
    renderer.view().apply(size);
    if (!canvas.Resize(size.x, size.y))
        return std::nullopt;
    renderer.view().setShiftX(-(source.origin.x / source.factor));
    renderer.view().setShiftY(-(source.origin.y / source.factor));
    const Rect all{0, 0, size.x, size.y};
    renderer.DrawPaper(all);
    renderer.view().setShiftX(0);
    renderer.view().setShiftY(0);
    renderer.DrawStrokes(*source.ink, all, 0, StrokeFlag::Hidden);

    const int32_t w = size.x, h = size.y;
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> dib;
    dib.reserve(40 + stride * size_t(h));
    putLe32(dib, 40);
    putLe32(dib, uint32_t(w));
    putLe32(dib, uint32_t(h));
    putLe16(dib, 1);
    putLe16(dib, 24);
    putLe32(dib, 0);  // BI_RGB
    putLe32(dib, 0);
    putLe32(dib, 3780);
    putLe32(dib, 3780);
    putLe32(dib, 0);
    putLe32(dib, 0);
    for (int32_t row = h - 1; row >= 0; --row) {
        const size_t start = dib.size();
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t word = canvas.pixel(x, row);
            dib.push_back(uint8_t(word));
            dib.push_back(uint8_t(word >> 8));
            dib.push_back(uint8_t(word >> 16));
        }
        dib.resize(start + stride, 0);
    }
    return dib;
}

std::optional<std::vector<uint8_t>> SerializeToGlobal(InkMessage& holder, bool enveloped)
{
    io::MemFile file;
    if (!RmpWriter(file, enveloped).write(holder, nullptr))
        return std::nullopt;
    const std::string& bytes = file.content();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace kx::ink
