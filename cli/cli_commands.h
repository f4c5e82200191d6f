#pragma once
// brenta-cli's commands on the transmitter core. RunBrentaCli is the whole program between
// main() and exit: a caller may install observers of the core (a service log); null by
// default. Window-free.

#include <atomic>

#include "core/operation_outcome.h"

// Set by SIGINT/SIGTERM (the handler only stores true); `values` ends at its next look with
// its output complete. Lock-free, so storing it is safe in a signal handler.
extern std::atomic<bool> g_cliStopRequested;

int RunBrentaCli(int argc, char** argv, OperationObserver* operationObserver = nullptr,
                 TransmitterWriteObserver* writeObserver = nullptr);
