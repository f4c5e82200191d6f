/*
 * Waits for one socket with poll, starting again after a signal, and forms the default root
 * certificate path from HOME, or an empty string without HOME.
 */
#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "record/fleet_socket.h"

int FleetWaitSocket(int socket, bool forWrite, int timeoutMs)
{
    pollfd p{};
    p.fd = socket;
    p.events = forWrite ? POLLOUT : POLLIN;
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
}

std::string FleetDefaultRootCertFile()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/.postgresql/root.crt" : std::string();
}
