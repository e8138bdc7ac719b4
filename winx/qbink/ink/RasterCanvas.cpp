#include "qbink/ink/RasterCanvas.h"

#include "qbink/geom/Numeric.h"

#include <algorithm>
#include <new>

namespace kx::ink {

using geom::Rect;

namespace {

constexpr int32_t kTile = 16;

Rect intersect(const Rect& a, const Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

aadraw::MonoStrokeBuffer& mono(aadraw::StrokeBuffer& buffer)
{
    return static_cast<aadraw::MonoStrokeBuffer&>(buffer);
}

}  // namespace

RasterCanvas::~RasterCanvas()
{
    // Tile buffers point to the pen: they go first.
    DropTiles();
}

// ---- pens and tiles -----------------------------------------------------

bool RasterCanvas::SelectPen(int32_t brushType, float width, uint32_t colour, uint8_t alpha)
{
    DropTiles();
    m_pen.reset();
    const uint32_t rgb = swapRedBlue(colour);
    switch (brushType) {
    case BrushType::Pencil:
        m_pen.reset(new (std::nothrow) aadraw::RoundPen(width, rgb, alpha));
        break;
    case BrushType::Pen: {
        const float half = width / 2;
        const float nib = width - half;
        m_pen.reset(new (std::nothrow) aadraw::SlantPen(half, nib, -nib, rgb, alpha));
        break;
    }
    case BrushType::Marker:
        m_pen.reset(new (std::nothrow) aadraw::RoundPen(width, rgb, uint8_t((alpha >> 1) & 0x7F)));
        break;
    default:  // Whiter and unknown types are opaque
        m_pen.reset(new (std::nothrow) aadraw::RoundPen(width, rgb, 255));
        break;
    }
    return m_pen != nullptr;
}

bool RasterCanvas::SetClip(const Rect& clip)
{
    DropTiles();
    m_clip = clip;
    if (clip.isEmpty())
        return true;
    m_tileColumns = ((clip.right - 1) >> 4) - (clip.left >> 4) + 1;
    m_tileRows = ((clip.bottom - 1) >> 4) - (clip.top >> 4) + 1;
    try {
        m_tiles.resize(size_t(m_tileColumns) * size_t(m_tileRows));
    } catch (const std::bad_alloc&) {
        m_tileColumns = m_tileRows = 0;
        return false;
    }
    return true;
}

void RasterCanvas::DropTiles()
{
    m_tiles.clear();
    m_tileColumns = m_tileRows = 0;
    m_dirty.clear();
    m_copied.clear();
    m_allDirty = false;
}

Rect RasterCanvas::TileRect(int32_t index) const
{
    const int32_t left = (m_clip.left & ~(kTile - 1)) + (index % m_tileColumns) * kTile;
    const int32_t top = (m_clip.top & ~(kTile - 1)) + (index / m_tileColumns) * kTile;
    return {left, top, left + kTile, top + kTile};
}

void RasterCanvas::SaveBackground(Tile& tile, const Rect& rect)
{
    const Rect inside = intersect(rect, {0, 0, m_width, m_height});
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        std::copy_n(m_pixels + size_t(y) * m_width + inside.left, inside.right - inside.left,
                    tile.background.get() + (y - rect.top) * kTile + (inside.left - rect.left));
}

void RasterCanvas::RestoreBackground(const Tile& tile, const Rect& rect)
{
    if (!tile.background || !m_pixels)
        return;
    const Rect inside = intersect(rect, {0, 0, m_width, m_height});
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        std::copy_n(tile.background.get() + (y - rect.top) * kTile + (inside.left - rect.left),
                    inside.right - inside.left, m_pixels + size_t(y) * m_width + inside.left);
}

bool RasterCanvas::FetchTile(int32_t index, const Rect& tileRect)
{
    Tile& tile = m_tiles[size_t(index)];
    auto& manager = aadraw::StandardStrokeManager::instance();
    if (!tile.coverage) {
        tile.coverage = manager.Create(*m_pen, tileRect);
        if (!tile.coverage)
            return false;
    }
    if (m_mode == 0) {
        m_allDirty = true;
        return true;
    }
    if (!tile.background && m_pixels) {
        tile.background.reset(new (std::nothrow) uint32_t[kTile * kTile]);
        if (!tile.background)
            return false;
        SaveBackground(tile, tileRect);
    }
    if (m_mode == 2 && !m_copied.contains(index)) {
        tile.copy = manager.Clone(*tile.coverage);
        if (!tile.copy)
            return false;
        m_copied.insert(index);
    }
    m_dirty.insert(index);
    return true;
}

// ---- points -------------------------------------------------------------

void RasterCanvas::putFirstPoint(const InkPoint& point)
{
    m_last = point;
    DrawSegment(point);
}

void RasterCanvas::putNextPoint(const InkPoint& point)
{
    DrawSegment(point);
}

void RasterCanvas::putPoints(const InkPoint* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        DrawSegment(points[i]);
}

void RasterCanvas::DrawSegment(const InkPoint& to)
{
    const InkPoint from = m_last;
    m_last = to;
    if (!m_pen || m_tiles.empty())
        return;
    const int32_t size = m_pen->dabSize();
    const int32_t lo = size >> 1, hi = (size + 1) >> 1;
    const Rect box{(std::min(from.x, to.x) >> 3) - lo, (std::min(from.y, to.y) >> 3) - lo,
                   (std::max(from.x, to.x) >> 3) + hi, (std::max(from.y, to.y) >> 3) + hi};
    if (!geom::rectsOverlap(box, m_clip))
        return;
    const Rect cut = intersect(box, m_clip);
    const int32_t originX = m_clip.left & ~(kTile - 1), originY = m_clip.top & ~(kTile - 1);
    for (int32_t ty = cut.top & ~(kTile - 1); ty <= ((cut.bottom - 1) & ~(kTile - 1)); ty += kTile) {
        for (int32_t tx = cut.left & ~(kTile - 1); tx <= ((cut.right - 1) & ~(kTile - 1)); tx += kTile) {
            const int32_t index = (ty - originY) / kTile * m_tileColumns + (tx - originX) / kTile;
            if (!FetchTile(index, {tx, ty, tx + kTile, ty + kTile}))
                return;  // out of memory: the rest of the segment is dropped
            auto& buffer = mono(*m_tiles[size_t(index)].coverage);
            buffer.lastX = from.x;
            buffer.lastY = from.y;
            buffer.lastPressure = from.pressure;
            m_pen->DrawSegment(buffer, to.x, to.y, to.pressure);
            buffer.lastX = to.x;
            buffer.lastY = to.y;
            buffer.lastPressure = to.pressure;
        }
    }
}

// ---- rollback -----------------------------------------------------------

bool RasterCanvas::setRollbackPoint()
{
    // Copies of an earlier saved point would take the drawing back too far.
    for (int32_t index : m_copied)
        m_tiles[size_t(index)].copy.reset();
    m_copied.clear();
    m_savedLast = m_last;
    m_mode = 2;
    return true;
}

bool RasterCanvas::doRollback()
{
    for (int32_t index : m_copied) {
        Tile& tile = m_tiles[size_t(index)];
        if (!tile.copy)
            continue;
        tile.coverage = std::move(tile.copy);
        RestoreBackground(tile, TileRect(index));
        m_dirty.insert(index);
    }
    m_copied.clear();
    m_last = m_savedLast;
    m_mode = 1;
    return true;
}

bool RasterCanvas::doRollbackAll()
{
    for (size_t index = 0; index < m_tiles.size(); ++index) {
        Tile& tile = m_tiles[index];
        RestoreBackground(tile, TileRect(int32_t(index)));
        if (tile.coverage)
            tile.coverage->Clear();
        tile.copy.reset();
    }
    m_dirty.clear();
    m_copied.clear();
    m_mode = 1;
    return true;
}

void RasterCanvas::KeepBackgrounds()
{
    if (m_pixels)
        m_mode = 1;
}

void RasterCanvas::FlushTiles()
{
    if (!m_pixels)
        return;
    auto flush = [this](int32_t index) {
        const Tile& tile = m_tiles[size_t(index)];
        if (!tile.coverage)
            return;
        if (tile.background) {
            const Rect rect = TileRect(index);
            tile.coverage->CompositeOver({kTile, kTile, tile.background.get()}, -rect.left, -rect.top, image(), 0, 0);
        } else {
            tile.coverage->CompositeInto(image(), 0, 0, m_clip);
        }
    };
    if (m_allDirty) {
        for (size_t index = 0; index < m_tiles.size(); ++index)
            flush(int32_t(index));
    } else {
        for (int32_t index : m_dirty)
            flush(index);
    }
    m_dirty.clear();
    m_allDirty = false;
}

void RasterCanvas::RestoreTiles()
{
    if (!m_pixels)
        return;
    for (size_t index = 0; index < m_tiles.size(); ++index)
        RestoreBackground(m_tiles[index], TileRect(int32_t(index)));
    ReleaseTiles();
}

void RasterCanvas::ReleaseTiles()
{
    DropTiles();
    m_mode = 0;
}

// ---- the canvas with its own pixels -------------------------------------

namespace win32 {

bool GDIRasterCanvas::Resize(int32_t width, int32_t height)
{
    ReleaseTiles();
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_pixels = nullptr;
    m_width = m_height = 0;
    if (width <= 0 || height <= 0)
        return false;
    try {
        m_bits.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_pixels = m_bits.data();
    return true;
}

void GDIRasterCanvas::FillColor(uint32_t colour, const Rect& rect)
{
    const Rect inside = intersect(rect, {0, 0, m_width, m_height});
    const uint32_t rgb = swapRedBlue(colour);
    for (int32_t y = inside.top; y < inside.bottom; ++y)
        std::fill_n(m_pixels + size_t(y) * m_width + inside.left, inside.right - inside.left, rgb);
}

void GDIRasterCanvas::SetLineBrush(uint32_t colour)
{
    m_lineColour = colour;
    m_hasLineBrush = true;
}

void GDIRasterCanvas::DeleteLineBrush()
{
    m_hasLineBrush = false;
}

void GDIRasterCanvas::SetLineWidths(int32_t vertical, int32_t horizontal)
{
    m_verticalLineWidth = vertical;
    m_horizontalLineWidth = horizontal;
}

void GDIRasterCanvas::DrawHorizontalLine(int32_t y, int32_t x0, int32_t x1)
{
    if (!m_hasLineBrush)
        return;
    const int32_t t = m_horizontalLineWidth;
    FillColor(m_lineColour, {x0, y - t / 2, x1, y - t / 2 + t});
}

void GDIRasterCanvas::DrawVerticalLine(int32_t x, int32_t y0, int32_t y1)
{
    if (!m_hasLineBrush)
        return;
    const int32_t t = m_verticalLineWidth;
    FillColor(m_lineColour, {x - t / 2, y0, x - t / 2 + t, y1});
}

}  // namespace win32

// ---- the update meter ---------------------------------------------------

void UpdateMeter::Grow(Rect& rect, const InkPoint& point)
{
    rect.left = std::min(rect.left, point.x);
    rect.top = std::min(rect.top, point.y);
    rect.right = std::max(rect.right, point.x);
    rect.bottom = std::max(rect.bottom, point.y);
}

void UpdateMeter::putFirstPoint(const InkPoint& point)
{
    next->putFirstPoint(point);
    m_stroke = {point.x, point.y, point.x, point.y};
    m_strokeEmpty = false;
    if (m_isPending)
        Grow(m_pending, point);
    else
        m_pending = {point.x, point.y, point.x, point.y};
    m_last = point;
    m_savedActive = false;
    m_isPending = true;
}

void UpdateMeter::putPoints(const InkPoint* points, int32_t count)
{
    next->putPoints(points, count);
    if (count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i) {
        Grow(m_pending, points[i]);
        if (m_savedActive)
            Grow(m_sinceSaved, points[i]);
    }
    if (m_strokeEmpty) {
        m_stroke = m_pending;
        m_strokeEmpty = false;
    } else {
        m_stroke = {std::min(m_stroke.left, m_pending.left), std::min(m_stroke.top, m_pending.top),
                    std::max(m_stroke.right, m_pending.right), std::max(m_stroke.bottom, m_pending.bottom)};
    }
    m_last = points[count - 1];
    m_isPending = true;
}

void UpdateMeter::putNextPoint(const InkPoint& point)
{
    next->putNextPoint(point);
    Grow(m_pending, point);
    if (m_strokeEmpty) {
        m_stroke = {point.x, point.y, point.x, point.y};
        m_strokeEmpty = false;
    } else {
        Grow(m_stroke, point);
    }
    if (m_savedActive)
        Grow(m_sinceSaved, point);
    m_last = point;
    m_isPending = true;
}

bool UpdateMeter::setRollbackPoint()
{
    if (!next->setRollbackPoint())
        return false;
    m_savedLast = m_last;
    m_savedStroke = m_stroke;
    m_sinceSaved = {m_last.x, m_last.y, m_last.x, m_last.y};
    m_savedActive = true;
    return true;
}

bool UpdateMeter::doRollback()
{
    if (!next->doRollback())
        return false;
    m_pending = m_sinceSaved;
    m_last = m_savedLast;
    m_stroke = m_savedStroke;
    m_isPending = true;
    m_savedActive = false;
    return true;
}

bool UpdateMeter::doRollbackAll()
{
    if (!next->doRollbackAll())
        return false;
    m_pending = m_stroke;
    m_strokeEmpty = true;
    m_isPending = true;
    m_savedActive = false;
    return true;
}

bool UpdateMeter::TakeDirtyRect(Rect& rect)
{
    if (!m_isPending)
        return false;
    rect = m_pending;
    m_pending = {m_last.x, m_last.y, m_last.x, m_last.y};
    m_isPending = false;
    return true;
}

}  // namespace kx::ink
