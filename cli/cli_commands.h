#pragma once
// brenta-cli's commands on the transmitter core. RunBrentaCli is the whole program between
// main() and exit: a caller may install observers of the core (a service log); null by
// default. Window-free.

#include <atomic>

#include "core/operation_outcome.h"

// Set by SIGINT/SIGTERM (the handler only stores true); `values` ends at its next look with
// its output complete. Lock-free, so storing it is safe in a signal handler.
extern std::atomic<bool> g_cliStopRequested;
// The signal that raised it (SIGINT, SIGTERM), 0 while none came; the exit status is then
// 128 + that number.
extern std::atomic<int> g_cliStopSignal;

int RunBrentaCli(int argc, char** argv, OperationObserver* operationObserver = nullptr,
                 TransmitterWriteObserver* writeObserver = nullptr);
