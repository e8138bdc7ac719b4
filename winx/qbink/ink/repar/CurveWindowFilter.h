#pragma once
// The curve window filter's kernels: small convolution kernels written as a
// short text ("{21 22 21} / 64; {21 22 21} / 64 #-1"), each with an optional
// window inside which the re-parametrising engine moves samples along the
// pen's polyline to the spacing of the smoothed points.
//
// Text syntax per kernel (kernels separated by ';'): integers are the
// coefficients; '!' marks the coefficient before it as the centre; '{' or
// '<' opens the window before the next coefficient, '}' or '>' closes it
// after the last one; "/n" is the divisor, "#n" the offset from the newest
// processable sample; '*' repeats the previous kernel with its own offset.

#include <cstdint>
#include <string_view>
#include <vector>

namespace gfl::algo {

// The largest r with r × r <= v; 1 for 0, so that no length is ever 0.
int64_t isqrt(uint64_t v);

// What the kernel text scanner reports, kernel by kernel.
class CFilterParserClient {
public:
    virtual ~CFilterParserClient() = default;
    // Each answers the text after the number, or null when none can be read.
    virtual const char* addCoefficient(const char* text, const char* end) = 0;
    virtual const char* readDivisor(const char* text, const char* end) = 0;
    virtual bool repeatPrevious() = 0;
    virtual bool finishKernel(int32_t centre, int32_t left, int32_t right, int32_t offset) = 0;
};

template <class T>
class CCurveWindowFilterExt {
public:
    struct Kernel {
        int32_t centre = 0;  // coefficients right of the centre one
        int32_t left = 0;    // window reach before the centre
        int32_t right = 0;   // and after it
        std::vector<T> coefficients;
        int32_t divisor = 1;
        int32_t offset = 0;
    };

    // The margins a kernel list implies.
    struct Margins {
        int32_t leading = 0;     // L: extension points before the first sample
        int32_t trailing = 0;    // R: after the last
        int32_t lookBehind = 0;  // K
        int32_t holdBack = 0;    // H: samples still provisional while drawing
    };

    // Builds the kernel being scanned over the list so far; N is the number
    // of earlier kernels '*' may repeat.
    template <int N>
    class CParserClient final : public CFilterParserClient {
    public:
        explicit CParserClient(std::vector<Kernel>& kernels) : m_kernels(kernels) {}
        const char* addCoefficient(const char* text, const char* end) override;
        const char* readDivisor(const char* text, const char* end) override;
        bool repeatPrevious() override;
        bool finishKernel(int32_t centre, int32_t left, int32_t right, int32_t offset) override;

    private:
        std::vector<Kernel>& m_kernels;
        Kernel m_building;
        bool m_repeat = false;
    };

    // The kernels of the text; false when a kernel is refused or none remains.
    static bool parse(std::string_view text, std::vector<Kernel>& kernels);
    static Margins margins(const std::vector<Kernel>& kernels);
    // The built-in kernel of the "fast" pipeline: 1 2 1 / 4 with a window of one.
    static Kernel fastKernel();
    static Margins fastMargins() { return Margins{1, 1, 3, 3}; }
};

using CurveFilter = CCurveWindowFilterExt<int>;

// A kernel offset further than this from the newest sample is refused: the
// engine would walk that many samples that do not exist.
inline constexpr int32_t kMaxKernelOffset = 1 << 16;

// Scans the text for kernels and reports them to the client; false when the
// client or the text refuses one.
bool scanKernelList(std::string_view text, CFilterParserClient& client);

// A signed decimal number (the sign directly before its digits), clamped to
// 32 bits; null when none starts at `text`.
const char* readNumber(const char* text, const char* end, int32_t& value);

}  // namespace gfl::algo
