#pragma once
// RecordArray: a growable array of fixed-size plain records, as the ink
// containers keep their strokes and pens.
//
// One block holds a 16-byte header (element size, count, growth step,
// capacity in bytes including the header) followed by the elements. The
// capacity grows by `growth step` elements at a time, so appending while the
// user draws costs no allocation most of the time. Running out of memory
// is an answer (-1 or false, with the "out of memory" last error), never an
// exception. Elements are copied bytewise: only trivially copyable records.
//
// Ownership: the array owns its block; move-only. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kx {

class RecordArray {
public:
    struct Header {
        int32_t elementSize;
        int32_t count;
        int32_t growthStep;  // elements; 0 is taken as 1
        int32_t capacity;    // bytes, the header included
    };
    static_assert(sizeof(Header) == 16);

    RecordArray() = default;
    RecordArray(RecordArray&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    RecordArray& operator=(RecordArray&& other) noexcept;
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;
    ~RecordArray() { free(); }

    // Makes the block with room for one growth step; false (out of memory)
    // leaves the array without a block.
    [[nodiscard]] bool create(int32_t elementSize, int32_t growthStep);
    void free();
    bool isCreated() const { return m_block != nullptr; }

    int32_t count() const { return m_block ? m_block->count : 0; }
    // Room for this many elements without growing.
    int32_t capacityElements() const;
    void clear() { setCount(0); }
    // Truncates to n elements (n above the count changes nothing).
    void setCount(int32_t n);

    // Appends a copy of the element; its index, or -1 when memory runs out.
    int32_t append(const void* element);
    // Inserts at the index (later elements move up); the index or -1.
    int32_t insert(const void* element, int32_t index);
    // Removes one element or a range (later elements move down); indexes
    // outside the array change nothing.
    void remove(int32_t index) { removeRange(index, 1); }
    void removeRange(int32_t index, int32_t n);

    // The array is addressed by its first element.
    void* data() { return m_block ? m_block + 1 : nullptr; }
    const void* data() const { return m_block ? m_block + 1 : nullptr; }
    const Header* header() const { return m_block; }

private:
    bool Grow();

    Header* m_block = nullptr;
};

// The same, typed.
template <class T>
class RecordArrayOf {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied bytewise");

public:
    [[nodiscard]] bool create(int32_t growthStep) { return m_array.create(sizeof(T), growthStep); }
    int32_t count() const { return m_array.count(); }
    void clear() { m_array.clear(); }
    void setCount(int32_t n) { m_array.setCount(n); }
    int32_t append(const T& element) { return m_array.append(&element); }
    int32_t insert(const T& element, int32_t index) { return m_array.insert(&element, index); }
    void remove(int32_t index) { m_array.remove(index); }
    void removeRange(int32_t index, int32_t n) { m_array.removeRange(index, n); }
    T* data() { return static_cast<T*>(m_array.data()); }
    const T* data() const { return static_cast<const T*>(m_array.data()); }
    T& operator[](int32_t index) { return data()[index]; }
    const T& operator[](int32_t index) const { return data()[index]; }
    T* begin() { return data(); }
    T* end() { return data() + count(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + count(); }
    const RecordArray& raw() const { return m_array; }

private:
    RecordArray m_array;
};

}  // namespace kx
