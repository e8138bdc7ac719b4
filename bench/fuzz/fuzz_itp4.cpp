// ITP4 items on outside input: decoding never reads past the text, and the
// values decoded, encoded again, decode to the same values.

#include "qbink/include/Itp4.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<int64_t> values;
    size_t at = 0;
    int64_t previous = 0, value = 0;
    while (at < text.size() && kx::ink::itp4::decodeItem(text, at, previous, value)) {
        if (at > text.size())
            std::abort();
        values.push_back(previous = value);
    }
    // Differences may carry a value past 32 bits; the writer takes 32-bit values.
    for (const int64_t v : values) {
        if (v < INT32_MIN || v > INT32_MAX)
            return 0;
    }
    std::string encoded;
    kx::ink::itp4::appendList(encoded, values.data(), values.size());
    std::vector<int64_t> again;
    at = 0;
    previous = 0;
    while (at < encoded.size()) {
        if (!kx::ink::itp4::decodeItem(encoded, at, previous, value))
            std::abort();
        again.push_back(previous = value);
    }
    if (again != values)
        std::abort();
    return 0;
}
