#pragma once
// What the local socket channels (LocalSocket.cpp, WindowIpc.cpp) share about
// Unix-domain sockets. Private to the platform.
//
// Threads: any; plain functions of their arguments.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace winx::detail {

// The address of the socket file `path`; false when the path does not fit.
inline bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The peer of a connected socket runs as this process's user.
inline bool PeerIsSameUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials &&
           credentials.uid == ::geteuid();
}

}  // namespace winx::detail
