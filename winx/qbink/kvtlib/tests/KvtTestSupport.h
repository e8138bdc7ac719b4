#pragma once
// What the recognition library's tests share: engine folders with one of
// the fake text engine's builds, strokes, and the Hershey markers.

#include "testing/HersheyFont.h"
#include "testing/fakes/KvtFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace kvt::testing {

using coralink::testing::KvtFolder;

enum class Engine { Full, Minimal, NoContext, None };

inline std::string EngineBuild(Engine engine)
{
    switch (engine) {
    case Engine::Full: return VELLSCRIPT_FULL;
    case Engine::Minimal: return VELLSCRIPT_MINIMAL;
    case Engine::NoContext: return VELLSCRIPT_NO_CONTEXT;
    case Engine::None: break;
    }
    return {};
}

inline std::unique_ptr<KvtFolder> MakeFolder(Engine engine, bool shapes = true, const char* lexicon = "lexicon")
{
    return std::make_unique<KvtFolder>(
        KvtFolder::Files{KVT_LIBRARY, shapes ? VELLSHAPE2_LIBRARY : "", EngineBuild(engine), lexicon});
}

using Points = std::vector<KVT_POINT>;

// A straight run of points from (x0, y0) to (x1, y1), one every few units.
inline Points Line(int x0, int y0, int x1, int y1, int steps = 16)
{
    Points points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(KVT_POINT{x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps});
    return points;
}

inline KVT_STROKE Record(const Points& points, int32_t id = 0, int32_t flags = 0)
{
    return KVT_STROKE{id, int32_t(points.size()), 1, 0, 0, flags, 0, points.data()};
}

// The single-stroke Hershey marker glyphs (a circle, a square, a triangle),
// scaled up and densified into pen strokes.
inline std::vector<Points> HersheyMarkers(int scale, int dx = 0, int dy = 0)
{
    std::vector<Points> markers;
    for (const auto& glyph :
         coralink::testing::ReadHersheyFont(std::string(coralink::testing::kHersheyFontFolder) + "/markers.jhf")) {
        if (glyph.strokes.size() != 1 || markers.size() == 3)
            continue;
        Points stroke;
        const auto& corners = glyph.strokes.front();
        for (size_t i = 0; i + 1 < corners.size(); ++i) {
            const Points piece = Line(corners[i].x * scale + dx, corners[i].y * scale + dy,
                                      corners[i + 1].x * scale + dx, corners[i + 1].y * scale + dy, 8);
            stroke.insert(stroke.end(), piece.begin() + (i == 0 ? 0 : 1), piece.end());
        }
        markers.push_back(stroke);
    }
    return markers;
}

}  // namespace kvt::testing
