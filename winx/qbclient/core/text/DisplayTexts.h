#pragma once
// Small display texts: durations, percentages, log-level tags, bracketed
// numbers and shortened texts.

#include "platform/String.h"
#include "platform/Types.h"

// "1d 12h 0m 0s", "2h 0m 5s", "1m 30s", "42s"; "0s" below one second.
CString FormatDuration(double days);

// part of total as "33%" (halves round down); 100% when part reaches total,
// 0% when both are 0.
CString FormatPercent(UINT part, UINT total);

// The level's name left-aligned in seven places between brackets, level 0
// "[ERROR  ]" to level 4 "[DEBUG  ]"; an unknown level gives blanks.
CString FormatLogLevelTag(UINT level);

// "[n]".
CString FormatBracketNumber(UINT value);

// The text when it is shorter than `limit` (0 means 40); else its first
// limit - 3 characters and "..." (its first `limit` characters when the limit
// is 2 or less). A surrogate pair is never cut in half.
CString TruncateWithEllipsis(const CString& text, UINT limit);
