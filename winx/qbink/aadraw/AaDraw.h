#pragma once
// Pressure-sensitive, anti-aliased strokes. A pen is a dab (a round spot or a
// slanted nib) whose size follows the point pressure; a segment is drawn by
// stamping dabs at every pixel centre of its major axis into an 8-bit
// coverage buffer, where overlapping dabs combine by maximum so a
// translucent stroke stays evenly translucent. The buffer is then composited
// onto 32-bit 0x00RRGGBB pixels in one pass.
//
// All geometry is 12-bit fixed point (4096 = 1.0); coordinates given to the
// pens are in 1/8 pixel. Dab images are cached process-wide per size and
// sub-pixel position; the caches are locked, as exports draw on their own
// threads beside the window.

#include "qbink/geom/Transform.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace aadraw {

// Pixels a stroke is composited onto: rows of `width` words, top-down.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;
};

// The largest dab, in pixels: wider pens are drawn at this size, so a
// hostile pen width cannot ask for gigabytes of mask.
inline constexpr int32_t kMaxDabSize = 1023;

enum class BufferKind { Mono };

class MonoStrokeBuffer;

// One dab image per sub-pixel position (sub-x + 8 × sub-y), made on first use.
struct MaskSet {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> masks[64];
};

class Brush {
public:
    Brush(int32_t dabSize, uint32_t colour, uint8_t alpha) : m_dabSize(dabSize), m_colour(colour), m_alpha(alpha) {}
    virtual ~Brush() = default;
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    virtual BufferKind BufferType() const = 0;
    // Grows a pixel rectangle by the dab's reach.
    virtual void GrowRect(kx::geom::Rect& rect) const = 0;
    // Draws from the buffer's last point to (x, y) (1/8 pixel) at pressure p;
    // false when the segment misses the buffer.
    virtual bool DrawSegment(MonoStrokeBuffer& buffer, int32_t x, int32_t y, uint8_t pressure) = 0;

    int32_t dabSize() const { return m_dabSize; }
    uint32_t colour() const { return m_colour; }
    uint8_t alpha() const { return m_alpha; }

protected:
    int32_t m_dabSize;
    uint32_t m_colour;  // 0x00RRGGBB
    uint8_t m_alpha;
};

class MonoBrush : public Brush {
public:
    using Brush::Brush;
    BufferKind BufferType() const override { return BufferKind::Mono; }
    bool DrawSegment(MonoStrokeBuffer& buffer, int32_t x, int32_t y, uint8_t pressure) override;

    // The cache's mask set for a pressure; null when it cannot be made.
    virtual MaskSet* GetMaskSet(uint8_t pressure) = 0;
    // Renders the dab at a sub-pixel position into width × height bytes.
    virtual void RenderMask(uint8_t* bytes, int32_t width, int32_t height, int32_t subX, int32_t subY,
                            uint8_t pressure) const = 0;

private:
    void stamp(MonoStrokeBuffer& buffer, int32_t x, int32_t y, uint8_t pressure);

    int32_t m_cachedPressure = -1;
    MaskSet* m_cachedSet = nullptr;
};

class RoundPen final : public MonoBrush {
public:
    RoundPen(float width, uint32_t colour, uint8_t alpha);
    void GrowRect(kx::geom::Rect& rect) const override;
    MaskSet* GetMaskSet(uint8_t pressure) override;
    void RenderMask(uint8_t* bytes, int32_t width, int32_t height, int32_t subX, int32_t subY,
                    uint8_t pressure) const override;

private:
    float m_width;
};

class SlantPen final : public MonoBrush {
public:
    SlantPen(float thickness, float nibX, float nibY, uint32_t colour, uint8_t alpha);
    void GrowRect(kx::geom::Rect& rect) const override;
    MaskSet* GetMaskSet(uint8_t pressure) override;
    void RenderMask(uint8_t* bytes, int32_t width, int32_t height, int32_t subX, int32_t subY,
                    uint8_t pressure) const override;

private:
    float m_thickness;
    float m_nibX;
    float m_nibY;
};

class StrokeBuffer {
public:
    virtual ~StrokeBuffer() = default;
    // Composites onto `source` pixels into `destination`: the buffer pixel
    // (x, y) reads source (x + sourceX, y + sourceY) and writes destination
    // (x + destX, y + destY).
    virtual void CompositeOver(const Image& source, int32_t sourceX, int32_t sourceY, const Image& destination,
                               int32_t destX, int32_t destY) const = 0;
    // Composites onto the image's own pixels, the buffer shifted by the offset
    // and cut to the clip.
    virtual void CompositeInto(const Image& image, int32_t offsetX, int32_t offsetY,
                               const kx::geom::Rect& clip) const = 0;
    // CompositeInto clipped to the buffer's rectangle.
    virtual void CompositeOwn(const Image& image, int32_t offsetX, int32_t offsetY) const = 0;
    virtual void Clear() = 0;
};

class MonoStrokeBuffer final : public StrokeBuffer {
public:
    MonoStrokeBuffer(MonoBrush& brush, const kx::geom::Rect& rect);

    void CompositeOver(const Image& source, int32_t sourceX, int32_t sourceY, const Image& destination,
                       int32_t destX, int32_t destY) const override;
    void CompositeInto(const Image& image, int32_t offsetX, int32_t offsetY,
                       const kx::geom::Rect& clip) const override;
    void CompositeOwn(const Image& image, int32_t offsetX, int32_t offsetY) const override;
    void Clear() override;

    MonoBrush& brush() const { return *m_brush; }
    const kx::geom::Rect& rect() const { return m_rect; }
    uint8_t* coverage() { return m_coverage.data(); }
    const uint8_t* coverage() const { return m_coverage.data(); }
    uint8_t coverageAt(int32_t x, int32_t y) const;

    int32_t lastX = 0;
    int32_t lastY = 0;
    uint8_t lastPressure = 255;

private:
    // Writes every covered pixel through `blend` (destination word, source
    // word, coverage after alpha).
    template <typename Blend>
    void composite(const kx::geom::Rect& area, int32_t readX, int32_t readY, const Image& read, int32_t writeX,
                   int32_t writeY, const Image& write, Blend blend) const;

    MonoBrush* m_brush;
    kx::geom::Rect m_rect;
    std::vector<uint8_t> m_coverage;
};

class StrokeManager {
public:
    virtual ~StrokeManager() = default;
    virtual std::unique_ptr<StrokeBuffer> Create(Brush& brush, const kx::geom::Rect& rect) = 0;
    virtual void Release(std::unique_ptr<StrokeBuffer> buffer) = 0;
};

class StandardStrokeManager final : public StrokeManager {
public:
    static StandardStrokeManager& instance();
    // Null for a brush of another buffer type.
    std::unique_ptr<StrokeBuffer> Create(Brush& brush, const kx::geom::Rect& rect) override;
    std::unique_ptr<StrokeBuffer> Clone(const StrokeBuffer& buffer);
    void Release(std::unique_ptr<StrokeBuffer> buffer) override;
};

}  // namespace aadraw
