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

// This thread's free lists. Plain data, so that reaching them costs no
// initialisation check; ThreadExit hands them on when the thread ends.
thread_local std::array<FreeList, kClassCount> t_free;
// True once the thread's lists were handed on (in the destructors of
// thread-local objects that run after that): its blocks then go straight to
// the shared lists.
thread_local bool t_ended = false;

class ThreadExit {
public:
    ThreadExit() = default;
    ThreadExit(const ThreadExit&) = delete;
    ThreadExit& operator=(const ThreadExit&) = delete;
    ~ThreadExit()
    {
        for (std::size_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass)
            Shared().Give(sizeClass, t_free[sizeClass]);
        t_ended = true;
    }

    // Makes sure the destructor runs when this thread ends: called whenever
    // one of the thread's lists stops being empty.
    void Arm() { m_armed = true; }

private:
    bool m_armed = false;
};

thread_local ThreadExit t_exit;

}  // namespace

void* CSmallBlockPool::Allocate(std::size_t size)
{
    if (size > kMaxBlockSize)
        return ::operator new(size);
    const std::size_t sizeClass = ClassOf(size);
    if (t_ended) {
        FreeList list;
        Shared().Refill(sizeClass, list);
        void* block = list.Pop();
        Shared().Give(sizeClass, list);
        return block;
    }
    FreeList& list = t_free[sizeClass];
    if (!list.head) {
        t_exit.Arm();
        Shared().Refill(sizeClass, list);
    }
    void* block = list.Pop();
    // The next block is likely wanted soon and was freed long ago.
    __builtin_prefetch(list.head);
    return block;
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
    FreeList& list = t_free[sizeClass];
    if (t_ended) {
        FreeList single;
        single.Push(static_cast<FreeBlock*>(block));
        Shared().Give(sizeClass, single);
        return;
    }
    if (!list.head)
        t_exit.Arm();
    list.Push(static_cast<FreeBlock*>(block));
    if (list.count > kMaxThreadBlocks)
        Shared().Give(sizeClass, list);
}
