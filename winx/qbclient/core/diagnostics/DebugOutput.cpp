#include "qbclient/core/diagnostics/DebugOutput.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/System.h"

#include <cstdarg>

void DebugPrintf(const char16_t* format, ...)
{
    if (!format || !*format)
        return;
    CBuffer text;
    va_list args;
    va_start(args, format);
    const int length = text.AppendFormatV(format, args);
    va_end(args);
    if (length > 0)
        OutputDebugStringW(reinterpret_cast<const char16_t*>(text.GetData()));
}

void DebugOutput(const char16_t* text)
{
    if (text && *text)
        OutputDebugStringW(text);
}
