#pragma once
// The names of the internet functions' error codes, for log lines.

#include "platform/String.h"
#include "platform/Types.h"

// The error constant's name without its "ERROR_" prefix for the 82 codes of
// the table (0 is "SUCCESS", 12007 "INTERNET_NAME_NOT_RESOLVED"); for any
// other code its system message (GetErrorText), or the code in decimal when
// there is none.
CString GetWinInetErrorName(DWORD code);
