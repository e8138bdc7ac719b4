#pragma once
// The value helpers of analytics parameters: the escaping every stored text
// goes through, the user id and account-type texts, and the bucket labels
// that turn counts and durations into the few values a report groups by.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>

// Percent-escapes a text as one URL path segment (UTF-8), the percent sign
// included; "=" becomes "%3D" and "+" becomes "%2B".
CString EscapeAnalyticsValue(const CString& text);
// Percent-decodes (the text stays as it was when it is not valid escaping),
// with "%2B" turned back into "+".
CString UnescapeAnalyticsValue(const CString& text);

// Empty for 0; else "QB<id>" (escaped).
CString FormatAnalyticsUserId(UINT userId);
// The service host of the sync context (escaped); empty when there is none.
CString GetAnalyticsServiceHost();
// "basic" for 10, "premium" for 30, else "unknown".
CString GetServiceLevelName(int serviceLevel);
// "Business" for a non-zero business id; else the service level's name with
// each word's first letter upper-cased and the rest lower-cased; escaped.
CString GetAnalyticsAccountType(UINT businessId, int serviceLevel);
// 0 "menu", 1 "context_menu", 2 "accelerator", 3 "toolbar", else "unknown".
CString GetCommandSourceName(int source);

// Bucket A (notes, tags, nested tags) and bucket B (notebooks, saved
// searches) of a count.
CString GetCountBucketA(std::uint64_t count);
CString GetCountBucketB(std::uint64_t count);
// The tag nesting depth: "0".."9", "10+".
CString GetDepthText(UINT depth);
// The registration age of an account `days` whole days old.
CString GetRegistrationAgeBucket(std::int64_t days);

// The label of a sync run's duration (in days): "100ms" ... "10m+".
CString GetDurationBucketName(double days);
// The label of a failed sync run's status code.
CString GetSyncStatusName(int status);

// The result-count and sort-order labels of a local search.
CString GetSearchResultBucket(UINT count);
CString GetSortOrderName(int sortOrder);
