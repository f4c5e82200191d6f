/*
 * Spawns a program with its standard streams optionally redirected, blocks until it ends and fills
 * in exit status, duration and wall-clock times.
 */
#include "bench/support/bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace
{
double WallMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const char* stdinPath,
                      const char* stdoutPath, const char* stderrPath)
{
    ProgramRun run;
    // posix_spawn wants writable char pointers; they point into this copy, which must stay
    // unchanged until the call.
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdinPath)
        posix_spawn_file_actions_addopen(&fa, 0, stdinPath, O_RDONLY, 0);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&fa, 1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (stderrPath)
        posix_spawn_file_actions_addopen(&fa, 2, stderrPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    run.spawnWallMs = WallMs();
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // PATH is not searched, so args[0] must be a path.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Only spawnWallMs is set by now and seconds stays -1; a program killed by a signal also has
    // status -1, but with a measured duration.
    if (rc != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.exitWallMs = WallMs();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
