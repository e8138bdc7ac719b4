#include "qbclient/core/buffers/SmallBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Block {
    void* address;
    std::size_t size;
};

// Fills each block with a byte of its own, so that overlapping blocks show.
void Fill(const std::vector<Block>& blocks)
{
    for (std::size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i].address, static_cast<int>(i & 0xFF), blocks[i].size);
}

void ExpectFilled(const std::vector<Block>& blocks)
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[i].address);
        for (std::size_t b = 0; b < blocks[i].size; ++b)
            ASSERT_EQ(bytes[b], i & 0xFF) << "block " << i << " byte " << b;
    }
}

std::vector<Block> AllocateEverySize(int perSize)
{
    std::vector<Block> blocks;
    for (int round = 0; round < perSize; ++round) {
        for (std::size_t size = 1; size <= CSmallBlockPool::kMaxBlockSize + 40; size += 7)
            blocks.push_back({CSmallBlockPool::Allocate(size), size});
    }
    return blocks;
}

void FreeAll(const std::vector<Block>& blocks)
{
    for (const Block& block : blocks)
        CSmallBlockPool::Free(block.address, block.size);
}

// Live blocks: aligned, no two at one address, each keeps its bytes.
void ExpectApartAndWhole(const std::vector<Block>& blocks)
{
    std::set<void*> distinct;
    for (const Block& block : blocks) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.address) % alignof(std::max_align_t), 0u);
        distinct.insert(block.address);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    Fill(blocks);
    ExpectFilled(blocks);
}

TEST(SmallBlockPoolTest, LiveBlocksOfEverySizeAreAlignedAndApart)
{
    const std::vector<Block> blocks = AllocateEverySize(3000);
    ExpectApartAndWhole(blocks);
    FreeAll(blocks);
}

TEST(SmallBlockPoolTest, AFreedBlockIsReusedForItsSize)
{
    void* first = CSmallBlockPool::Allocate(40);
    CSmallBlockPool::Free(first, 40);
    void* second = CSmallBlockPool::Allocate(33);  // the same 48-byte class
    EXPECT_EQ(second, first);
    CSmallBlockPool::Free(second, 33);
}

TEST(SmallBlockPoolTest, BlocksMoveBetweenThreadsAndOutliveTheThreadThatMadeThem)
{
    // Made on one thread, freed on another that made none and then ends:
    // a third thread gets those very blocks back.
    std::vector<Block> made;
    std::thread([&made] {
        for (int i = 0; i < 1000; ++i)
            made.push_back({CSmallBlockPool::Allocate(64), 64});
    }).join();
    ExpectApartAndWhole(made);
    std::thread([&made] {
        ExpectFilled(made);
        FreeAll(made);
    }).join();
    std::set<void*> freed;
    for (const Block& block : made)
        freed.insert(block.address);
    std::vector<Block> again;
    std::thread([&again] {
        for (int i = 0; i < 1000; ++i)
            again.push_back({CSmallBlockPool::Allocate(64), 64});
    }).join();
    for (const Block& block : again)
        EXPECT_EQ(freed.count(block.address), 1u);

    // Blocks of every size made here and on an ended thread stay apart.
    std::vector<Block> mixed = AllocateEverySize(2000);
    std::vector<Block> kept;
    std::thread([&kept] { kept = AllocateEverySize(500); }).join();
    mixed.insert(mixed.end(), kept.begin(), kept.end());
    mixed.insert(mixed.end(), again.begin(), again.end());
    ExpectApartAndWhole(mixed);
    FreeAll(mixed);
}

TEST(SmallBlockPoolTest, APooledClassGoesThroughThePoolWithItsDynamicSize)
{
    struct Base : CSmallBlockPooled {
        virtual ~Base() = default;
    };
    struct Large : Base {
        char bytes[100] = {};
    };
    // A Large freed through a Base pointer gives its block to Large's class,
    // where the next Large finds it.
    std::unique_ptr<Base> large = std::make_unique<Large>();
    void* address = large.get();
    large.reset();
    const auto next = std::make_unique<Large>();
    EXPECT_EQ(static_cast<void*>(next.get()), address);
}

}  // namespace
