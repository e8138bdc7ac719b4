#include "qbink/vellshape2/tables/AlignModel.h"

#include <algorithm>

namespace vellshape {

std::vector<ShapePoint> Element::InkBetween(size_t a, size_t b) const
{
    if (!ink || inkCount == 0 || a >= indexes.size() || b >= indexes.size())
        return {};
    size_t from = std::min<size_t>(indexes[a], inkCount - 1);
    size_t to = std::min<size_t>(indexes[b], inkCount - 1);
    if (from > to)
        std::swap(from, to);
    return std::vector<ShapePoint>(ink + from, ink + to + 1);
}

}  // namespace vellshape
