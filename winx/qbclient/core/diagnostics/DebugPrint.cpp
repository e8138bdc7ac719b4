#include "qbclient/core/diagnostics/DebugPrint.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/DebugOutput.h"

#include <cstdarg>

void DebugPrint(const char16_t* format, ...)
{
    if (!format || !*format)
        return;
    CBuffer text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    if (text.GetSize() == 0)
        return;
    text.EscapeControlChars();
    DebugOutput(reinterpret_cast<const char16_t*>(text.GetData()));
}
