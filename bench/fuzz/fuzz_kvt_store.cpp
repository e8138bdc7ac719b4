// The recognition store reader: any bytes, no crash.
#include "qbink/io/Stream.h"
#include "qbink/kvt/RecoStore.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kx::io::MemReader in(std::string_view(reinterpret_cast<const char*>(data), size));
    kx::kvt::KvtStoreReaderCallbacks ignore;
    (void)kx::kvt::KvtStoreReader::Read(in, ignore);
    return 0;
}
