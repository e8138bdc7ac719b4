#pragma once
// Texts that come from outside (a service error page, a proxy's answer)
// travel inside exception messages. Before such a text reaches a log line or
// the sync error list it is cut to a short excerpt on one line: pages can be
// large, hold line breaks that would forge log lines, and end up in
// analytics reports.

#include <cstddef>
#include <string>
#include <string_view>

namespace qbsync {

inline constexpr std::size_t kLogExcerptBytes = 256;

// The text with every control character (line breaks included) replaced by
// a blank, cut after at most `maxBytes` bytes at a UTF-8 character boundary;
// a cut text ends with "...".
std::string LogExcerpt(std::string_view text, std::size_t maxBytes = kLogExcerptBytes);

}  // namespace qbsync
