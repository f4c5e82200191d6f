#pragma once
// One line typed on the console, read so that a stop request (Ctrl+C, SIGTERM) ends the wait
// within a fraction of a second. One file per system, chosen by name in the build.

#include <atomic>
#include <string>

// Reads one line from stdin (without its line end) into line. False at the end of the input
// or when stop was raised while waiting.
bool ReadConsoleLine(std::string* line, const std::atomic<bool>& stop);

// The width of the terminal on stderr in columns; 0 when stderr is no terminal or its width is
// not known.
int ConsoleColumns();
