#pragma once
// The selective-sync settings: how much of the account stays offline. They
// live in the account context's section "IncompleteSync":
//
//   "autoDownloadLimit"  MB below which attachments of fully synced
//                        notebooks are downloaded (0, 50, 100 or 200; 0 =
//                        no limit)
//   "enableFullSync"     every notebook kept offline ("Select All")
//   "fullSyncMyWork"     the "My Notebook" group kept offline as a whole
//   "fullSyncTeamShared" the "Team Notebook" group kept offline as a whole
//
// Without an account context every reader gives its default. Callers that
// read and then change values hold the context's lock across the sequence.

#include "platform/Types.h"

class CJSONObject;

namespace qbsync {

// PDF attachments of this size or more are left out of the offline sizes;
// larger ones are kept by the cache purge.
inline constexpr ULONGLONG PdfSizeCut = 104857600;

inline constexpr const char16_t* kIncompleteSyncSection = u"IncompleteSync";
inline constexpr const char16_t* kAutoDownloadLimitKey = u"autoDownloadLimit";
inline constexpr const char16_t* kEnableFullSyncKey = u"enableFullSync";
inline constexpr const char16_t* kFullSyncMyWorkKey = u"fullSyncMyWork";
inline constexpr const char16_t* kFullSyncTeamSharedKey = u"fullSyncTeamShared";

// The "IncompleteSync" section, created when missing; null without an
// account context.
CJSONObject* GetIncompleteSyncSettings();

// The stored limit in MB, 0 when missing or no number.
UINT GetAutoDownloadLimit();
// -1 when missing; 0..3 for a value of the table; 4 for any other value.
int GetAutoDownloadLimitIndex();
// The table value (0, 50, 100, 200) of index 0..3; 0 for any other index.
UINT GetAutoDownloadLimitByIndex(int index);
// A negative index changes nothing (true); 0..3 stores the table value;
// above 3 stores nothing. False without a section.
bool SetAutoDownloadLimitIndex(int index);
// The limit in bytes for the size arithmetic: a stored value outside the
// table (damage, another version) counts as the nearest table value at or
// below it, so the product never leaves 200 MB.
ULONGLONG GetAutoDownloadLimitBytes();
ULONGLONG AutoDownloadLimitBytes(UINT limitMb);

bool IsFullSyncEnabled();
void SetFullSyncEnabled(bool enabled);
bool IsFullSyncMyWork();
bool IsFullSyncTeamShared();

}  // namespace qbsync
