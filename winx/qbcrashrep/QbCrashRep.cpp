#include "qbcrashrep/QbCrashRep.h"

// No report is written or uploaded yet: every call is accepted and ignored.

extern "C" {

LONG QbCrashRepExceptionFilter(PEXCEPTION_POINTERS)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

void QbCrashRepSetInfo(DWORD, const char16_t*) {}

LONG QbCrashRepSubmitReport(const char16_t*, const char16_t*)
{
    return 1;
}

void QbCrashSvnRevision(const char16_t*) {}

}  // extern "C"
