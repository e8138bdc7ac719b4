#include "qbclient/api/values/OrbisConversions.h"

#include "qbclient/core/dates/DateTime.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kDayOf1970 = 719163.0;

}  // namespace

std::string GuidToStdString(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                  static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                  guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

GUID ParseGuid(const std::string& text)
{
    GUID guid{};
    if (text.empty()) {
        return guid;
    }
    unsigned int data1 = 0, data2 = 0, data3 = 0;
    unsigned int bytes[8] = {};
    const int parts = std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &data1, &data2, &data3,
                                  &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6],
                                  &bytes[7]);
    if (parts != 11) {
        return guid;
    }
    guid.Data1 = data1;
    guid.Data2 = static_cast<WORD>(data2);
    guid.Data3 = static_cast<WORD>(data3);
    for (int i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<BYTE>(bytes[i]);
    }
    return guid;
}

bool TimestampToDate(int64_t milliseconds, double& date)
{
    if (milliseconds == 0) {
        date = 0;
        return false;
    }
    date = static_cast<double>(milliseconds) / 1000 / 60 / 60 / 24 + kDayOf1970;
    return true;
}

int64_t DateToTimestamp(double date)
{
    if (date == 0 || !std::isfinite(date)) {
        return 0;
    }
    const double milliseconds = (date - kDayOf1970) * 24 * 60 * 60 * 1000;
    // Beyond the range of an i64 the conversion would be undefined.
    if (!(milliseconds > -9.2e18 && milliseconds < 9.2e18)) {
        return 0;
    }
    // Nearest, not truncated: a time read from the service becomes a date
    // whose product lands a hair below its whole millisecond about half of
    // the time, and truncation would hand it back one millisecond early.
    return std::llround(milliseconds);
}

int64_t CurrentTimestamp()
{
    return DateToTimestamp(GetCurrentUtcDate());
}
