#include <winsock2.h>

#include <cstdlib>

#include "record/fleet_socket.h"

int FleetWaitSocket(int socket, bool forWrite, int timeoutMs)
{
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(socket);
    p.events = forWrite ? POLLWRNORM : POLLRDNORM;
    const int r = WSAPoll(&p, 1, timeoutMs);
    return r == SOCKET_ERROR ? -1 : (r == 0 ? 0 : 1);
}

std::string FleetDefaultRootCertFile()
{
    const char* appData = std::getenv("APPDATA");
    return appData ? std::string(appData) + "\\postgresql\\root.crt" : std::string();
}
