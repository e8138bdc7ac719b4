#include "Ink.h"

#include <algorithm>

namespace kvt {

void FRect::Union(const FRect& other)
{
    if (other.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    top = std::min(top, other.top);
    left = std::min(left, other.left);
    bottom = std::max(bottom, other.bottom);
    right = std::max(right, other.right);
}

void FRect::AddPoint(int32_t x, int32_t y)
{
    Union(FRect{y, y, x, x});
}

bool FRect::Contains(const FRect& other) const
{
    return other.left >= left && other.left <= right && other.right >= left && other.right <= right &&
           other.top >= top && other.top <= bottom && other.bottom >= top && other.bottom <= bottom;
}

bool FRect::MergeHorizontally(const FRect& other)
{
    if (other.IsEmpty())
        return true;
    if (IsEmpty()) {
        *this = other;
        return true;
    }
    if (left == other.left && right == other.right)
        return false;
    if (other.right <= left || other.left >= right)
        return false;
    left = std::min(left, other.left);
    right = std::max(right, other.right);
    return true;
}

CKVTStroke::CKVTStroke(const KVT_STROKE& record) : KVT_STROKE{}
{
    if (record.pointCount <= 0 || !record.points)
        return;
    ownPoints_ = static_cast<KVT_POINT*>(std::malloc(size_t(record.pointCount) * sizeof(KVT_POINT)));
    if (!ownPoints_)
        return;
    static_cast<KVT_STROKE&>(*this) = record;
    std::memcpy(ownPoints_, record.points, size_t(record.pointCount) * sizeof(KVT_POINT));
    points = ownPoints_;
    int64_t sumX = 0, sumY = 0;
    for (int32_t i = 0; i < pointCount; ++i) {
        sumX += points[i].x;
        sumY += points[i].y;
        box.AddPoint(points[i].x, points[i].y);
        if (i > 0)
            pathLength += ApproximateDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
    meanX = int32_t(sumX / pointCount);
    meanY = int32_t(sumY / pointCount);
}

CKVTStroke::~CKVTStroke()
{
    std::free(ownPoints_);
}

bool CKVTInk::Append(std::unique_ptr<CKVTStroke> stroke)
{
    if (!strokes_.Append(stroke.get()))
        return false;
    stroke.release();
    return true;
}

void CKVTInk::ComputeAverageWidth()
{
    const int64_t count = strokes_.Count();
    if (count == 0) {
        averageWidth_ = 0;
        return;
    }
    int64_t sum = 0;
    for (const CKVTStroke* stroke : strokes_)
        sum += stroke->width;
    averageWidth_ = int32_t((sum + count / 2) / count);
}

}  // namespace kvt
