// Why a COM port could not be opened, on Windows: one exclusive open attempt, closed at once.
// A port held by another program answers "access denied" (or a sharing violation).

#include "link/port_check.h"

#include <string>

#include <windows.h>

PortProblem DiagnosePortOpen(const std::string& devicePath)
{
    const std::wstring wide(devicePath.begin(), devicePath.end());
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle(h);
        return PortProblem::None;
    }
    switch (::GetLastError())
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PortProblem::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PortProblem::Busy;
    default:
        return PortProblem::Other;
    }
}
