#include "Context.h"

#include "qbink/include/KvtApi.h"

namespace kvt {

std::string FolderOf(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

uint32_t EffectiveSessionFlags(uint32_t flags)
{
    uint32_t effective = (flags & KVT_SESSION_TEXT_ONLY) ? 0x10003u : flags;
    if (!(effective & (KVT_SESSION_SHAPES | KVT_SESSION_SHAPES_UNITS))) {
        effective |= 0x40010000u;
        if (!(effective & 0x1u))
            effective |= 0xFFFF4000u;
    }
    return effective;
}

int32_t MapEngineResult(int32_t status)
{
    switch (status) {
    case 0: return KVT_OK;
    case 2: return KVT_ERROR_SELECTOR;
    case 3: return KVT_ERROR_ENGINE;
    case 5: return KVT_ERROR_MEMORY;
    case 6: return KVT_ERROR_NO_OBJECT;
    default: return KVT_ERROR_ARGUMENT;
    }
}

std::atomic<int32_t>& LastError()
{
    static std::atomic<int32_t> error{0};
    return error;
}

}  // namespace kvt
