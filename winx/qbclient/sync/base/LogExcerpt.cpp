#include "qbclient/sync/base/LogExcerpt.h"

namespace qbsync {

std::string LogExcerpt(std::string_view text, std::size_t maxBytes)
{
    const bool cut = text.size() > maxBytes;
    std::size_t keep = cut ? maxBytes : text.size();
    // Never end inside a UTF-8 sequence: step back over continuation bytes.
    if (cut) {
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
            --keep;
    }
    std::string excerpt;
    excerpt.reserve(keep + 3);
    for (std::size_t i = 0; i < keep; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        excerpt += (ch < 0x20 || ch == 0x7F) ? ' ' : static_cast<char>(ch);
    }
    if (cut)
        excerpt += "...";
    return excerpt;
}

}  // namespace qbsync
