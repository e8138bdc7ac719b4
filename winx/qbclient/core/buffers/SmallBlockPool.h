#pragma once
// CSmallBlockPool: fixed-size blocks for the many small objects of parsed
// trees (JSON values, XML nodes). A parsed reply holds hundreds of thousands
// of them; taking each from the C library's heap, and giving it back there,
// cost more than reading the text itself, mostly in the heap's merging of
// freed small chunks when a large block is freed next to them.
//
// Blocks come in sizes of 16-byte steps up to kMaxBlockSize and are carved
// from 64 KiB chunks. Each thread keeps its own free lists, so allocating and
// freeing take no lock; a block may be freed on any thread. A thread hands
// its free blocks to a shared list when it ends or when it holds many, and
// takes from that list before carving a new chunk.
//
// Chunks are kept for the life of the process: the pool's memory is the most
// small objects ever alive at once, reused by later trees, and never
// returned to the system. Sizes above kMaxBlockSize go to operator new.

#include <cstddef>

class CSmallBlockPool {
public:
    static constexpr std::size_t kMaxBlockSize = 128;

    // A block of at least `size` bytes, aligned for any object of that size;
    // throws std::bad_alloc when no memory is left.
    static void* Allocate(std::size_t size);
    // Gives back a block that Allocate returned for the same `size`.
    static void Free(void* block, std::size_t size) noexcept;
};

// Routes a class's (and its subclasses') operator new and delete through the
// pool. The sized delete receives the size of the object's dynamic type, so
// a class with a virtual destructor may derive from it.
class CSmallBlockPooled {
public:
    static void* operator new(std::size_t size) { return CSmallBlockPool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { CSmallBlockPool::Free(block, size); }

protected:
    CSmallBlockPooled() = default;
    ~CSmallBlockPooled() = default;
};
