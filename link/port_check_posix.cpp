// POSIX: a device held by another program refuses a second open (TIOCEXCL: EBUSY) or its
// exclusive lock (flock: EWOULDBLOCK), as our own serial layer takes both.

#include "link/port_check.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PortProblem DiagnosePortOpen(const std::string& devicePath)
{
    // Only a character device can be a serial line; a pipe is not even opened (an open could
    // wait for its other end).
    struct stat st;
    if (::stat(devicePath.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        return PortProblem::NotSerial;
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
    if (!::isatty(fd))  // /dev/null and its kind
        problem = PortProblem::NotSerial;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        problem = (errno == EWOULDBLOCK) ? PortProblem::Busy : PortProblem::Other;
    ::close(fd);  // also releases the lock
    return problem;
}
