#include "qbscript/QBScriptError.h"

#include <cstdio>

void CQBScriptError::Print(const char16_t* text)
{
    if (!text || !*text)
        return;
    const std::string line = CString(text).ToUtf8() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
