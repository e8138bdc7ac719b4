// The type-ahead term document of one large note: the scanner, both
// aggregators and the title blocks over about a million characters of
// mixed text (English sentences with names and links, Han, kana and Hangul).

#include "qbclient/store/search/QBTASTermExtractor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

std::u16string NoteText(size_t units)
{
    static const char16_t* const kPieces[] = {
        u"the",          u"Weekly",       u"report",     u"Barnes",      u"And",       u"Noble",
        u"salt",         u"and",          u"pepper",     u"iPhone",      u"AT&T",      u"e-mail",
        u"meeting",      u"notes,",       u"budget.",    u"Q3",          u"2024",      u"__init__",
        u"see",          u"example.com/page?id=42",      u"\u7814\u7A76\u958B\u767A", u"\u4E2D\u56FD\u4EBA\u6C11",
        u"\u30B3\u30FC\u30D2\u30FC",  u"\u3042\u305D\u3073\u306F", u"\uD559\uAD50\uC5D0\uC11C",
        u"\u00ABquoted\u00BB",        u"caf\u00E9",    u"\n",
    };
    constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];
    std::u16string text;
    text.reserve(units + 64);
    std::uint32_t seed = 12345;
    while (text.size() < units) {
        seed = seed * 1103515245u + 12345u;
        text += kPieces[(seed >> 16) % kPieceCount];
        text += u' ';
    }
    return text;
}

void BM_TermDocumentOfLargeNote(benchmark::State& state)
{
    const std::u16string text = NoteText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CQBTASTermExtractor extractor(nullptr);
        CString document;
        extractor.ExtractTerms(text.data(), static_cast<UINT>(text.size()), document, true);
        benchmark::DoNotOptimize(document.GetString());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}
BENCHMARK(BM_TermDocumentOfLargeNote)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
