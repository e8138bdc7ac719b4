#pragma once
// kx::ink::InkData: the ink of one page in memory, compact plain records
// that are cheap to append to while the user draws.
//
// Points live in blocks chained from the newest (the head) to the oldest.
// The points of one stroke are contiguous inside one block, the last stroke
// always in the head block; a stroke that outgrows the head either doubles
// the block in place (when it is the block's only stroke) or moves to a new
// head block. Strokes keep their order of creation; hiding never moves one.
// Indexes of strokes and pens are positions in their arrays, and every
// stroke's pen exists.
//
// Results are ints: an index or count, or a negative code (kOutOfRange,
// kOutOfMemory, kNoStroke); a failed operation changes nothing.
//
// Ownership: the container owns its blocks and arrays; it belongs to one
// owner (a page, an importer, the exporter) and one thread.

#include "qbink/geom/Transform.h"
#include "qbink/kx/RecordArray.h"

#include <cstdint>
#include <memory>
#include <span>

namespace kx::ink {

inline constexpr int32_t kOutOfRange = -1;
inline constexpr int32_t kOutOfMemory = -6;
inline constexpr int32_t kNoStroke = -7;

// Pressure of a point without pressure information (full pressure).
inline constexpr uint8_t kNoPressure = 255;

struct InkPoint {
    int32_t x;
    int32_t y;
    uint8_t pressure;
};

struct PointBlock {
    PointBlock* next;  // the next older block, or null
    int32_t capacity;
    InkPoint* points() { return reinterpret_cast<InkPoint*>(this + 1); }
};

namespace StrokeFlag {
inline constexpr uint32_t Hidden = 1u << 0;
inline constexpr uint32_t Selected = 1u << 1;
inline constexpr uint32_t Highlighted = 1u << 2;
inline constexpr uint32_t HasPressure = 1u << 3;
inline constexpr uint32_t ProvisionalShape = 1u << 16;
}  // namespace StrokeFlag

// Stroke kinds (the f field).
namespace StrokeKind {
inline constexpr uint8_t Original = 1;
inline constexpr uint8_t Filtered = 2;
inline constexpr uint8_t Compressed = 3;
}  // namespace StrokeKind

struct InkStroke {
    InkPoint* points;  // the first point, inside `block`
    int32_t count;
    uint32_t flags;
    int32_t tag;
    int32_t pen;
    int32_t left, top, right, bottom;  // inclusive box of the points
    float ui;                          // units per inch of the drawing view
    float upp;                         // units per pixel of that view
    PointBlock* block;
    uint8_t f;  // StrokeKind

    bool isHidden() const { return flags & StrokeFlag::Hidden; }
};

// Brush types.
namespace BrushType {
inline constexpr int16_t None = 0;
inline constexpr int16_t Pencil = 1;
inline constexpr int16_t Pen = 2;
inline constexpr int16_t Whiter = 3;
inline constexpr int16_t Marker = 5;
}  // namespace BrushType

namespace PenFlag {
inline constexpr uint32_t Shape = 1u << 0;        // a recognised shape
inline constexpr uint32_t WidthInPixels = 1u << 1;  // times the page factor for bounds
}  // namespace PenFlag

struct InkPen {
    int16_t type;
    int32_t width;
    uint32_t flags;
    int32_t colour;  // 0x00RRGGBB; not used for Whiter

    // The pen rule of findOrAddPen.
    bool matches(const InkPen& other) const;
};

class InkData {
public:
    static constexpr int32_t kFirstBlockPoints = 340;
    static constexpr int32_t kStrokeGrowth = 256;
    static constexpr int32_t kPenGrowth = 64;

    // A new empty container; null when memory runs out (nothing leaks).
    static std::unique_ptr<InkData> create();
    ~InkData();
    InkData(const InkData&) = delete;
    InkData& operator=(const InkData&) = delete;

    // Empties strokes and pens and frees every block but the head.
    void clear();
    int32_t strokeCount() const { return m_strokes.count(); }
    int32_t penCount() const { return m_pens.count(); }
    // Null when there is no stroke.
    InkStroke* lastStroke();
    InkStroke& stroke(int32_t index) { return m_strokes[index]; }
    const InkStroke& stroke(int32_t index) const { return m_strokes[index]; }
    const InkPen& pen(int32_t index) const { return m_pens[index]; }

    int32_t appendPen(const InkPen& pen);
    int32_t findOrAddPen(const InkPen& pen);
    // Appends a stroke with its first point; the new stroke count.
    int32_t beginStroke(int32_t pen, int32_t x, int32_t y, uint8_t pressure, int32_t tag = 0);
    // Adds a point to the last stroke; its index within the stroke.
    int32_t addPoint(int32_t x, int32_t y, uint8_t pressure);
    // Removes strokes a..a+n-1; 0, or kOutOfRange.
    int32_t removeStrokes(int32_t first, int32_t n);
    // The next stroke at or after the cursor that is not hidden, the cursor
    // moved past it; null at the end.
    const InkStroke* nextVisibleStroke(int32_t& cursor) const;
    // The points of a stroke, in order.
    static std::span<const InkPoint> points(const InkStroke& stroke) { return {stroke.points, size_t(stroke.count)}; }

    static void setStrokeUi(InkStroke& stroke, float ui) { stroke.ui = ui; }
    static void setStrokeUpp(InkStroke& stroke, float upp) { stroke.upp = upp; }
    static void setStrokeF(InkStroke& stroke, uint8_t f) { stroke.f = f; }
    static void startBounds(InkStroke& stroke, int32_t x, int32_t y);
    static void extendBounds(InkStroke& stroke, int32_t x, int32_t y);

    // The head block (for the block-growth rules' tests and the exporters).
    const PointBlock* headBlock() const { return m_head; }

private:
    InkData() = default;
    InkPoint* NextFree();
    bool MakeRoom(InkStroke& last);
    void FreeBlocksNewerThan(PointBlock* keep);

    PointBlock* m_head = nullptr;
    RecordArrayOf<InkStroke> m_strokes;
    RecordArrayOf<InkPen> m_pens;
};

}  // namespace kx::ink
