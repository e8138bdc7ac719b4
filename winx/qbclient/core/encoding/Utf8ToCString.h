#pragma once
// UTF-8 text from the service, response bodies and file names as UI text.

#include "platform/String.h"

// The text up to its terminating NUL, decoded by the program's UTF-8 codec
// (malformed sequences become U+FFFD); the empty string for null.
CString Utf8ToCString(const char* utf8);
