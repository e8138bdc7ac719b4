#include "qbink/ink/repar/CurveWindowFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfl::algo {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipBlanks(const char* text, const char* end)
{
    while (text < end && IsBlank(*text))
        ++text;
    return text;
}

// One kernel's marks while it is scanned.
struct KernelMarks {
    int32_t count = 0;
    int32_t beforeBang = -1;   // e
    int32_t beforeOpen = -1;   // b
    int32_t beforeClose = -1;  // c
    int32_t offset = 0;
    bool repeat = false;
};

// Scans one kernel up to its ';' or the end; null when it is refused.
const char* ScanKernel(const char* text, const char* end, CFilterParserClient& client, bool& finished)
{
    KernelMarks marks;
    for (;;) {
        text = SkipBlanks(text, end);
        if (text == end || *text == ';')
            break;
        const char c = *text;
        if (c == '!') {
            // The centre is a coefficient of this kernel, and only one.
            if (marks.beforeBang >= 0 || marks.count == 0)
                return nullptr;
            marks.beforeBang = marks.count;
            ++text;
        } else if (c == '{' || c == '<') {
            if (marks.beforeOpen >= 0 || marks.beforeClose >= 0)
                return nullptr;
            marks.beforeOpen = marks.count;
            ++text;
        } else if (c == '}' || c == '>') {
            if (marks.beforeOpen < 0 || marks.beforeClose >= 0)
                return nullptr;
            marks.beforeClose = marks.count;
            ++text;
        } else if (c == '/') {
            text = client.readDivisor(SkipBlanks(text + 1, end), end);
            if (!text)
                return nullptr;
        } else if (c == '#') {
            text = readNumber(SkipBlanks(text + 1, end), end, marks.offset);
            if (!text || marks.offset > kMaxKernelOffset || marks.offset < -kMaxKernelOffset)
                return nullptr;
        } else if (c == '*') {
            marks.repeat = true;
            ++text;
        } else {
            text = client.addCoefficient(text, end);
            if (!text)
                return nullptr;
            ++marks.count;
        }
    }
    if (marks.repeat) {
        if (marks.count > 0 || marks.beforeBang >= 0 || marks.beforeOpen >= 0 || !client.repeatPrevious())
            return nullptr;
    } else if (marks.beforeOpen >= 0 && marks.beforeClose < 0) {
        return nullptr;
    }
    const int32_t count = marks.count;
    const int32_t centre = marks.beforeBang >= 0 ? count - marks.beforeBang : count / 2;
    int32_t left = 0;
    int32_t right = 0;
    if (marks.beforeOpen >= 0) {
        left = count - centre - marks.beforeOpen - 1;
        right = marks.beforeClose + centre - count;
    }
    if (!client.finishKernel(centre, left, right, marks.offset))
        return nullptr;
    finished = true;
    return text;
}

}  // namespace

int64_t isqrt(uint64_t v)
{
    if (v == 0)
        return 1;
    // The floating-point root is within one of the exact one; correct it.
    uint64_t root = uint64_t(std::sqrt(double(v)));
    using Wide = unsigned __int128;
    while (Wide(root) * root > v)
        --root;
    while (Wide(root + 1) * (root + 1) <= v)
        ++root;
    return int64_t(root);
}

const char* readNumber(const char* text, const char* end, int32_t& value)
{
    bool negative = false;
    if (text < end && (*text == '+' || *text == '-')) {
        negative = *text == '-';
        ++text;
    }
    if (text == end || *text < '0' || *text > '9')
        return nullptr;
    int64_t magnitude = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text)
        magnitude = std::min<int64_t>(magnitude * 10 + (*text - '0'), int64_t(1) << 32);
    const int64_t signedValue = negative ? -magnitude : magnitude;
    value = int32_t(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
    return text;
}

bool scanKernelList(std::string_view list, CFilterParserClient& client)
{
    const char* text = list.data();
    const char* end = text + list.size();
    for (;;) {
        bool finished = false;
        text = ScanKernel(text, end, client, finished);
        if (!text)
            return false;
        if (text == end)
            return true;
        ++text;  // past the ';'
    }
}

template <class T>
template <int N>
const char* CCurveWindowFilterExt<T>::CParserClient<N>::addCoefficient(const char* text, const char* end)
{
    int32_t value = 0;
    text = readNumber(text, end, value);
    if (text)
        m_building.coefficients.push_back(T(value));
    return text;
}

template <class T>
template <int N>
const char* CCurveWindowFilterExt<T>::CParserClient<N>::readDivisor(const char* text, const char* end)
{
    int32_t value = 0;
    text = readNumber(text, end, value);
    // A divisor of 0 would stop the program at the first convolution.
    if (!text || value == 0)
        return nullptr;
    m_building.divisor = value;
    return text;
}

template <class T>
template <int N>
bool CCurveWindowFilterExt<T>::CParserClient<N>::repeatPrevious()
{
    if (m_kernels.empty())
        return false;
    m_repeat = true;
    return true;
}

template <class T>
template <int N>
bool CCurveWindowFilterExt<T>::CParserClient<N>::finishKernel(int32_t centre, int32_t left, int32_t right,
                                                             int32_t offset)
{
    Kernel kernel = std::move(m_building);
    m_building = Kernel{};
    if (m_repeat) {
        m_repeat = false;
        kernel = m_kernels.back();
        kernel.offset = offset;
        m_kernels.push_back(std::move(kernel));
        return true;
    }
    if (kernel.coefficients.empty())
        return true;  // an empty kernel is dropped
    kernel.centre = centre;
    kernel.left = left;
    kernel.right = right;
    kernel.offset = offset;
    m_kernels.push_back(std::move(kernel));
    return true;
}

template <class T>
bool CCurveWindowFilterExt<T>::parse(std::string_view text, std::vector<Kernel>& kernels)
{
    std::vector<Kernel> parsed;
    CParserClient<1> client(parsed);
    if (!scanKernelList(text, client) || parsed.empty())
        return false;
    kernels = std::move(parsed);
    return true;
}

template <class T>
typename CCurveWindowFilterExt<T>::Margins CCurveWindowFilterExt<T>::margins(const std::vector<Kernel>& kernels)
{
    if (kernels.empty())
        return Margins{};
    int32_t leading = -10000;
    int32_t trailing = -10000;
    int32_t lookBehind = -10000;
    int32_t farthestBack = -10000;
    for (const Kernel& kernel : kernels) {
        const int32_t count = int32_t(kernel.coefficients.size());
        leading = std::max(leading, count - 1 - kernel.centre);
        trailing = std::max(trailing, kernel.centre);
        lookBehind = std::max({lookBehind, kernel.offset + kernel.right, kernel.offset + kernel.centre});
        farthestBack = std::max(farthestBack, -kernel.offset);
    }
    return Margins{std::max(leading, 0), std::max(trailing, 0), lookBehind, lookBehind + farthestBack};
}

template <class T>
typename CCurveWindowFilterExt<T>::Kernel CCurveWindowFilterExt<T>::fastKernel()
{
    return Kernel{1, 1, 1, {T(1), T(2), T(1)}, 4, 0};
}

template class CCurveWindowFilterExt<int>;

}  // namespace gfl::algo
