// The serial devices present on Windows: the COM names the system lists under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM. On Windows the COM name itself opens the
// port (\\.\COMn), so nothing needs mapping and the port dialog stays as designed.

#include "link/serial_device_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

namespace
{
std::string Narrow(const wchar_t* s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n && s[i] != 0; ++i)
        out += s[i] < 128 ? static_cast<char>(s[i]) : '?';
    return out;
}

unsigned ComNumber(const std::string& name)
{
    unsigned n = 0;
    for (size_t i = 3; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    return n;
}
} // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& /*devRoot*/)
{
    std::vector<SerialDeviceInfo> list;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return list;
    for (DWORD i = 0;; ++i)
    {
        wchar_t valueName[256];
        DWORD valueNameLen = 256;
        wchar_t data[64];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG rc = ::RegEnumValueW(key, i, valueName, &valueNameLen, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &dataBytes);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string com = Narrow(data, dataBytes / sizeof(wchar_t));
        if (com.rfind("COM", 0) != 0)
            continue;
        SerialDeviceInfo info;
        info.path = com;
        info.device = "\\\\.\\" + com;
        info.label = com;
        list.push_back(info);
    }
    ::RegCloseKey(key);
    std::sort(list.begin(), list.end(), [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) {
        return ComNumber(a.path) < ComNumber(b.path);
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) {
                               return a.path == b.path;
                           }),
               list.end());
    return list;
}

bool SerialPortNamesAreMapped()
{
    return false;
}
