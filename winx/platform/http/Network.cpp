#include "platform/Network.h"

#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <sys/socket.h>

namespace winx {

namespace {

std::mutex g_overrideMutex;
std::optional<bool> g_override;

bool HasConnectedInterface()
{
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* entry = interfaces; entry && !connected; entry = entry->ifa_next) {
        const bool up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        const bool addressed = entry->ifa_addr &&
                               (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
        connected = up && !loopback && addressed;
    }
    ::freeifaddrs(interfaces);
    return connected;
}

}  // namespace

void SetConnectedStateOverride(std::optional<bool> connected)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_override = connected;
}

}  // namespace winx

BOOL InternetGetConnectedState(DWORD* flags, DWORD)
{
    std::optional<bool> answer;
    {
        std::lock_guard<std::mutex> lock(winx::g_overrideMutex);
        answer = winx::g_override;
    }
    const bool connected = answer ? *answer : winx::HasConnectedInterface();
    if (flags)
        *flags = connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
    return connected ? TRUE : FALSE;
}
