#include "qbclient/sync/controller/SyncSchedule.h"

#include "qbclient/core/files/Paths.h"

namespace syncschedule {

DWORD ServiceSyncMinutes(std::int64_t syncStateIntervalMillis)
{
    const std::int64_t minutes = syncStateIntervalMillis / 60000;
    return minutes == 0 ? 1 : static_cast<DWORD>(minutes);
}

double NextAutoSyncTime(double now, double lastSync, DWORD periodMinutes)
{
    const double interval = static_cast<double>(periodMinutes) / 1440.0;
    if (lastSync == 0 || lastSync > now || now - lastSync >= interval)
        return now;
    return lastSync + interval;
}

CString DumpBaseName(const CString& name)
{
    if (name.IsEmpty())
        return u"Dump";
    CString safe = name;
    for (const char16_t bad : {u'<', u'>', u':', u'/', u'|', u'?', u'*', u'"', u'\\'}) {
        const char16_t from[2] = {bad, 0};
        safe.Replace(from, u"_");
    }
    CString base;
    base.Format(u"Dump '%s'", safe);
    return base;
}

CString ChooseDumpFileName(const CString& folder, const CString& baseName)
{
    constexpr unsigned kLastCounter = 9998;
    CString candidate;
    for (unsigned counter = 0;; ++counter) {
        if (counter == 0)
            candidate = baseName + u".bin";
        else
            candidate.Format(u"%s [%u].bin", baseName, counter);
        if (counter == kLastCounter || !FileExists((folder + candidate).GetString(), true))
            return candidate;
    }
}

}  // namespace syncschedule
