#pragma once
// The canvases strokes are drawn on. kx::ink::RasterCanvas draws the
// anti-aliased pens tile by tile (16 × 16 pixels) into 32-bit pixels and can
// take back what was drawn since a saved point; GDIRasterCanvas owns those
// pixels (top-down rows, 0x00RRGGBB) and adds fills and grid lines.
// kx::ink::UpdateMeter records the bounds of what passes to the canvas.
//
// Points arrive in 1/8 pixel. One thread per canvas.

#include "qbink/aadraw/AaDraw.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/PointConsumer.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace kx::ink {

class RasterCanvas : public PointConsumer {
public:
    RasterCanvas() = default;
    ~RasterCanvas() override;
    RasterCanvas(const RasterCanvas&) = delete;
    RasterCanvas& operator=(const RasterCanvas&) = delete;

    void putFirstPoint(const InkPoint& point) override;
    void putPoints(const InkPoint* points, int32_t count) override;
    void putNextPoint(const InkPoint& point) override;
    void finalizeStroke() override {}
    bool setRollbackPoint() override;
    bool doRollback() override;
    bool doRollbackAll() override;

    // Brush type, width in pixels, COLORREF, alpha.
    bool SelectPen(int32_t brushType, float width, uint32_t colour, uint8_t alpha);
    int32_t GetDabSize() const { return m_pen ? m_pen->dabSize() : 0; }
    // A fresh tile list over the rectangle.
    bool SetClip(const geom::Rect& clip);
    void KeepBackgrounds();
    void FlushTiles();
    void RestoreTiles();
    void ReleaseTiles();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    const uint32_t* pixels() const { return m_pixels; }
    int32_t mode() const { return m_mode; }

protected:
    aadraw::Image image() const { return {m_width, m_height, m_pixels}; }

    int32_t m_width = 0;
    int32_t m_height = 0;
    geom::Rect m_clip;
    uint32_t* m_pixels = nullptr;  // owned by the subclass

private:
    struct Tile {
        std::unique_ptr<aadraw::StrokeBuffer> coverage;
        std::unique_ptr<aadraw::StrokeBuffer> copy;
        std::unique_ptr<uint32_t[]> background;  // 16 × 16 words
    };

    void DrawSegment(const InkPoint& to);
    // The tile's buffers as the mode asks; false when memory runs out.
    bool FetchTile(int32_t index, const geom::Rect& tileRect);
    geom::Rect TileRect(int32_t index) const;
    void SaveBackground(Tile& tile, const geom::Rect& rect);
    void RestoreBackground(const Tile& tile, const geom::Rect& rect);
    void DropTiles();

    std::unique_ptr<aadraw::MonoBrush> m_pen;
    InkPoint m_last{};
    InkPoint m_savedLast{};
    std::vector<Tile> m_tiles;
    int32_t m_tileColumns = 0;
    int32_t m_tileRows = 0;
    std::set<int32_t> m_dirty;
    bool m_allDirty = false;
    std::set<int32_t> m_copied;
    int32_t m_mode = 0;
};

namespace win32 {

// The canvas with its own pixel bitmap, as the Windows version kept a DIB
// section in a memory device context.
class GDIRasterCanvas final : public RasterCanvas {
public:
    // False, leaving the canvas without pixels, for a size <= 0.
    bool Resize(int32_t width, int32_t height);
    // Fills the rectangle (cut to the bitmap) with a COLORREF.
    void FillColor(uint32_t colour, const geom::Rect& rect);
    void SetLineBrush(uint32_t colour);
    void DrawHorizontalLine(int32_t y, int32_t x0, int32_t x1);
    void DrawVerticalLine(int32_t x, int32_t y0, int32_t y1);
    void DeleteLineBrush();
    void SetLineWidths(int32_t vertical, int32_t horizontal);
    int32_t horizontalLineWidth() const { return m_horizontalLineWidth; }
    int32_t verticalLineWidth() const { return m_verticalLineWidth; }

    uint32_t pixel(int32_t x, int32_t y) const { return m_bits[size_t(y) * m_width + x]; }

private:
    std::vector<uint32_t> m_bits;
    uint32_t m_lineColour = 0;
    bool m_hasLineBrush = false;
    int32_t m_verticalLineWidth = 1;
    int32_t m_horizontalLineWidth = 1;
};

}  // namespace win32

// Forwards everything and records, in 1/8 pixel, the bounds drawn since the
// last TakeDirtyRect, for the live stroke's invalidation.
class UpdateMeter final : public PointFilter {
public:
    using PointFilter::PointFilter;

    void putFirstPoint(const InkPoint& point) override;
    void putPoints(const InkPoint* points, int32_t count) override;
    void putNextPoint(const InkPoint& point) override;
    void finalizeStroke() override { next->finalizeStroke(); }
    bool setRollbackPoint() override;
    bool doRollback() override;
    bool doRollbackAll() override;

    bool TakeDirtyRect(geom::Rect& rect);

private:
    static void Grow(geom::Rect& rect, const InkPoint& point);

    geom::Rect m_pending;
    bool m_isPending = false;
    geom::Rect m_stroke;
    bool m_strokeEmpty = true;
    InkPoint m_last{};
    InkPoint m_savedLast{};
    geom::Rect m_savedStroke;
    geom::Rect m_sinceSaved;
    bool m_savedActive = false;
};

}  // namespace kx::ink
