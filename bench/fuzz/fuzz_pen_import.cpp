// The pen-device importers on outside input (the first byte chooses pen,
// dhw or top): every file ends in an error or an ink, never a hang or an
// allocation of the size it claims; what imports reads back.

#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/import/PenImport.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/io/Stream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kinds[] = {"pen", "dhw", "top"};
    kx::io::MemReader in(data + 1, size - 1);
    kx::io::MemFile out;
    if (!kx::ink::importPenFile(kinds[data[0] % 3], in, out))
        return 0;
    auto ink = kx::ink::InkData::create();
    kx::ink::InkMessage message;
    message.ink = ink.get();
    kx::io::MemReader back(out.content());
    if (!kx::ink::RmpReader(back, true).read(message, nullptr))
        std::abort();
    return 0;
}
