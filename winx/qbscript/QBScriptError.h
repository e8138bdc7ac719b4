#pragma once
// The scripting tool's error output: every message is one line on standard
// error. The entry routine owns the one sink of the run; commands and the
// objects they build only point to it.

#include "platform/String.h"

class IQBScriptError {
public:
    // Writes the text and a line break; a null or empty text writes nothing.
    virtual void Print(const char16_t* text) = 0;
    // Formats with the wide conventions of CString::Format, then prints.
    template <class... Args>
    void Printf(const char16_t* format, const Args&... args)
    {
        CString text;
        text.Format(format, args...);
        Print(text.GetString());
    }
    virtual ~IQBScriptError() = default;
};

class CQBScriptError final : public IQBScriptError {
public:
    void Print(const char16_t* text) override;
};
