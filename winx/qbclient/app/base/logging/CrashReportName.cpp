#include "qbclient/app/base/logging/CrashReportName.h"

#include "qbclient/core/dates/DateTime.h"

#include "qbcrashrep/CrashFileName.h"

bool CCrashReportName::Parse(const CString& path)
{
    *this = CCrashReportName();
    CCrashFileName name;
    if (!name.Parse(path))
        return false;
    m_baseName = name.BaseName();
    m_folder = name.Folder();
    m_programName = name.ProgramFileName();
    m_version = name.ProgramVersion();

    const int (&fields)[6] = name.DateTime();
    if (fields[0] != 0 && fields[1] != 0 && fields[2] != 0) {
        CDateTime time;
        time.Set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0);
        if (!time.ToDate(m_time))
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
    return CCrashFileName::FormatBaseName(programFileName, version, localTime);
}
