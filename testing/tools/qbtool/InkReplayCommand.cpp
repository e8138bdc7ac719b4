// qbtool ink-replay HINT FILE: a recorded pointer stroke drawn through the
// ink page with its re-parametrising filter engine, as the ink control
// draws it.
//
//   FILE   one point per line, "x y p" (ink units, pressure 0..255)
//   HINT   the source's sampling hint: 40 mouse, 160 tablet pen
//
// Prints the stored stroke ("stroke f <kind> points <n>: x,y,p ...") and
// the points left on the live canvas ("drawn <n>: x,y ..." in 1/256 units).
// The tuning file is the one of the config folder, as in the program.

#include "QbTool.h"

#include "qbink/ink/edit/EditMedium.h"
#include "qbink/ink/repar/ReparFilterEngine.h"

#include <charconv>
#include <iostream>
#include <sstream>

namespace qbtool {

namespace {

// What stays on the canvas: provisional points are rolled back.
class CanvasPoints final : public kx::ink::PointConsumer {
public:
    void putFirstPoint(const kx::ink::InkPoint& point) override { points.assign(1, point); }
    void putNextPoint(const kx::ink::InkPoint& point) override { points.push_back(point); }
    void finalizeStroke() override {}
    bool setRollbackPoint() override
    {
        m_mark = points.size();
        return true;
    }
    bool doRollback() override
    {
        points.resize(m_mark);
        return true;
    }
    bool doRollbackAll() override
    {
        points.clear();
        return true;
    }

    std::vector<kx::ink::InkPoint> points;

private:
    size_t m_mark = 0;
};

// A window that accepts every stroke and shows nothing.
class QuietView final : public kx::ink::EditView {
public:
    void OnEditChange(const kx::ink::EditChange&) override {}
    void OnRedrawAll() override {}
    void BeginLiveStroke(const kx::ink::InkPen&, const kx::ink::InkPoint*) override {}
    void AddLivePoints(const kx::ink::InkPoint*, int32_t) override {}
    void EndLiveStroke() override {}
    void StartPenInput() override {}
    void StopPenInput() override {}
    bool CanBeginStroke(const kx::ink::InputRecord&) override { return true; }
    void OnCaptureStroke(const void*) override {}
    void OnReleaseStroke(const void*) override {}
    void OnShapesPending() override {}
};

bool ParsePoints(const std::string& text, std::vector<kx::ink::InkPoint>& points)
{
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        int32_t values[3] = {};
        const char* at = line.data();
        const char* end = at + line.size();
        for (int32_t& value : values) {
            while (at < end && (*at == ' ' || *at == '\t'))
                ++at;
            const auto [next, error] = std::from_chars(at, end, value);
            if (error != std::errc()) {
                Fail(kInputError, "line " + std::to_string(lineNumber) + ": expected \"x y p\"");
                return false;
            }
            at = next;
        }
        if (values[2] < 0 || values[2] > 255) {
            Fail(kInputError, "line " + std::to_string(lineNumber) + ": pressure outside 0..255");
            return false;
        }
        points.push_back(kx::ink::InkPoint{values[0], values[1], uint8_t(values[2])});
    }
    if (points.empty()) {
        Fail(kInputError, "no points");
        return false;
    }
    return true;
}

}  // namespace

int InkReplay(const std::vector<std::string>& arguments)
{
    int32_t hint = 0;
    if (arguments.size() != 2 ||
        std::from_chars(arguments[0].data(), arguments[0].data() + arguments[0].size(), hint).ec != std::errc() ||
        hint <= 0) {
        std::cerr << "usage: qbtool ink-replay HINT FILE|-\n";
        return kUsageError;
    }
    std::string text;
    std::vector<kx::ink::InkPoint> points;
    if (!ReadInput(arguments[1], text) || !ParsePoints(text, points))
        return kInputError;

    kx::ink::InkPage page;
    if (!page.createInk())
        return Fail(1, "out of memory");
    kx::ink::EditMedium medium;
    QuietView view;
    kx::ink::repar::ReparFilterEngine engine;
    CanvasPoints canvas[4];
    engine.outputs = {&canvas[0], &canvas[1], &canvas[2], &canvas[3]};
    medium.AttachDocument(&page);
    medium.SetView(&view);
    medium.SetFilterEngine(&engine);
    medium.ResetExtent();
    // A view at 100 %: four ink units to the pixel, 96 pixels to the inch.
    medium.SetUnits(384.0f, 4.0f);
    const int source = 0;
    kx::ink::InputRecord input{points.front(), 0, &source, hint};
    if (!medium.PointerDown(input))
        return Fail(1, "the stroke was refused");
    for (size_t i = 1; i + 1 < points.size(); ++i)
        medium.PointerMove(input, &points[i], 1);
    input.point = points.back();
    medium.PointerUp(input);

    std::ostringstream out;
    for (int32_t s = 0; s < page.ink()->strokeCount(); ++s) {
        const kx::ink::InkStroke& stroke = page.ink()->stroke(s);
        out << "stroke f " << int(stroke.f) << " points " << stroke.count << ":";
        for (const kx::ink::InkPoint& point : kx::ink::InkData::points(stroke))
            out << " " << point.x << "," << point.y << "," << int(point.pressure);
        out << "\n";
    }
    out << "samples " << engine.core().sampleCount() << "\n";
    for (const CanvasPoints& drawn : canvas) {
        if (drawn.points.empty())
            continue;
        out << "drawn " << drawn.points.size() << ":";
        for (const kx::ink::InkPoint& point : drawn.points)
            out << " " << point.x << "," << point.y;
        out << "\n";
    }
    return WriteOutput(out.str()) ? 0 : kOutputError;
}

}  // namespace qbtool
