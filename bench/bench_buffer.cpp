// The byte buffer's growth rule under its two common loads: long series of
// small appends (file and stream contents, UTF-8 text) and formatted wide
// text (log lines).

#include "qbclient/core/buffers/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_BufferSmallAppends(benchmark::State& state)
{
    const auto appends = static_cast<int>(state.range(0));
    static constexpr char kPiece[] = "sixteen bytes!!";
    for (auto _ : state) {
        CBuffer buffer;
        for (int i = 0; i < appends; ++i)
            buffer.Append(kPiece, sizeof kPiece);
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(state.iterations() * appends * static_cast<int64_t>(sizeof kPiece));
}
BENCHMARK(BM_BufferSmallAppends)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

void BM_BufferAppendFormat(benchmark::State& state)
{
    const auto lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CBuffer buffer;
        for (int i = 0; i < lines; ++i)
            buffer.AppendFormat(u"%02u:%02u:%02u [%-7s] [%u] %s\r\n", i % 24, i % 60, i % 60, u"Info", 4242u,
                                u"Sync finished: 12 notes, 3 notebooks");
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_BufferAppendFormat)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
