#pragma once
// The argument list of one run: the command line with its response files
// ("@file", one argument per line) expanded in place.

#include "platform/String.h"

#include <vector>

class IQBScriptError;

class ScriptArguments {
public:
    ScriptArguments(std::vector<CString> arguments, IQBScriptError* errors)
        : m_arguments(std::move(arguments)), m_errors(errors)
    {
    }

    // False when the index is beyond the list; else the argument, and the
    // read position moves behind it.
    bool ArgumentAt(unsigned index, CString& out);
    // False at the end; else the argument at the read position, which moves on.
    bool NextArgument(CString& out);

    const std::vector<CString>& Items() const { return m_arguments; }
    IQBScriptError* Errors() const { return m_errors; }

private:
    std::vector<CString> m_arguments;
    IQBScriptError* m_errors;
    unsigned m_position = 0;
};

// A response file may name others; deeper nesting than this (a file that
// names itself, directly or through others) ends the run with a message.
inline constexpr int kMaxResponseFileDepth = 16;

// Builds the list from the command line (argument 0 included). A response
// file that exists but cannot be read, or nests too deep, is reported and
// the result is false: the run then ends with exit code 1.
bool ExpandResponseFiles(const std::vector<CString>& arguments, IQBScriptError* errors, std::vector<CString>& out);
