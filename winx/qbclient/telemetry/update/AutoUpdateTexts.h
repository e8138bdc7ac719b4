#pragma once
// The texts the update controller shows: its message boxes by identifier,
// the captions of its progress windows and of the release-notes window.

#include "platform/String.h"

inline constexpr char16_t kCheckingForUpdateText[] = u"Checking for Coralink Update";
// The string "AUTOUPDATE_DOWNLOADING_UPDATE" of the string tables.
inline constexpr char16_t kDownloadingUpdateText[] = u"Downloading Coralink Update";
inline constexpr char16_t kReleaseNotesCaption[] = u"Release Notes";
inline constexpr char16_t kReleaseNotesLabel[] = u"Release Notes:";

// The text of a message box of the update controller ("AutoUpdateUpToDate",
// ...); `error` follows the text of "AutoUpdateErrorExecutingUpdate". An
// unknown identifier gives the empty text.
CString AutoUpdateMessageText(const char16_t* id, const CString& error = CString());
