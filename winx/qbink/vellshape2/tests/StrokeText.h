#pragma once
// Strokes for the shape library's tests, written as text: "x,y" pairs
// separated by blanks, one stroke per line. Densify puts a point every few
// units along each segment, as a pen sampling a drawn line would.

#include "qbink/include/VellShape2Api.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vellshape::testing {

using Stroke = std::vector<ShapePoint>;

inline std::vector<Stroke> ParseStrokes(const std::string& text)
{
    std::vector<Stroke> strokes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream pairs(line);
        std::string pair;
        Stroke stroke;
        while (pairs >> pair) {
            int x = 0, y = 0;
            if (std::sscanf(pair.c_str(), "%d,%d", &x, &y) == 2)
                stroke.push_back(ShapePoint{int16_t(x), int16_t(y)});
        }
        if (!stroke.empty())
            strokes.push_back(stroke);
    }
    return strokes;
}

inline Stroke ParseStroke(const std::string& text)
{
    const std::vector<Stroke> strokes = ParseStrokes(text);
    return strokes.empty() ? Stroke{} : strokes.front();
}

// A point at most every `step` units along each segment; corners kept.
inline Stroke Densify(const Stroke& corners, double step = 4.0)
{
    Stroke out;
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        const double dx = corners[i + 1].x - corners[i].x, dy = corners[i + 1].y - corners[i].y;
        const int n = std::max(1, int(std::hypot(dx, dy) / step));
        for (int k = 0; k < n; ++k)
            out.push_back(ShapePoint{int16_t(std::lround(corners[i].x + dx * k / n)),
                                     int16_t(std::lround(corners[i].y + dy * k / n))});
    }
    if (!corners.empty())
        out.push_back(corners.back());
    return out;
}

inline Stroke Circle(int cx, int cy, int r, int points)
{
    Stroke out;
    for (int k = 0; k <= points; ++k) {
        const double a = 2 * M_PI * k / points;
        out.push_back(ShapePoint{int16_t(std::lround(cx + r * std::cos(a))), int16_t(std::lround(cy + r * std::sin(a)))});
    }
    return out;
}

inline Stroke Offset(Stroke stroke, int dx, int dy)
{
    for (ShapePoint& p : stroke) {
        p.x = int16_t(p.x + dx);
        p.y = int16_t(p.y + dy);
    }
    return stroke;
}

}  // namespace vellshape::testing
