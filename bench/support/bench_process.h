#pragma once
// A program run to its end, as the benchmarks of the command-line tool run it.

#include <string>
#include <vector>

struct ProgramRun
{
    int status = -1;         // exit status; -1 when it could not start or did not exit
    double seconds = -1;     // from spawn to exit (steady clock)
    double spawnWallMs = 0;  // wall clock at spawn and at exit, milliseconds since the epoch
    double exitWallMs = 0;
};

// Runs args[0] with args. stdin, stdout, stderr: a file to read from or write to (written
// files are truncated), nullptr to keep the benchmark's own.
ProgramRun RunProgram(const std::vector<std::string>& args, const char* stdinPath,
                      const char* stdoutPath, const char* stderrPath);
