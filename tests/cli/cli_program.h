#pragma once
// Runs the real brenta-cli program (BRENTA_CLI_PROGRAM) as a child process, with stdout and
// stderr captured in files, stdin from /dev/null, and a bounded wait. Header-only, for the
// command-line tests and the window-versus-command-line comparison.

#include "tests/support/temp_dir.h"
#include "tests/support/file_text.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace clitest
{
using testutil::ReadFile;

using TempFolder = testutil::TempDir;

class CliRun
{
public:
    // Starts brenta-cli with args; extraEnv entries ("NAME=value") replace or extend the
    // environment. Output goes to <dir>/<tag>.out and .err.
    // stdinPath: what the program reads (a pseudo-terminal's slave for a prompt).
    CliRun(const std::string& dir, std::vector<std::string> args,
           const std::vector<std::string>& extraEnv = {},
           const std::string& stdinPath = "/dev/null",
           const std::vector<std::string>& launcher = {})
        : m_out(dir + "/cli.out"), m_err(dir + "/cli.err")
    {
        // launcher: a program that runs brenta-cli in turn (setpriv as another user).
        args.insert(args.begin(), BRENTA_CLI_PROGRAM);
        args.insert(args.begin(), launcher.begin(), launcher.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
        {
            const std::string entry(*e);
            // The language comes from the test alone.
            bool replaced =
                entry.compare(0, 3, "LC_") == 0 || entry.compare(0, 9, "LANGUAGE=") == 0;
            for (const std::string& x : extraEnv)
                if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0)
                    replaced = true;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, stdinPath.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~CliRun()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    // Exit status, or -1 when it did not end normally within timeoutMs (it is then killed).
    int Wait(int timeoutMs = 60000)
    {
        if (m_pid <= 0)
            return -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > end)
            {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Signal(int sig)
    {
        if (m_pid > 0)
            kill(m_pid, sig);
    }
    std::string Out() const { return ReadFile(m_out); }
    std::string Err() const { return ReadFile(m_err); }

private:
    std::string m_out, m_err;
    pid_t m_pid = -1;
};
}  // namespace clitest
