// ReadConsoleLine on POSIX: poll stdin in short steps, so that a raised stop flag is seen even
// though a signal handler installed with restarting semantics does not end a blocking read.

#include "cli/console_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

bool ReadConsoleLine(std::string* line, const std::atomic<bool>& stop)
{
    line->clear();
    for (;;)
    {
        if (stop.load())
            return false;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line->empty() && !stop.load();
        if (c == '\n')
            return !stop.load();
        *line += c;
    }
}

int ConsoleColumns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}
