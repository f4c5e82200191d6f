#pragma once
// Why a serial device could not be opened, told without keeping it open: so that a technician
// reads that a port is in use, missing or forbidden rather than only that it failed. One
// implementation file per operating system. Window-free.

#include <string>

enum class PortProblem
{
    None,      // it opens now (the failure was passing)
    Missing,   // no such device
    NoAccess,  // the user may not open it
    Busy,      // another program holds it
    Other,
};

PortProblem DiagnosePortOpen(const std::string& devicePath);
