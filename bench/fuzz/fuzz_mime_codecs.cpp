// Fuzz target of the six content codecs: each runs over the input in
// resumable calls through a small output buffer whose size the first byte
// chooses; every call must stay within its buffer and either consume input
// or stop, writing nothing.

#include "mail/QBImaDLL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Codec = unsigned (*)(const char**, unsigned*, char*, unsigned);

void Drain(Codec codec, const char* text, unsigned length, unsigned size)
{
    std::vector<char> out(size);
    const char* src = text;
    unsigned left = length;
    while (left > 0) {
        const unsigned before = left;
        const unsigned n = codec(&src, &left, out.data(), size);
        // Output without consumed input would never end a caller's loop.
        if (n > size || left > before || src < text || src > text + length || (n > 0 && left == before)) {
            std::abort();
        }
        if (ImaGetLastError() != IMA_OK || (n == 0 && left == before)) {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ImaInitialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const unsigned outSize = 4 + data[0] % 124;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<unsigned>(size - 1);
    for (const Codec codec : {ImaEncodeBase64, ImaDecodeBase64, ImaEncodeQtdPrn, ImaDecodeQtdPrn, ImaUUEncode,
                              ImaUUDecode}) {
        Drain(codec, text, length, outSize);
    }
    return 0;
}
