#pragma once
// The attempt loop of the phases whose work may ask to be done again (a
// CSyncException with the retry code): up to ten attempts, thirty seconds
// apart (a stop ends the pause within a second). A stop keeps the result
// so far; any other code fails.

#include <functional>

namespace qbsync {

inline constexpr unsigned kMaxResyncAttempts = 10;
inline constexpr unsigned kResyncPauses = 30;
inline constexpr unsigned kResyncPauseMs = 1000;

// `limitLine` is reported (status 10) when the attempts run out.
bool RunResyncAttempts(const char16_t* limitLine, const std::function<bool()>& attempt);

}  // namespace qbsync
