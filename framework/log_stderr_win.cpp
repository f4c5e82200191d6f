// Debugger output on Windows: what a debugger or DebugView shows.

#include "framework/log_stderr.h"

#include <windows.h>

void MyLogStderr::OutputToDebugger(const wxString& line)
{
    ::OutputDebugStringW(line.wc_str());
}
