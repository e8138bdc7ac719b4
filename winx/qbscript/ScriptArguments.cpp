#include "qbscript/ScriptArguments.h"

#include "qbscript/QBScriptError.h"

#include "qbclient/core/files/Paths.h"

#include "platform/File.h"

#include <fstream>

bool ScriptArguments::ArgumentAt(unsigned index, CString& out)
{
    if (index >= m_arguments.size())
        return false;
    out = m_arguments[index];
    m_position = index + 1;
    return true;
}

bool ScriptArguments::NextArgument(CString& out)
{
    if (m_position >= m_arguments.size())
        return false;
    out = m_arguments[m_position++];
    return true;
}

namespace {

constexpr const char16_t* kBlanks = u" \t\r\n\v\f";

class CResponseFileExpander {
public:
    CResponseFileExpander(IQBScriptError* errors, std::vector<CString>& out) : m_errors(errors), m_out(out) {}

    // One argument (or response file line) by the same rule.
    bool Add(const CString& argument, int depth)
    {
        if (argument.GetLength() > 1 && argument[0] == u'@' && FileExists(argument.Mid(1).GetString()))
            return Expand(argument.Mid(1), depth + 1);
        CString trimmed(argument);
        trimmed.Trim(kBlanks);
        m_out.push_back(trimmed);
        return true;
    }

private:
    bool Expand(const CString& path, int depth)
    {
        if (depth > kMaxResponseFileDepth) {
            if (m_errors)
                m_errors->Printf(u"Response files nested too deep: %s", path);
            return false;
        }
        std::ifstream file(winx::ToNativePath(path.View()), std::ios::binary);
        if (!file) {
            if (m_errors)
                m_errors->Printf(u"Can't open reference file: %s", path);
            return false;
        }
        std::string line;
        while (std::getline(file, line)) {
            // Text mode: the carriage return of a CR LF line goes with the line feed.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            if (!Add(CString(std::string_view(line)), depth))
                return false;
        }
        return true;
    }

    IQBScriptError* m_errors;
    std::vector<CString>& m_out;
};

}  // namespace

bool ExpandResponseFiles(const std::vector<CString>& arguments, IQBScriptError* errors, std::vector<CString>& out)
{
    out.clear();
    CResponseFileExpander expander(errors, out);
    for (const CString& argument : arguments) {
        if (!expander.Add(argument, 0))
            return false;
    }
    return true;
}
