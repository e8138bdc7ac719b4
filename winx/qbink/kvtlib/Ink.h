#pragma once
// The ink of one recognition session: the caller's strokes, copied, with the
// geometry every later stage reads.

#include "DataArr.h"
#include "qbink/include/KvtApi.h"

#include <memory>

namespace kvt {

// The natural 64-bit layout of the boundary record: seven 32-bit fields,
// padding, and the points' address.
static_assert(sizeof(KVT_STROKE) == 40);

// A rectangle whose four fields are all 0 counts as empty.
struct FRect {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;

    bool IsEmpty() const { return top == 0 && bottom == 0 && left == 0 && right == 0; }
    int64_t Height() const { return int64_t(bottom) - top; }
    int64_t Width() const { return int64_t(right) - left; }
    void Union(const FRect& other);
    void AddPoint(int32_t x, int32_t y);
    bool Contains(const FRect& other) const;
    // Widens the horizontal extent over an overlapping other; false when
    // the two are disjoint or identical.
    bool MergeHorizontally(const FRect& other);
};

class CKVTStroke : public KVT_STROKE {
public:
    // Copies the record and its points; Valid() is false without memory.
    explicit CKVTStroke(const KVT_STROKE& record);
    virtual ~CKVTStroke();
    CKVTStroke(const CKVTStroke&) = delete;
    CKVTStroke& operator=(const CKVTStroke&) = delete;

    bool Valid() const { return points != nullptr; }
    const KVT_POINT& Point(int32_t index) const { return points[index]; }

    int32_t meanX = 0;
    int32_t meanY = 0;
    FRect box;
    int64_t pathLength = 0;

    // Working fields of the band analysis.
    int32_t chartFrame = -1;
    int32_t oscillation = 0;
    int32_t irregularity = 0;
    int32_t backtracking = 0;
    bool textCandidate = false;
    // Lies mostly inside a closed stroke of its text group.
    bool framed = false;

private:
    KVT_POINT* ownPoints_ = nullptr;
};

class CKVTInk {
public:
    virtual ~CKVTInk() = default;

    int32_t Count() const { return strokes_.Count(); }
    const CKVTStroke* At(int32_t index) const
    {
        return index >= 0 && index < strokes_.Count() ? strokes_[index] : nullptr;
    }
    CKVTStroke* At(int32_t index)
    {
        return index >= 0 && index < strokes_.Count() ? strokes_[index] : nullptr;
    }
    // Takes the stroke; false (the stroke released) when the list cannot grow.
    bool Append(std::unique_ptr<CKVTStroke> stroke);
    void ComputeAverageWidth();
    int32_t AverageWidth() const { return averageWidth_; }

    // Ink units to text engine units, in sixteenths: one ink unit is two
    // engine units.
    static constexpr int32_t kEngineFactor = 32;

private:
    COwningArr<CKVTStroke> strokes_;
    int32_t averageWidth_ = 0;
};

}  // namespace kvt
