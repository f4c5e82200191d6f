#pragma once
// Why a serial device could not be opened, told without keeping it open: so that a technician
// reads that a port is in use, missing or forbidden rather than only that it failed. One
// implementation file per operating system. Window-free.

#include <string>

enum class PortProblem
{
    None,       // it opens now (the failure was passing)
    Missing,    // no such device
    NoAccess,   // the user may not open it
    Busy,       // another program holds it
    NotSerial,  // a folder, a pipe, a plain file or a device that is no serial line
    Other,
};

PortProblem DiagnosePortOpen(const std::string& devicePath);
