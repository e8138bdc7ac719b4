#pragma once
// The rich edit control's stream record: how a caller hands bytes to a
// component through a callback of its own, one call per read or write.

#include "platform/Types.h"

extern "C" {

// Returns 0 to go on; *done receives the count transferred.
typedef DWORD (*EDITSTREAMCALLBACK)(DWORD_PTR cookie, unsigned char* buffer, LONG count, LONG* done);

struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};
}
