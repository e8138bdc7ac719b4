#include "qbink/ink/InkData.h"

#include "qbink/kx/Error.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kx::ink {

namespace {

PointBlock* AllocateBlock(int32_t capacity)
{
    const size_t bytes = sizeof(PointBlock) + size_t(capacity) * sizeof(InkPoint);
    auto* block = static_cast<PointBlock*>(std::malloc(bytes));
    if (block) {
        block->next = nullptr;
        block->capacity = capacity;
    }
    return block;
}

}  // namespace

bool InkPen::matches(const InkPen& other) const
{
    if (type != other.type || flags != other.flags)
        return false;
    switch (type) {
    case BrushType::None:
        return true;
    case BrushType::Whiter:
        return width == other.width;
    case BrushType::Pencil:
    case BrushType::Pen:
    case BrushType::Marker:
        return width == other.width && colour == other.colour;
    default:
        return false;  // type 4 and unknown types never match
    }
}

std::unique_ptr<InkData> InkData::create()
{
    std::unique_ptr<InkData> ink(new (std::nothrow) InkData);
    if (!ink)
        return nullptr;
    ink->m_head = AllocateBlock(kFirstBlockPoints);
    if (!ink->m_head || !ink->m_strokes.create(kStrokeGrowth) || !ink->m_pens.create(kPenGrowth))
        return nullptr;
    return ink;
}

InkData::~InkData()
{
    while (m_head)
        std::free(std::exchange(m_head, m_head->next));
}

void InkData::FreeBlocksNewerThan(PointBlock* keep)
{
    while (m_head != keep && m_head->next)
        std::free(std::exchange(m_head, m_head->next));
}

void InkData::clear()
{
    m_strokes.clear();
    m_pens.clear();
    // Keep the head, free the older ones.
    PointBlock* older = m_head->next;
    m_head->next = nullptr;
    while (older)
        std::free(std::exchange(older, older->next));
}

InkStroke* InkData::lastStroke()
{
    return m_strokes.count() ? &m_strokes[m_strokes.count() - 1] : nullptr;
}

int32_t InkData::appendPen(const InkPen& pen)
{
    const int32_t index = m_pens.append(pen);
    return index < 0 ? kOutOfMemory : index;
}

int32_t InkData::findOrAddPen(const InkPen& pen)
{
    for (int32_t i = 0; i < m_pens.count(); ++i) {
        if (m_pens[i].matches(pen))
            return i;
    }
    return appendPen(pen);
}

InkPoint* InkData::NextFree()
{
    const int32_t count = m_strokes.count();
    if (count == 0)
        return m_head->points();
    const InkStroke& last = m_strokes[count - 1];
    return last.points + last.count;
}

void InkData::startBounds(InkStroke& stroke, int32_t x, int32_t y)
{
    stroke.left = stroke.right = x;
    stroke.top = stroke.bottom = y;
}

void InkData::extendBounds(InkStroke& stroke, int32_t x, int32_t y)
{
    if (x < stroke.left)
        stroke.left = x;
    if (x > stroke.right)
        stroke.right = x;
    if (y < stroke.top)
        stroke.top = y;
    if (y > stroke.bottom)
        stroke.bottom = y;
}

int32_t InkData::beginStroke(int32_t pen, int32_t x, int32_t y, uint8_t pressure, int32_t tag)
{
    if (pen < 0 || pen >= m_pens.count())
        return kOutOfRange;
    InkStroke stroke{};
    stroke.points = NextFree();
    stroke.count = 0;
    stroke.tag = tag;
    stroke.pen = pen;
    stroke.block = m_head;
    stroke.f = StrokeKind::Original;
    startBounds(stroke, x, y);
    if (m_strokes.append(stroke) < 0)
        return kOutOfMemory;
    const int32_t added = addPoint(x, y, pressure);
    if (added < 0) {
        m_strokes.setCount(m_strokes.count() - 1);
        return added;
    }
    return m_strokes.count();
}

bool InkData::MakeRoom(InkStroke& last)
{
    if (last.points == m_head->points()) {
        // The stroke has the block to itself: double it in place.
        if (m_head->capacity > (INT32_MAX / 2))
            return false;
        const int32_t capacity = m_head->capacity * 2;
        const size_t bytes = sizeof(PointBlock) + size_t(capacity) * sizeof(InkPoint);
        auto* grown = static_cast<PointBlock*>(std::realloc(m_head, bytes));
        if (!grown)
            return false;
        grown->capacity = capacity;
        m_head = grown;
        last.block = grown;
        last.points = grown->points();
        return true;
    }
    const int32_t n = last.count;
    PointBlock* block = AllocateBlock((n / kFirstBlockPoints) * kFirstBlockPoints + kFirstBlockPoints);
    if (!block)
        return false;
    if (n)
        std::memcpy(block->points(), last.points, size_t(n) * sizeof(InkPoint));
    block->next = m_head;
    m_head = block;
    last.block = block;
    last.points = block->points();
    return true;
}

int32_t InkData::addPoint(int32_t x, int32_t y, uint8_t pressure)
{
    InkStroke* last = lastStroke();
    if (!last)
        return kNoStroke;
    const InkPoint* end = m_head->points() + m_head->capacity;
    if (last->points + last->count >= end && !MakeRoom(*last)) {
        raiseOutOfMemory();
        return kOutOfMemory;
    }
    last->points[last->count] = InkPoint{x, y, pressure};
    if (pressure != kNoPressure)
        last->flags |= StrokeFlag::HasPressure;
    extendBounds(*last, x, y);
    return last->count++;
}

int32_t InkData::removeStrokes(int32_t first, int32_t n)
{
    const int32_t count = m_strokes.count();
    if (first < 0 || n < 0 || int64_t(first) + n > count)
        return kOutOfRange;
    if (n == 0)
        return 0;
    if (first + n < count) {
        // Middle strokes: their points stay until a tail removal or clear.
        m_strokes.removeRange(first, n);
        return 0;
    }
    if (first == 0) {
        clear();
        return 0;
    }
    FreeBlocksNewerThan(m_strokes[first - 1].block);
    m_strokes.setCount(first);
    return 0;
}

const InkStroke* InkData::nextVisibleStroke(int32_t& cursor) const
{
    if (cursor < 0)
        cursor = 0;
    while (cursor < m_strokes.count()) {
        const InkStroke& stroke = m_strokes[cursor++];
        if (!stroke.isHidden())
            return &stroke;
    }
    return nullptr;
}

}  // namespace kx::ink
