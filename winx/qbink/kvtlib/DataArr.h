#pragma once
// The recognition library's growable array, its sort and its small
// geometric helpers. Arrays grow in steps that callers choose (64 entries
// for object lists) and report a failed growth instead of throwing: every
// operation that can run out of memory answers false and leaves the array
// as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kvt {

template <class T>
class CDataArr {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

public:
    CDataArr() = default;
    CDataArr(const CDataArr&) = delete;
    CDataArr& operator=(const CDataArr&) = delete;
    virtual ~CDataArr() { std::free(storage_); }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    T* Data() { return storage_; }
    const T* Data() const { return storage_; }
    T& operator[](int32_t index) { return storage_[index]; }
    const T& operator[](int32_t index) const { return storage_[index]; }
    T* begin() { return storage_; }
    T* end() { return storage_ + count_; }
    const T* begin() const { return storage_; }
    const T* end() const { return storage_ + count_; }

    // Makes room for n elements; new room is zero-filled.
    bool Grow(int32_t n)
    {
        if (n <= capacity_)
            return true;
        T* grown = static_cast<T*>(std::calloc(size_t(n), sizeof(T)));
        if (!grown)
            return false;
        if (count_ > 0)
            std::memcpy(static_cast<void*>(grown), storage_, size_t(count_) * sizeof(T));
        std::free(storage_);
        storage_ = grown;
        capacity_ = n;
        return true;
    }

    bool Append(const T& value)
    {
        if (count_ == capacity_ && !Grow(capacity_ + kStep))
            return false;
        storage_[count_++] = value;
        return true;
    }

    bool InsertAt(int32_t position, const T& value)
    {
        if (position < 0 || position > count_)
            return false;
        if (count_ == capacity_ && !Grow(capacity_ + kStep))
            return false;
        std::memmove(static_cast<void*>(storage_ + position + 1), storage_ + position,
                     size_t(count_ - position) * sizeof(T));
        storage_[position] = value;
        ++count_;
        return true;
    }

    void RemoveAt(int32_t position)
    {
        if (position < 0 || position >= count_)
            return;
        std::memmove(static_cast<void*>(storage_ + position), storage_ + position + 1,
                     size_t(count_ - position - 1) * sizeof(T));
        --count_;
    }

    void SetCount(int32_t count) { count_ = count; }
    void Empty() { count_ = 0; }

    static constexpr int32_t kStep = 64;

private:
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    T* storage_ = nullptr;
};

using CCharArray = CDataArr<char>;

// An array of owned objects: deletes them when it goes.
template <class T>
class COwningArr : public CDataArr<T*> {
public:
    ~COwningArr() override { DeleteAll(); }
    void DeleteAll()
    {
        for (T* object : *this)
            delete object;
        this->Empty();
    }
};

// Comparators answer -1, 0 or 1.
using Compare = int (*)(const void* left, const void* right);

// In-place quicksort with the middle element as pivot; equal elements may
// change their order. False when the pivot cannot be set aside.
bool Sort(void* storage, int32_t count, size_t elementSize, Compare compare);

struct IntPair {
    int32_t first;
    int32_t second;
};
int CompareByFirst(const void* left, const void* right);
int CompareBySecondThenFirst(const void* left, const void* right);

// The larger of max(dx, dy) and (dx + dy) * 683 / 1024.
int64_t ApproximateDistance(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

}  // namespace kvt
