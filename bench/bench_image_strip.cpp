// A lite control's image strip drawn across a full-HD-wide bar (1920 × 32,
// margins 3, the lite controls' single-gradient centre), beside a memcpy of
// the bar's bytes in the same run. Target: the draw takes at most 50 times
// the memcpy.
#include "platform/GdiBitmap.h"
#include "qbclient/ui/common/ImageStrip.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 32;

class Target {
public:
    Target()
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_dc = CreateCompatibleDC(nullptr);
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~Target()
    {
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC Dc() const { return m_dc; }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

void StripDraw(benchmark::State& state)
{
    CImageStrip strip;
    strip.Create(12, 12, 32, CImage::createAlphaChannel);
    auto* bits = static_cast<DWORD*>(strip.GetBits());
    for (int i = 0; i < 144; ++i)
        bits[i] = 0xC0000000u | static_cast<DWORD>(i * 0x010203);
    strip.SetMargins(3, 3, 3, 3);
    Target target;
    const RECT rect{0, 0, kWidth, kHeight};
    for (auto _ : state)
        benchmark::DoNotOptimize(strip.Draw(target.Dc(), rect, CImageStrip::kSingleCentreGradient));
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(StripDraw);

void MemcpySameBytes(benchmark::State& state)
{
    std::vector<DWORD> from(kWidth * kHeight, 0x12345678u);
    std::vector<DWORD> to(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(DWORD));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(MemcpySameBytes);

}  // namespace

BENCHMARK_MAIN();
