#pragma once
// What the GUI test main needs from the operating system: its own program path, a child
// process with a changed environment (and optionally its standard output captured), and a
// fresh temporary folder. One file per system: test_process_posix.cpp, test_process_win.cpp.

#include <string>
#include <vector>

namespace guitest
{
// Full path of the running test program (UTF-8); empty if unknown.
std::string SelfPath();

// Runs args[0] with the arguments args[1..] and waits for it; returns its exit status, or -1
// when it could not run or was killed. env: "NAME=value" sets, a bare "NAME" removes. With out,
// the child's standard output goes into *out instead of ours.
int RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string* out);

// Creates a new empty folder "<temporary folder>/<prefix>XXXXXX" and returns its path
// (UTF-8), or an empty string.
std::string MakeTempDir(const std::string& prefix);
}  // namespace guitest
