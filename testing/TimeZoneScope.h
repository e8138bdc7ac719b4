#pragma once
// Sets the process's time zone (TZ) for the lifetime of a scope and puts
// the previous value back at its end.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace coralink::testing {

class CTimeZoneScope {
public:
    explicit CTimeZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CTimeZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CTimeZoneScope(const CTimeZoneScope&) = delete;
    CTimeZoneScope& operator=(const CTimeZoneScope&) = delete;

private:
    std::optional<std::string> m_old;
};

}  // namespace coralink::testing
