// IsLikelyUtf8 over the system's encoding detector.
#include "qbclient/core/encoding/Utf8.h"

#include <uchardet.h>

#include <cstring>
#include <memory>

namespace {

struct CDetectorDeleter {
    void operator()(uchardet* detector) const { uchardet_delete(detector); }
};
using CDetector = std::unique_ptr<uchardet, CDetectorDeleter>;

}  // namespace

bool IsLikelyUtf8(const char* bytes, UINT count)
{
    if (!bytes || count == 0)
        return false;
    const CDetector detector(uchardet_new());
    if (!detector || uchardet_handle_data(detector.get(), bytes, count) != 0)
        return false;
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    return charset && std::strcmp(charset, "UTF-8") == 0;
}
