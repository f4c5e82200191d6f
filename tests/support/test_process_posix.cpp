// Processes and temporary folders of the GUI test main on Linux: fork/exec, /proc/self/exe,
// mkdtemp.

#include "tests/support/test_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <sys/wait.h>
#include <unistd.h>

namespace guitest
{
namespace fs = std::filesystem;

// Returns the target of the /proc/self/exe link; the error_code overload turns a failed lookup
// into an empty string instead of an exception.
std::string SelfPath()
{
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

int RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string* out)
{
    int pipeFds[2] = {-1, -1};
    // The pipe must exist before the fork, so that parent and child share it.
    if (out && ::pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        if (out)
        {
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        // These changes are made in the child only, so the environment of the test program itself
        // stays as it was.
        for (const std::string& e : env)
        {
            // Splits at the first "=", so "A=b=c" sets A to "b=c".
            const auto eq = e.find('=');
            if (eq == std::string::npos)
                ::unsetenv(e.c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed. _exit leaves without flushing the stdio buffers copied
        // from the parent, which would otherwise print their text twice.
        std::perror("execv");
        ::_exit(127);
    }
    // The parent's own write end has to be closed first, or the read loop would never see the end
    // of the file. Reading comes before waitpid because a child that fills the pipe blocks until
    // somebody empties it.
    if (out)
    {
        ::close(pipeFds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                out->append(buf, static_cast<size_t>(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        std::cerr << "test process ended by signal " << WTERMSIG(status) << "\n";
    return -1;
}

std::string MakeTempDir(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        return std::string();
    return pattern;
}
}  // namespace guitest
