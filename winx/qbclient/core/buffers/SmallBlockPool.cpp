#include "qbclient/core/buffers/SmallBlockPool.h"

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kClassCount = CSmallBlockPool::kMaxBlockSize / kStep;
constexpr std::size_t kChunkSize = 64 * 1024;
// A thread holding more free blocks of one size than this hands them all to
// the shared list, so that a thread that frees what others allocated does
// not hoard them.
constexpr std::size_t kMaxThreadBlocks = 256 * 1024;

static_assert(kStep >= alignof(std::max_align_t));

struct FreeBlock {
    FreeBlock* next;
};

// A singly linked list of free blocks of one size, with its tail so that a
// whole list moves to another in one step.
struct FreeList {
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    std::size_t count = 0;

    void Push(FreeBlock* block)
    {
        block->next = head;
        if (!head)
            tail = block;
        head = block;
        ++count;
    }

    FreeBlock* Pop()
    {
        FreeBlock* block = head;
        head = block->next;
        if (!head)
            tail = nullptr;
        --count;
        return block;
    }

    // Moves every block of `other` onto this list.
    void Splice(FreeList& other)
    {
        if (!other.head)
            return;
        other.tail->next = head;
        if (!head)
            tail = other.tail;
        head = other.head;
        count += other.count;
        other = FreeList();
    }
};

std::size_t ClassOf(std::size_t size)
{
    return size == 0 ? 0 : (size - 1) / kStep;
}

// The chunks and the free blocks no thread holds.
class SharedPool {
public:
    // Fills `list` (empty) with free blocks of the class: the shared ones,
    // or a new chunk's.
    void Refill(std::size_t sizeClass, FreeList& list)
    {
        const std::lock_guard lock(m_mutex);
        if (m_free[sizeClass].head) {
            list.Splice(m_free[sizeClass]);
            return;
        }
        m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkSize));
        std::byte* chunk = m_chunks.back().get();
        const std::size_t blockSize = (sizeClass + 1) * kStep;
        for (std::size_t offset = kChunkSize / blockSize * blockSize; offset > 0; offset -= blockSize)
            list.Push(::new (static_cast<void*>(chunk + offset - blockSize)) FreeBlock{nullptr});
    }

    void Give(std::size_t sizeClass, FreeList& list)
    {
        const std::lock_guard lock(m_mutex);
        m_free[sizeClass].Splice(list);
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    std::array<FreeList, kClassCount> m_free;
};

// Never destroyed: blocks may be freed by static objects' destructors after
// every other static is gone, and the chunks must outlive them.
SharedPool& Shared()
{
    static SharedPool* const pool = new SharedPool;
    return *pool;
}

class ThreadCache {
public:
    ThreadCache() = default;
    ThreadCache(const ThreadCache&) = delete;
    ThreadCache& operator=(const ThreadCache&) = delete;
    ~ThreadCache()
    {
        for (std::size_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
            Shared().Give(sizeClass, m_free[sizeClass]);
        t_ended = true;
    }

    void* Allocate(std::size_t sizeClass)
    {
        FreeList& list = m_free[sizeClass];
        if (!list.head)
            Shared().Refill(sizeClass, list);
        return list.Pop();
    }

    void Free(std::size_t sizeClass, void* block)
    {
        FreeList& list = m_free[sizeClass];
        list.Push(static_cast<FreeBlock*>(block));
        if (list.count > kMaxThreadBlocks)
            Shared().Give(sizeClass, list);
    }

    // True once this thread's cache is gone (in the destructors of
    // thread-local objects that run after it).
    static bool Ended() { return t_ended; }

private:
    static thread_local bool t_ended;
    std::array<FreeList, kClassCount> m_free;
};

thread_local bool ThreadCache::t_ended = false;

ThreadCache& Cache()
{
    static thread_local ThreadCache cache;
    return cache;
}

}  // namespace

void* CSmallBlockPool::Allocate(std::size_t size)
{
    if (size > kMaxBlockSize)
        return ::operator new(size);
    const std::size_t sizeClass = ClassOf(size);
    if (ThreadCache::Ended()) {
        FreeList list;
        Shared().Refill(sizeClass, list);
        void* block = list.Pop();
        Shared().Give(sizeClass, list);
        return block;
    }
    return Cache().Allocate(sizeClass);
}

void CSmallBlockPool::Free(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (size > kMaxBlockSize) {
        ::operator delete(block, size);
        return;
    }
    const std::size_t sizeClass = ClassOf(size);
    if (ThreadCache::Ended()) {
        FreeList list;
        list.Push(static_cast<FreeBlock*>(block));
        Shared().Give(sizeClass, list);
        return;
    }
    Cache().Free(sizeClass, block);
}
