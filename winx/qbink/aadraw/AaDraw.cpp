#include "qbink/aadraw/AaDraw.h"

#include "qbink/geom/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <forward_list>
#include <mutex>
#include <new>

namespace aadraw {

using kx::geom::div12;
using kx::geom::mul12;
using kx::geom::Rect;
using kx::geom::sqrt64;

namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr uint32_t kBuckets = 4093;

// The widest pen geometry whose dab stays within kMaxDabSize; NaN and
// negative widths draw as the thinnest dab.
constexpr float kMaxWidth = 1020.0f;
constexpr float kMaxNib = 510.0f;

float clampTo(float v, float low, float high)
{
    return std::isnan(v) ? low : std::clamp(v, low, high);
}

// The odd dab size of a fixed-point width: twice the rounded-up half plus 1.
int32_t dabSizeOf(int32_t width12)
{
    return std::min(kMaxDabSize, (((width12 >> 1) + 8191) >> 12) * 2 + 1);
}

int32_t slantDabSize(float thickness, float nibX, float nibY)
{
    const int32_t t = int32_t(thickness * 4096);
    const int32_t ux = ((std::abs(int32_t(nibX * 4096)) + t) >> 1) + 8191;
    const int32_t uy = ((std::abs(int32_t(nibY * 4096)) + t) >> 1) + 8191;
    return std::min(kMaxDabSize, std::max(ux >> 12, uy >> 12) * 2 + 1);
}

// Coverage of a pixel at signed distance d (12-bit fixed) from the edge: a
// linear ramp two pixels wide, 128 on the edge.
uint8_t coverageOf(int32_t d)
{
    if (d <= -4096)
        return 255;
    if (d >= 4096)
        return 0;
    return uint8_t((4096 - d) >> 5);
}

// Mask sets live until process exit; entries are never removed, so a set
// handed out stays valid. One lock guards lookups and lazy mask rendering.
std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

template <typename Key>
class MaskCache {
public:
    MaskSet* find(uint32_t bucket, const Key& key, int32_t size)
    {
        auto& chain = m_buckets[bucket % kBuckets];
        for (auto& entry : chain)
            if (entry.key == key)
                return entry.set.get();
        auto set = std::unique_ptr<MaskSet>(new (std::nothrow) MaskSet);
        if (!set)
            return nullptr;
        set->width = size;
        set->height = size;
        chain.push_front(Entry{key, std::move(set)});
        return chain.front().set.get();
    }

private:
    struct Entry {
        Key key;
        std::unique_ptr<MaskSet> set;
    };
    std::forward_list<Entry> m_buckets[kBuckets];
};

struct SlantKey {
    float t, nx, ny;
    bool operator==(const SlantKey&) const = default;
};

MaskCache<float>& roundCache()
{
    static auto* cache = new MaskCache<float>;  // lives to process exit with its masks
    return *cache;
}

MaskCache<SlantKey>& slantCache()
{
    static auto* cache = new MaskCache<SlantKey>;
    return *cache;
}

// The offset of a pixel's centre from the dab centre, 12-bit fixed.
int32_t pixelOffset(int32_t index, int32_t sub)
{
    return index * 4096 - (sub - 4) * 512;
}

}  // namespace

// ---- MonoBrush ----------------------------------------------------------

bool MonoBrush::DrawSegment(MonoStrokeBuffer& buffer, int32_t x, int32_t y, uint8_t pressure)
{
    const int32_t x0 = buffer.lastX;
    const int32_t y0 = buffer.lastY;
    const int32_t p0 = buffer.lastPressure;
    const int64_t reach = 4 * int64_t(m_dabSize);
    const int64_t left = std::min(x0, x) - reach, right = std::max(x0, x) + reach + 1;
    const int64_t top = std::min(y0, y) - reach, bottom = std::max(y0, y) + reach + 1;
    const Rect& r = buffer.rect();
    if (!(left < int64_t(r.right) * 8 && right > int64_t(r.left) * 8 && top < int64_t(r.bottom) * 8 &&
          bottom > int64_t(r.top) * 8))
        return false;
    if (x == x0 && y == y0) {
        stamp(buffer, x, y, pressure);
        return true;
    }

    const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0;
    const bool yMajor = std::llabs(dy) > std::llabs(dx);
    const int64_t span = yMajor ? std::llabs(dy) : std::llabs(dx);
    const int64_t minorSpan = yMajor ? std::llabs(dx) : std::llabs(dy);
    const int32_t majorStep = (yMajor ? dy : dx) < 0 ? -1 : 1;
    const int32_t minorStep = (yMajor ? dx : dy) < 0 ? -1 : 1;
    int32_t major = yMajor ? y0 : x0;
    int32_t minor = yMajor ? x0 : y0;
    int64_t error = 2 * minorSpan - span;
    int64_t accumulator = int64_t(p0) * 256;
    const int64_t pressureStep = (int64_t(pressure) * 256 - int64_t(p0) * 256) / span;
    for (int64_t i = 0; i < span; ++i) {
        major += majorStep;
        accumulator += pressureStep;
        if (error > 0) {
            minor += minorStep;
            error = 2 * minorSpan + (error - 2 * span);
        } else {
            error = 2 * minorSpan + error;
        }
        if (((major - 4) & 7) == 0)
            stamp(buffer, yMajor ? minor : major, yMajor ? major : minor, uint8_t(accumulator >> 8));
    }
    stamp(buffer, x, y, pressure);
    return true;
}

void MonoBrush::stamp(MonoStrokeBuffer& buffer, int32_t x, int32_t y, uint8_t pressure)
{
    const uint8_t* mask = nullptr;
    int32_t width = 0, height = 0;
    {
        std::lock_guard guard(cacheLock());
        if (m_cachedPressure != pressure || !m_cachedSet) {
            m_cachedSet = GetMaskSet(pressure);
            m_cachedPressure = pressure;
        }
        if (!m_cachedSet)
            return;
        width = m_cachedSet->width;
        height = m_cachedSet->height;
        auto& slot = m_cachedSet->masks[(x & 7) + 8 * (y & 7)];
        if (!slot) {
            slot.reset(new (std::nothrow) uint8_t[size_t(width) * height]);
            if (!slot)
                return;  // no memory: the dab is skipped
            RenderMask(slot.get(), width, height, x & 7, y & 7, pressure);
        }
        mask = slot.get();
    }
    const int32_t maskLeft = (x >> 3) - width / 2;
    const int32_t maskTop = (y >> 3) - height / 2;
    const Rect& r = buffer.rect();
    const int32_t left = std::max(maskLeft, r.left), right = std::min(maskLeft + width, r.right);
    const int32_t top = std::max(maskTop, r.top), bottom = std::min(maskTop + height, r.bottom);
    const int32_t stride = r.right - r.left;
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* from = mask + size_t(row - maskTop) * width + (left - maskLeft);
        uint8_t* to = buffer.coverage() + size_t(row - r.top) * stride + (left - r.left);
        for (int32_t col = left; col < right; ++col, ++from, ++to)
            *to = std::max(*to, *from);
    }
}

// ---- RoundPen -----------------------------------------------------------

RoundPen::RoundPen(float width, uint32_t colour, uint8_t alpha)
    : MonoBrush(dabSizeOf(int32_t(clampTo(width, 0, kMaxWidth) * 4096)), colour, alpha),
      m_width(clampTo(width, 0, kMaxWidth))
{
}

void RoundPen::GrowRect(Rect& rect) const
{
    const int32_t reach = m_dabSize >> 1;
    rect.left -= reach;
    rect.top -= reach;
    rect.right += reach + 1;
    rect.bottom += reach + 1;
}

MaskSet* RoundPen::GetMaskSet(uint8_t pressure)
{
    const float k = (float(pressure) * m_width) * kInv255;
    const int32_t k12 = int32_t(k * 4096);
    return roundCache().find(uint32_t(k12), k, dabSizeOf(k12));
}

void RoundPen::RenderMask(uint8_t* bytes, int32_t width, int32_t height, int32_t subX, int32_t subY,
                          uint8_t pressure) const
{
    const int32_t radius = int32_t(float(pressure) * m_width * kInv255 * 4096) >> 1;
    for (int32_t j = -(height / 2); j <= height / 2; ++j) {
        const int32_t dy = pixelOffset(j, subY);
        for (int32_t i = -(width / 2); i <= width / 2; ++i) {
            const int32_t dx = pixelOffset(i, subX);
            *bytes++ = coverageOf(sqrt64(mul12(dy, dy) + mul12(dx, dx)) - radius);
        }
    }
}

// ---- SlantPen -----------------------------------------------------------

SlantPen::SlantPen(float thickness, float nibX, float nibY, uint32_t colour, uint8_t alpha)
    : MonoBrush(slantDabSize(clampTo(thickness, 0, kMaxNib), clampTo(nibX, -kMaxNib, kMaxNib),
                             clampTo(nibY, -kMaxNib, kMaxNib)),
                colour, alpha),
      m_thickness(clampTo(thickness, 0, kMaxNib)), m_nibX(clampTo(nibX, -kMaxNib, kMaxNib)),
      m_nibY(clampTo(nibY, -kMaxNib, kMaxNib))
{
}

void SlantPen::GrowRect(Rect& rect) const
{
    const int32_t reach = (m_dabSize + 1) >> 1;
    rect.left -= reach;
    rect.top -= reach;
    rect.right += reach + 1;
    rect.bottom += reach + 1;
}

MaskSet* SlantPen::GetMaskSet(uint8_t pressure)
{
    const float q = float(pressure) * kInv255;
    const SlantKey key{m_thickness * q, m_nibX * q, m_nibY * q};
    const uint32_t bucket =
        uint32_t(int32_t(key.t * 4096) ^ int32_t(key.nx * 4096) ^ int32_t(key.ny * 4096));
    return slantCache().find(bucket, key, slantDabSize(key.t, key.nx, key.ny));
}

void SlantPen::RenderMask(uint8_t* bytes, int32_t width, int32_t height, int32_t subX, int32_t subY,
                          uint8_t pressure) const
{
    const float q = float(pressure) * kInv255;
    const int32_t half = int32_t(m_thickness * q * 4096) >> 1;
    const int32_t bx = int32_t(m_nibX * q * 4096);
    const int32_t by = int32_t(m_nibY * q * 4096);
    const int32_t length = sqrt64(mul12(by, by) + mul12(bx, bx));
    // The square root answers 1 for a zero nib: a nib that short is a point,
    // and the dab is round.
    const bool point = length <= 1;
    for (int32_t j = -(height / 2); j <= height / 2; ++j) {
        const int32_t dy = pixelOffset(j, subY);
        for (int32_t i = -(width / 2); i <= width / 2; ++i) {
            const int32_t dx = pixelOffset(i, subX);
            const int32_t along = point ? std::abs(dx) : std::abs(div12(mul12(dy, by) + mul12(dx, bx), length));
            const int32_t across = point ? std::abs(dy) : std::abs(div12(mul12(dx, by) - mul12(dy, bx), length));
            const int32_t c = along - (point ? 0 : length >> 1);
            const int32_t d = c <= 0 ? across - half : sqrt64(mul12(c, c) + mul12(across, across)) - half;
            *bytes++ = coverageOf(d);
        }
    }
}

// ---- MonoStrokeBuffer ---------------------------------------------------

MonoStrokeBuffer::MonoStrokeBuffer(MonoBrush& brush, const Rect& rect)
    : m_brush(&brush), m_rect(rect),
      m_coverage(size_t(std::max(0, rect.right - rect.left)) * size_t(std::max(0, rect.bottom - rect.top)), 0)
{
}

uint8_t MonoStrokeBuffer::coverageAt(int32_t x, int32_t y) const
{
    if (x < m_rect.left || x >= m_rect.right || y < m_rect.top || y >= m_rect.bottom)
        return 0;
    return m_coverage[size_t(y - m_rect.top) * (m_rect.right - m_rect.left) + (x - m_rect.left)];
}

template <typename Blend>
void MonoStrokeBuffer::composite(const Rect& area, int32_t readX, int32_t readY, const Image& read, int32_t writeX,
                                 int32_t writeY, const Image& write, Blend blend) const
{
    const uint32_t alpha = m_brush->alpha();
    const int32_t stride = m_rect.right - m_rect.left;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* cover = m_coverage.data() + size_t(y - m_rect.top) * stride + (area.left - m_rect.left);
        const uint32_t* from = read.pixels + size_t(y + readY) * read.width + (area.left + readX);
        uint32_t* to = write.pixels + size_t(y + writeY) * write.width + (area.left + writeX);
        for (int32_t x = area.left; x < area.right; ++x, ++cover, ++from, ++to) {
            uint32_t a = *cover;
            if (alpha != 255)
                a = (a * (alpha + 1)) >> 8;
            blend(*to, *from, a);
        }
    }
}

namespace {

// base + ((colour − base) × a) >> 8 on each of the three colour bytes; the
// fourth byte of the destination stays.
uint32_t mix(uint32_t destination, uint32_t base, uint32_t colour, uint32_t a)
{
    uint32_t out = destination & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t b = int32_t((base >> shift) & 0xFF);
        const int32_t c = int32_t((colour >> shift) & 0xFF);
        out |= (uint32_t(b + (((c - b) * int32_t(a)) >> 8)) & 0xFF) << shift;
    }
    return out;
}

Rect intersect(const Rect& a, const Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Rect shifted(const Rect& r, int32_t dx, int32_t dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

void MonoStrokeBuffer::CompositeOver(const Image& source, int32_t sourceX, int32_t sourceY, const Image& destination,
                                     int32_t destX, int32_t destY) const
{
    Rect area = intersect(m_rect, Rect{-sourceX, -sourceY, source.width - sourceX, source.height - sourceY});
    area = intersect(area, Rect{-destX, -destY, destination.width - destX, destination.height - destY});
    if (area.isEmpty())
        return;
    const uint32_t colour = m_brush->colour();
    composite(area, sourceX, sourceY, source, destX, destY, destination,
              [colour](uint32_t& to, uint32_t from, uint32_t a) {
                  if (a == 0)
                      to = from;
                  else if (a == 255)
                      to = colour;
                  else
                      to = mix(to, from, colour, a);
              });
}

void MonoStrokeBuffer::CompositeInto(const Image& image, int32_t offsetX, int32_t offsetY, const Rect& clip) const
{
    Rect target = intersect(shifted(m_rect, offsetX, offsetY), clip);
    target = intersect(target, Rect{0, 0, image.width, image.height});
    if (target.isEmpty())
        return;
    const uint32_t colour = m_brush->colour();
    composite(shifted(target, -offsetX, -offsetY), offsetX, offsetY, image, offsetX, offsetY, image,
              [colour](uint32_t& to, uint32_t from, uint32_t a) {
                  if (a == 255)
                      to = colour;
                  else if (a != 0)
                      to = mix(to, from, colour, a);
              });
}

void MonoStrokeBuffer::CompositeOwn(const Image& image, int32_t offsetX, int32_t offsetY) const
{
    CompositeInto(image, offsetX, offsetY, shifted(m_rect, offsetX, offsetY));
}

void MonoStrokeBuffer::Clear()
{
    std::fill(m_coverage.begin(), m_coverage.end(), 0);
}

// ---- StandardStrokeManager ----------------------------------------------

StandardStrokeManager& StandardStrokeManager::instance()
{
    static StandardStrokeManager manager;
    return manager;
}

std::unique_ptr<StrokeBuffer> StandardStrokeManager::Create(Brush& brush, const Rect& rect)
{
    if (brush.BufferType() != BufferKind::Mono)
        return nullptr;
    return std::unique_ptr<StrokeBuffer>(new (std::nothrow) MonoStrokeBuffer(static_cast<MonoBrush&>(brush), rect));
}

std::unique_ptr<StrokeBuffer> StandardStrokeManager::Clone(const StrokeBuffer& buffer)
{
    const auto* mono = dynamic_cast<const MonoStrokeBuffer*>(&buffer);
    if (!mono)
        return nullptr;
    return std::unique_ptr<StrokeBuffer>(new (std::nothrow) MonoStrokeBuffer(*mono));
}

void StandardStrokeManager::Release(std::unique_ptr<StrokeBuffer> buffer)
{
    buffer.reset();
}

}  // namespace aadraw
