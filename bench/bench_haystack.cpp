// The haystack blob store's two hot paths: appending needles (each write is
// one positioned write at the end of the file) and looking needles up by key
// and sub-key (an index search and one positional read).

#include "BenchFolder.h"

#include "qbclient/core/Haystack.h"

#include "platform/File.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using benchfolder::CBenchFolder;

std::vector<BYTE> Payload(size_t size)
{
    std::vector<BYTE> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 13 + 7);
    return bytes;
}

void BM_HaystackAppend(benchmark::State& state)
{
    const auto size = static_cast<UINT>(state.range(0));
    const std::vector<BYTE> payload = Payload(size);
    CBenchFolder folder;
    CHaystack store(kHaystackMagicNoteSnippets);
    if (!folder.IsReady() || !store.Open(winx::FromNativePath(folder.File("append")), HAYSTACK_OPEN_CREATE)) {
        state.SkipWithError("cannot create the store");
        return;
    }
    UINT key = 0;
    for (auto _ : state) {
        if (!store.Write(++key, 1, payload.data(), size)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_HaystackAppend)->Arg(64)->Arg(4096)->Arg(64 * 1024);

void BM_HaystackLookup(benchmark::State& state)
{
    const auto needles = static_cast<UINT>(state.range(0));
    constexpr UINT kSize = 1024;
    const std::vector<BYTE> payload = Payload(kSize);
    CBenchFolder folder;
    CHaystack store(kHaystackMagicNoteSnippets);
    if (!folder.IsReady() || !store.Open(winx::FromNativePath(folder.File("lookup")), HAYSTACK_OPEN_CREATE)) {
        state.SkipWithError("cannot create the store");
        return;
    }
    for (UINT key = 0; key < needles; ++key) {
        for (UINT subKey = 0; subKey < 4; ++subKey)
            store.Write(key, subKey, payload.data(), kSize);
    }
    CBuffer buffer;
    UINT key = 0;
    for (auto _ : state) {
        buffer.SetSize(0);
        key = (key + 7919) % needles;  // spread over the whole index
        if (!store.Read(key, 2, buffer, HAYSTACK_READ_NEAREST)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_HaystackLookup)->Arg(1000)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();
