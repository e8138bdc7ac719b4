#pragma once
// Owning handles over the shape library's exports for its tests, and a
// stroke-adding shortcut.

#include "StrokeText.h"
#include "qbink/include/VellShape2Api.h"

#include <memory>
#include <string>

namespace vellshape::testing {

struct ShaperDeleter {
    void operator()(Shaper* shaper) const { DestroyShaper(shaper); }
};
using ShaperPtr = std::unique_ptr<Shaper, ShaperDeleter>;

struct AnswerDeleter {
    void operator()(ShapeAnswer* answer) const { DestroyShapeAnswer(answer); }
};
using AnswerPtr = std::unique_ptr<ShapeAnswer, AnswerDeleter>;

inline ShaperPtr MakeShaper()
{
    return ShaperPtr(InitShaper());
}

inline int32_t Add(Shaper* shaper, const Stroke& stroke, uint32_t flags)
{
    return AddStroke2Shaper(shaper, uint16_t(stroke.size()), stroke.data(), flags);
}

inline int32_t AddEx(Shaper* shaper, const Stroke& stroke, uint16_t id, uint32_t flags)
{
    const ShaperStroke record{id, 0, uint32_t(stroke.size()), stroke.data(), 0, 0};
    return AddStroke2ShaperEx(shaper, &record, flags);
}

// The best answer of shape i (finished first, then pending).
inline AnswerPtr BestAnswer(Shaper* shaper, uint16_t i)
{
    return AnswerPtr(CreateShapeAnswerAt(GetShapeAt(shaper, i), 0));
}

inline std::string BestName(Shaper* shaper, uint16_t i)
{
    const AnswerPtr answer = BestAnswer(shaper, i);
    return answer ? std::string(answer->name) : std::string("(none)");
}

// The names of every answer of shape i, best first, joined by blanks.
inline std::string AnswerNames(Shaper* shaper, uint16_t i)
{
    Shape* shape = GetShapeAt(shaper, i);
    std::string names;
    for (int32_t a = 0; a < GetShapeAnswerNum(shape); ++a) {
        const AnswerPtr answer(CreateShapeAnswerAt(shape, a));
        names += (names.empty() ? "" : " ") + std::string(answer ? answer->name : "?");
    }
    return names;
}

}  // namespace vellshape::testing
