#pragma once
// Checks of link targets in note mark-up.
//
// ValidateLinkUrl is the check that note content's `href` and `src` values
// pass before they are stored: a value needs a scheme before a colon, and
// neither a script scheme nor a data address of text is accepted. Its codes
// are those of the service-limit checks (0 valid, 1 empty, 6 a value that is
// not allowed) and GetLinkCheckResultText gives their texts.
//
// IsScriptCapableUrl is the check of mark-up on its way into a page: it
// answers as a browser would read the value, so that no note, whatever it
// holds, can put a script address into the editor's page.

#include "platform/String.h"

#include <string_view>

inline constexpr int kLinkCheckValid = 0;
inline constexpr int kLinkCheckEmpty = 1;
inline constexpr int kLinkCheckInvalidValue = 6;

// 0 acceptable; 1 empty; 6 when the text has no scheme before a colon (or
// an empty one), is a data address of text ("data:text", "data:;base64",
// "data:;charset", "data:,"), or has a scheme that holds "script" (letter
// case disregarded). Tab, line feed and carriage return inside the scheme
// are ignored, as browsers ignore them.
int ValidateLinkUrl(std::u16string_view url);

// "OK", "can't be empty", "too short", "too long", "too many", "has invalid
// characters", "has invalid value" for codes 0 to 6, else "code: %d".
CString GetLinkCheckResultText(int code);

// Whether a browser could run script from this `href` or `src` value: a
// scheme holding "script", a data address of anything but a raster image,
// or a character or entity reference before the scheme's colon (a page may
// decode it into one of the others). Leading spaces and control characters
// and every tab, line feed and carriage return are skipped, as browsers do.
bool IsScriptCapableUrl(std::u16string_view url);
