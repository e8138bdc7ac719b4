#pragma once
// What the ink page needs of a recognition engine, as a seam: text
// recognition of strokes and the shape session of automatic shapes. The
// recognition client implements it over its engine sessions and answer
// parser and hands it to the page; without one the page recognises nothing.

#include "qbink/ink/InkData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::ink {

// A point as the recogniser takes it: 32-bit, pages reach 61,440 units.
struct PointPair {
    int32_t x;
    int32_t y;
    bool operator==(const PointPair&) const = default;
};

// The points of one stroke gathered for text recognition, under the id the
// recogniser reports back (the stroke's index).
struct GatheredStroke {
    int32_t id = 0;
    std::vector<PointPair> points;
};

// One shape of a recogniser's answer, as the answer parser reports it.
struct ShapeRecord {
    int32_t kind = 0;
    int32_t value = 0;  // bit 0: final
    std::vector<int32_t> sourceIds;
    std::vector<geom::Point> points;
};

namespace ShapeSessionFlags {
inline constexpr int32_t Automatic = 4;
inline constexpr int32_t Selection = 16;
}  // namespace ShapeSessionFlags

class StrokeRecognizer {
public:
    virtual ~StrokeRecognizer() = default;
    // The recognised text of the strokes, in the order given; nothing when a
    // stroke cannot be sent or no answer comes.
    virtual std::optional<std::string> RecognizeText(const std::vector<GatheredStroke>& strokes, int32_t scale) = 0;
    virtual void CloseText() = 0;

    virtual bool OpenShapes(int32_t flags, int32_t scale) = 0;
    virtual void CloseShapes() = 0;
    // Sends the stroke under the session id `id`.
    virtual bool AddShapeStroke(int32_t id, const InkStroke& stroke) = 0;
    // The shapes of the answer (mode on: final answers); nothing without one.
    // `complete` tells whether the whole answer could be parsed.
    virtual std::optional<std::vector<ShapeRecord>> RecognizeShapes(bool final, bool& complete) = 0;
};

}  // namespace kx::ink
