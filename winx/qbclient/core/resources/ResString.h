#pragma once
// String resources by id.
//
// The program's texts live in string tables keyed by a numeric id. Here the
// tables are registered at start-up by the code that owns them (the
// program-wide English defaults, then the loaded language library, which
// replaces them); tests register the few texts they need. A later
// registration of the same id replaces the earlier text.

#include "platform/String.h"
#include "platform/Types.h"

// Registers (or replaces) the text of one string resource. A null text
// removes the entry. Safe to call from any thread.
void RegisterResString(UINT id, const char16_t* text);

// The text of the string resource `id`: the registered text, else the
// program's built-in English text of that id, else empty.
CString LoadResString(UINT id);

// The built-in English text of `id` (null when the program has none). The
// language library replaces these by registering its own texts.
const char16_t* DefaultResString(UINT id);
