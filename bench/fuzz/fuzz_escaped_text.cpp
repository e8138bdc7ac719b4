// The escaped text form: decoding any bytes, and writing what was decoded
// reads back the same text.
#include "qbink/kvt/EscapedText.h"
#include "qbink/kvtlib/WordEscape.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto decoded = kx::kvt::decodeEscapedText(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string written;
    kvt::WordEscapeEncoder encoder(
        [](void* user, const char* bytes, size_t length) { static_cast<std::string*>(user)->append(bytes, length); },
        &written);
    for (const char16_t c : decoded.text)
        encoder.Feed(uint16_t(c));
    encoder.Finish();
    const auto again = kx::kvt::decodeEscapedText(written);
    if (again.result != 0 || again.text != decoded.text)
        std::abort();
    return 0;
}
