#include "qbclient/app/base/logging/CrashReportName.h"

#include "qbclient/core/dates/DateTime.h"

#include <gtest/gtest.h>

namespace {

double Day(int year, int month, int day, int hour, int minute, int second)
{
    CDateTime fields;
    fields.Set(year, month, day, hour, minute, second, 0);
    double date = 0;
    fields.ToDate(date);
    return date;
}

TEST(CrashReportNameTest, ParsesProgramVersionAndTime)
{
    struct Case {
        const char16_t* path;
        const char16_t* baseName;  // empty: does not parse
        const char16_t* program;
        const char16_t* version;
        double time;
    } cases[] = {
        {u"/c/Coralink_exe_10_2_3_4_20240301_090507.txt", u"Coralink_exe_10_2_3_4_20240301_090507", u"Coralink.exe",
         u"10.2.3.4", Day(2024, 3, 1, 9, 5, 7)},
        // A run of separators counts as one; a name with "_" keeps it.
        {u"/c/My_App_exe__1_0_0_7_20231231_235959.txt", u"My_App_exe__1_0_0_7_20231231_235959", u"My_App.exe",
         u"1.0.0.7", Day(2023, 12, 31, 23, 59, 59)},
        // Seven parts: a name without its extension part does not parse.
        {u"/c/Coralink_10_2_3_4_20240301_090507.txt", u"", u"", u"", 0},
        // A date that cannot be read leaves the time 0.
        {u"/c/Coralink_exe_10_2_3_4_2024xx01_090507.txt", u"Coralink_exe_10_2_3_4_2024xx01_090507", u"Coralink.exe",
         u"10.2.3.4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.path).ToUtf8());
        const CCrashReportName name(c.path);
        EXPECT_EQ(name.GetBaseName(), CString(c.baseName));
        EXPECT_EQ(name.GetProgramName(), CString(c.program));
        EXPECT_EQ(name.GetVersion(), CString(c.version));
        EXPECT_DOUBLE_EQ(name.GetTime(), c.time);
        if (name.IsValid()) {
            EXPECT_EQ(name.GetTextPath(), CString(c.path));
        }
    }
}

TEST(CrashReportNameTest, BaseNameRoundTripsAndNewerNeedsTheSameProgram)
{
    const SYSTEMTIME time{2024, 3, 5, 1, 9, 5, 7, 0};
    const CString base = CCrashReportName::MakeBaseName(u"Coralink.exe", u"10.2.3.4", time);
    EXPECT_EQ(base, CString(u"Coralink_exe_10_2_3_4_20240301_090507"));

    const CCrashReportName earlier(u"/c/Coralink_exe_10_2_3_4_20240301_090507.txt");
    const CCrashReportName later(u"/c/Coralink_exe_10_2_3_5_20240301_090508.txt");
    const CCrashReportName otherProgram(u"/c/QBScript_exe_10_2_3_4_20250101_000000.txt");
    EXPECT_TRUE(later.IsNewerThan(earlier));
    EXPECT_FALSE(earlier.IsNewerThan(later));
    EXPECT_FALSE(earlier.IsNewerThan(earlier));
    EXPECT_FALSE(otherProgram.IsNewerThan(earlier));
}

}  // namespace
