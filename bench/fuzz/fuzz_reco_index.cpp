// The recognition index: its texts and the update rule over any UTF-16 text.
#include "qbink/kvt/RecoIndex.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string index;
    for (size_t i = 0; i + 1 < size; i += 2)
        index += char16_t(data[i] | data[i + 1] << 8);
    (void)kx::kvt::recoIndexText(index, false);
    (void)kx::kvt::recoIndexText(index, true);
    (void)kx::kvt::resultUpdateRequired(index);
    return 0;
}
