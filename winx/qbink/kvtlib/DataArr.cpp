#include "DataArr.h"

#include <algorithm>
#include <memory>

namespace kvt {

namespace {

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

unsigned char* At(void* storage, int32_t index, size_t size)
{
    return static_cast<unsigned char*>(storage) + size_t(index) * size;
}

// Hoare-style hole filling: the pivot's copy is held aside, the first
// element fills the pivot's slot, and the hole wanders in from both ends.
void SortRange(void* storage, int32_t low, int32_t high, size_t size, Compare compare, unsigned char* pivot)
{
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        std::memcpy(pivot, At(storage, middle, size), size);
        std::memcpy(At(storage, middle, size), At(storage, low, size), size);
        int32_t left = low;
        int32_t right = high;
        while (left < right) {
            while (left < right && compare(pivot, At(storage, right, size)) == -1)
                --right;
            if (left < right)
                std::memcpy(At(storage, left++, size), At(storage, right, size), size);
            while (left < right && compare(pivot, At(storage, left, size)) == 1)
                ++left;
            if (left < right)
                std::memcpy(At(storage, right--, size), At(storage, left, size), size);
        }
        std::memcpy(At(storage, left, size), pivot, size);
        // Recurse into the smaller side, loop over the larger: bounded depth.
        if (left - low < high - left) {
            SortRange(storage, low, left - 1, size, compare, pivot);
            low = left + 1;
        } else {
            SortRange(storage, left + 1, high, size, compare, pivot);
            high = left - 1;
        }
    }
}

}  // namespace

bool Sort(void* storage, int32_t count, size_t elementSize, Compare compare)
{
    if (count < 2)
        return true;
    unsigned char local[16];
    std::unique_ptr<unsigned char, FreeBlock> heap;
    unsigned char* pivot = local;
    if (elementSize > sizeof local) {
        heap.reset(static_cast<unsigned char*>(std::malloc(elementSize)));
        if (!heap)
            return false;
        pivot = heap.get();
    }
    SortRange(storage, 0, count - 1, elementSize, compare, pivot);
    return true;
}

int CompareByFirst(const void* left, const void* right)
{
    const auto& a = *static_cast<const IntPair*>(left);
    const auto& b = *static_cast<const IntPair*>(right);
    return a.first < b.first ? -1 : a.first > b.first ? 1 : 0;
}

int CompareBySecondThenFirst(const void* left, const void* right)
{
    const auto& a = *static_cast<const IntPair*>(left);
    const auto& b = *static_cast<const IntPair*>(right);
    if (a.second != b.second)
        return a.second < b.second ? -1 : 1;
    return a.first < b.first ? -1 : a.first > b.first ? 1 : 0;
}

int64_t ApproximateDistance(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const int64_t dx = x0 > x1 ? x0 - x1 : x1 - x0;
    const int64_t dy = y0 > y1 ? y0 - y1 : y1 - y0;
    return std::max(std::max(dx, dy), ((dx + dy) * 683) >> 10);
}

}  // namespace kvt
