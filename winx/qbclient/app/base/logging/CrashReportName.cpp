#include "qbclient/app/base/logging/CrashReportName.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/Paths.h"

#include <vector>

namespace {

constexpr size_t kPartsAfterProgramName = 7;

std::vector<CString> SplitParts(const CString& name)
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

// Reads fixed-width decimal fields ("%04d%02d%02d" has widths 4, 2, 2) from
// the start of `text`; the number of fields read, as scanf counts them.
int ReadFields(const CString& text, const int (&widths)[3], int (&values)[3])
{
    int position = 0;
    int read = 0;
    for (int field = 0; field < 3; ++field) {
        int value = 0;
        int digits = 0;
        while (digits < widths[field] && position < text.GetLength() && text[position] >= u'0' &&
               text[position] <= u'9') {
            value = value * 10 + (text[position] - u'0');
            ++position;
            ++digits;
        }
        if (digits == 0)
            break;
        values[field] = value;
        ++read;
    }
    return read;
}

CString WithUnderscores(CString text)
{
    text.Replace(u'.', u'_');
    return text;
}

}  // namespace

bool CCrashReportName::Parse(const CString& path)
{
    *this = CCrashReportName();
    CString name = FindFileName(path);
    CString folder = path.Left(path.GetLength() - name.GetLength());
    RemoveTrailingSeparator(folder);
    RemoveExtension(name);

    const std::vector<CString> parts = SplitParts(name);
    if (parts.size() < kPartsAfterProgramName + 1)
        return false;
    const size_t extension = parts.size() - kPartsAfterProgramName;
    m_baseName = name;
    m_folder = folder;
    m_programName = Join(parts, 0, extension, u"_") + u"." + parts[extension];
    m_version = Join(parts, extension + 1, extension + 5, u".");

    int date[3] = {};
    int time[3] = {};
    if (ReadFields(parts[extension + 5], {4, 2, 2}, date) == 3 && ReadFields(parts[extension + 6], {2, 2, 2}, time) == 3) {
        CDateTime fields;
        fields.Set(date[0], date[1], date[2], time[0], time[1], time[2], 0);
        if (!fields.ToDate(m_time))
            m_time = 0;
    }
    return true;
}

bool CCrashReportName::IsNewerThan(const CCrashReportName& other) const
{
    return m_programName == other.m_programName && m_time > other.m_time;
}

CString CCrashReportName::GetTextPath() const
{
    return m_folder + u"/" + m_baseName + u".txt";
}

CString CCrashReportName::GetDumpPath() const
{
    return m_folder + u"/" + m_baseName + u".dmp";
}

CString CCrashReportName::MakeBaseName(const CString& programFileName, const CString& version,
                                       const SYSTEMTIME& localTime)
{
    CString name;
    name.Format(u"%s_%s_%04d%02d%02d_%02d%02d%02d", WithUnderscores(programFileName).GetString(),
                WithUnderscores(version).GetString(), localTime.wYear, localTime.wMonth, localTime.wDay,
                localTime.wHour, localTime.wMinute, localTime.wSecond);
    return name;
}
