// POSIX: a device held by another program refuses a second open (TIOCEXCL: EBUSY) or its
// exclusive lock (flock: EWOULDBLOCK), as our own serial layer takes both.

#include "link/port_check.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

PortProblem DiagnosePortOpen(const std::string& devicePath)
{
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        switch (errno)
        {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return PortProblem::Missing;
        case EACCES:
        case EPERM:
            return PortProblem::NoAccess;
        case EBUSY:
            return PortProblem::Busy;
        default:
            return PortProblem::Other;
        }
    }
    PortProblem problem = PortProblem::None;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        problem = (errno == EWOULDBLOCK) ? PortProblem::Busy : PortProblem::Other;
    ::close(fd);  // also releases the lock
    return problem;
}
