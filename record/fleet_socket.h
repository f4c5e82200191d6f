#pragma once
// The little the fleet store needs from the system: waiting on libpq's socket with a deadline,
// and where libpq looks for the trusted CA certificates by default. One file per system.

#include <string>

// Waits until the socket can be read (forWrite false) or written; 1 ready, 0 timeout, -1 error.
int FleetWaitSocket(int socket, bool forWrite, int timeoutMs);

// libpq's default root certificate file: ~/.postgresql/root.crt, on Windows
// %APPDATA%\postgresql\root.crt.
std::string FleetDefaultRootCertFile();
