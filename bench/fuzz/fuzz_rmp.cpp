// The RMP ink reader on outside input, plain and enveloped (the first byte
// chooses). What reads must round-trip: written again and read back, it
// writes the same bytes.

#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Read(std::string_view bytes, bool enveloped, std::unique_ptr<kx::ink::InkData>& ink,
          kx::ink::InkMessage& message, kx::ink::RmpExtensionMap& extensions)
{
    ink = kx::ink::InkData::create();
    message = kx::ink::InkMessage{};
    message.ink = ink.get();
    kx::io::MemReader in(bytes);
    return kx::ink::RmpReader(in, enveloped).read(message, &extensions);
}

std::string Write(kx::ink::InkMessage& message, const kx::ink::RmpExtensionMap& extensions, bool enveloped)
{
    kx::io::MemFile out;
    if (!kx::ink::RmpWriter(out, enveloped).write(message, &extensions))
        std::abort();
    return out.content();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool enveloped = data[0] & 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::unique_ptr<kx::ink::InkData> ink;
    kx::ink::InkMessage message;
    kx::ink::RmpExtensionMap extensions;
    if (!Read(input, enveloped, ink, message, extensions))
        return 0;
    const std::string first = Write(message, extensions, enveloped);

    std::unique_ptr<kx::ink::InkData> ink2;
    kx::ink::InkMessage message2;
    kx::ink::RmpExtensionMap extensions2;
    if (!Read(first, enveloped, ink2, message2, extensions2))
        std::abort();  // what the writer writes must read
    const std::string second = Write(message2, extensions2, enveloped);
    if (second != first) {
        fprintf(stderr, "FIRST:\n%s\nSECOND:\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
