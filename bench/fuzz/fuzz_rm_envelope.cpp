// The RM envelope reader on outside input. Whatever it decodes, wrapped
// again and read back, gives the same text.

#include "qbink/ink/RmpEnvelope.h"
#include "qbink/io/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kx::io::MemReader in(data, size);
    std::string text;
    if (!kx::ink::readEnvelope(in, text))
        return 0;
    // Bytes of 128 or more, control characters and "!" do not survive the
    // encoding; every other text does.
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126 || ch == '!')
            return 0;
    }
    kx::io::MemFile wrapped;
    if (!kx::ink::writeEnvelope(text, wrapped))
        std::abort();
    kx::io::MemReader back(wrapped.content());
    std::string again;
    if (!kx::ink::readEnvelope(back, again) || again != text)
        std::abort();
    return 0;
}
