#include "qbcrashrep/CrashFileName.h"

#include <vector>

namespace {

constexpr size_t kPartsAfterProgramName = 7;

CString WithUnderscores(CString text)
{
    text.Replace(u".", u"_");
    return text;
}

std::vector<CString> SplitAtUnderscores(const CString& name)
{
    std::vector<CString> parts;
    int start = 0;
    for (CString part = name.Tokenize(u"_", start); start >= 0; part = name.Tokenize(u"_", start))
        parts.push_back(part);
    return parts;
}

CString Join(const std::vector<CString>& parts, size_t first, size_t last, const char16_t* separator)
{
    CString joined;
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            joined += separator;
        joined += parts[i];
    }
    return joined;
}

// Reads fixed-width decimal fields from the start of `text` as "%04d%02d%02d"
// would: a field ends at its width or at the first character that is not a
// digit, and reading stops at the first empty field.
void ReadFields(const CString& text, const int (&widths)[3], int* values)
{
    int position = 0;
    for (int field = 0; field < 3; ++field) {
        int value = 0;
        int digits = 0;
        while (digits < widths[field] && position < text.GetLength() && text[position] >= u'0' &&
               text[position] <= u'9') {
            value = value * 10 + (text[position++] - u'0');
            ++digits;
        }
        if (digits == 0)
            return;
        values[field] = value;
    }
}

}  // namespace

CString AppendPathComponent(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
        return name;
    const char16_t last = folder[folder.GetLength() - 1];
    return (last == u'/' || last == u'\\') ? folder + name : folder + u"/" + name;
}

CString CCrashFileName::FormatBaseName(const CString& programFileName, const CString& programVersion,
                                       const SYSTEMTIME& localTime)
{
    const CString text = WithUnderscores(programFileName + u"_" + programVersion);
    CString name;
    name.Format(u"%s_%04d%02d%02d_%02d%02d%02d", text.GetString(), localTime.wYear, localTime.wMonth,
                localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond);
    return name;
}

CCrashFileName CCrashFileName::Build(const CString& folder, const CString& programFileName,
                                     const CString& programVersion)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CCrashFileName name;
    name.m_folder = folder;
    name.m_programFileName = programFileName;
    name.m_programVersion = programVersion;
    name.m_baseName = FormatBaseName(programFileName, programVersion, now);
    const int fields[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    std::copy(std::begin(fields), std::end(fields), name.m_dateTime);
    return name;
}

bool CCrashFileName::Parse(const CString& path)
{
    *this = CCrashFileName();
    const int separator = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    CString name = path.Mid(separator + 1);
    const int dot = name.ReverseFind(u'.');
    if (dot >= 0)
        name = name.Left(dot);

    const std::vector<CString> parts = SplitAtUnderscores(name);
    if (parts.size() < kPartsAfterProgramName + 1)
        return false;
    const size_t extension = parts.size() - kPartsAfterProgramName;
    m_folder = separator >= 0 ? path.Left(separator) : CString();
    m_baseName = name;
    m_programFileName = Join(parts, 0, extension, u"_") + u"." + parts[extension];
    m_programVersion = Join(parts, extension + 1, extension + 5, u".");
    ReadFields(parts[extension + 5], {4, 2, 2}, m_dateTime);
    ReadFields(parts[extension + 6], {2, 2, 2}, m_dateTime + 3);
    return true;
}

CString CCrashFileName::PathWith(const char16_t* extension) const
{
    return AppendPathComponent(m_folder, m_baseName + extension);
}
