/*
 * Waits for one socket with select and forms the default root certificate path from APPDATA, or an
 * empty string without it.
 */
#include <winsock2.h>

#include <cstdlib>

#include "record/fleet_socket.h"

int FleetWaitSocket(int socket, bool forWrite, int timeoutMs)
{
    // select: on every Windows version (WSAPoll needs Vista's headers).
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<SOCKET>(socket), &set);
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    // 2500 ms becomes 2 s and 500000 microseconds.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    const int r = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
    return r == SOCKET_ERROR ? -1 : (r == 0 ? 0 : 1);
}

std::string FleetDefaultRootCertFile()
{
    const char* appData = std::getenv("APPDATA");
    return appData ? std::string(appData) + "\\postgresql\\root.crt" : std::string();
}
