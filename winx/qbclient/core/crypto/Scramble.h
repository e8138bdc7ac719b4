#pragma once
// Fixed strings kept out of plain sight in the program file.
//
// A scrambled text has the length of its plain text; each unit is the plain
// unit combined by exclusive-or with a key that depends only on the text's
// length and the unit's position. The rule is its own inverse, so the same
// function produces the stored forms. Scrambling is not protection: values
// that must stay secret belong in settings and are never logged.

#include "platform/String.h"

// Sets `out` to the plain text of `scrambled` (cut at its first NUL).
CString& UnscrambleString(CString& out, const char16_t* scrambled);
