// Fuzz target of the readers of clipboard and drop data that other programs
// write: the CF_HTML header, the CF_HDROP file list and CF_DIB pictures.
//
// Besides crashes and sanitizer reports, it checks that an accepted CF_HTML
// header marks a range inside the data and that every dropped path was read
// from inside the data.

#include "qbclient/markup/clipboard/HTMLClipboard.h"
#include "qbclient/ui/common/ClipboardGuard.h"
#include "qbclient/ui/common/ImageConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    size_t startHtml = 0;
    size_t endHtml = 0;
    CString sourceUrl;
    if (ParseCFHTMLHeader(data, size, startHtml, endHtml, sourceUrl) &&
        !(0 < startHtml && startHtml < endHtml && endHtml <= size))
        std::abort();

    std::vector<CString> paths;
    if (ReadDropFileList(data, size, paths)) {
        size_t units = 0;
        for (const CString& path : paths)
            units += static_cast<size_t>(path.GetLength()) + 1;
        if (units > size)
            std::abort();
    }

    if (const auto bitmap = DibToBitmap(data, size); bitmap && bitmap->GetWidth() * bitmap->GetHeight() > size)
        std::abort();
    return 0;
}
