#pragma once
// kx::ink::InkPage: the page an ink control shows: its ink, size, paper,
// brush preferences and resolution factor.
//
// Stroke bounds add the pen's half width (times the factor for pixel-width
// pens) and the highlight margin. The page owns its ink; one thread.

#include "qbink/geom/Transform.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"

#include <memory>

namespace kx::io {
class Stream;
}

namespace kx::ink {

class RmpExtensionMap;

class InkPage {
public:
    static constexpr int32_t kDefaultFactor = 4;

    // False ("out of memory") when the ink cannot be made.
    [[nodiscard]] bool createInk();
    void freeInk() { m_ink.reset(); }
    void clearInk();
    InkData* ink() { return m_ink.get(); }
    const InkData* ink() const { return m_ink.get(); }

    // True without strokes or when every stroke is hidden.
    bool isEmpty() const;
    // findOrAddPen, then a stroke with tag 0; false with "out of memory".
    [[nodiscard]] bool beginStroke(const InkPen& pen, const InkPoint& point);
    [[nodiscard]] bool addPoint(const InkPoint& point);
    // The area a stroke paints: left - m, top - m, right + m + 1, bottom + m + 1.
    geom::Rect strokeBounds(const InkStroke& stroke) const;
    // The union of the visible strokes' bounds; empty (all 0) when none.
    geom::Rect inkBounds() const;
    // Saves the page as an enveloped RMP document: the page width, the ink's
    // bottom + 20 × factor as height, paper and brush converted.
    [[nodiscard]] bool write(io::Stream& out, const RmpExtensionMap* extensions);

    int32_t width = 0;
    int32_t height = 0;
    Paper paper = Paper::libraryDefault();
    CtrlPrefs prefs;
    int32_t factor = kDefaultFactor;

private:
    std::unique_ptr<InkData> m_ink;
};

}  // namespace kx::ink
