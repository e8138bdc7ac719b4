#include "qbink/ink/InkPage.h"

#include "qbink/ink/RmpWriter.h"
#include "qbink/kx/Error.h"

#include <algorithm>

namespace kx::ink {

bool InkPage::createInk()
{
    m_ink = InkData::create();
    if (!m_ink)
        raiseOutOfMemory();
    return m_ink != nullptr;
}

void InkPage::clearInk()
{
    if (m_ink)
        m_ink->clear();
}

bool InkPage::isEmpty() const
{
    if (!m_ink)
        return true;
    int32_t cursor = 0;
    return m_ink->nextVisibleStroke(cursor) == nullptr;
}

bool InkPage::beginStroke(const InkPen& pen, const InkPoint& point)
{
    if (!m_ink) {
        raiseOutOfMemory();
        return false;
    }
    const int32_t index = m_ink->findOrAddPen(pen);
    if (index < 0 || m_ink->beginStroke(index, point.x, point.y, point.pressure, 0) < 0) {
        raiseOutOfMemory();
        return false;
    }
    return true;
}

bool InkPage::addPoint(const InkPoint& point)
{
    if (!m_ink || m_ink->addPoint(point.x, point.y, point.pressure) < 0) {
        raiseOutOfMemory();
        return false;
    }
    return true;
}

geom::Rect InkPage::strokeBounds(const InkStroke& stroke) const
{
    const InkPen& pen = m_ink->pen(stroke.pen);
    int64_t width = pen.width;
    if (pen.flags & PenFlag::WidthInPixels)
        width *= factor;
    int64_t margin = (width + 1) / 2;
    if (stroke.flags & StrokeFlag::Highlighted)
        margin += 6 * int64_t(factor);
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return geom::Rect{clamp(stroke.left - margin), clamp(stroke.top - margin), clamp(stroke.right + margin + 1),
                      clamp(stroke.bottom + margin + 1)};
}

geom::Rect InkPage::inkBounds() const
{
    geom::Rect bounds;
    if (!m_ink)
        return bounds;
    bool any = false;
    int32_t cursor = 0;
    while (const InkStroke* stroke = m_ink->nextVisibleStroke(cursor)) {
        const geom::Rect r = strokeBounds(*stroke);
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

bool InkPage::write(io::Stream& out, const RmpExtensionMap* extensions)
{
    InkMessage message;
    message.ink = m_ink.get();
    message.sizeHor = width;
    message.sizeVer = inkBounds().bottom + 20 * factor;
    message.takePaper(paper);
    message.takePrefs(prefs);
    return RmpWriter(out, true).write(message, extensions);
}

}  // namespace kx::ink
