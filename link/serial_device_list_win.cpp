// The serial devices present on Windows, by their COM names. On Windows the COM name itself
// opens the port (\\.\COMn), so nothing needs mapping: the port dialog lists them so that a
// technician sees which number the adapter got, under the name Device Manager shows
// ("USB Serial Port (COM3)").
//
// Three sources: the ports class of the device installer (SetupAPI: present devices with their
// friendly names), then every COMn the system's DOS device names know (QueryDosDevice) and the
// serial ports the drivers announce under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, for ports that
// no driver registers in the ports class (some virtual ports, Wine's dosdevices links); those
// are listed under their bare name.

#include "link/serial_device_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include <setupapi.h>

namespace
{
// The device setup class "Ports" (COM and LPT), as devguid.h declares it; defined here so that
// no other file has to provide it.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// UTF-8 of a wide string of at most n characters (up to the first NUL).
std::string Utf8(const wchar_t* s, size_t n)
{
    size_t len = 0;
    while (len < n && s[len] != 0)
        ++len;
    if (len == 0)
        return std::string();
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), &out[0], bytes, nullptr,
                              nullptr);
    return out;
}

// The number of "COMn" (case-insensitive); 0 for any other name.
unsigned ComNumber(const std::string& name)
{
    if (name.size() < 4 || (name[0] != 'C' && name[0] != 'c') ||
        (name[1] != 'O' && name[1] != 'o') || (name[2] != 'M' && name[2] != 'm'))
        return 0;
    unsigned n = 0;
    for (size_t i = 3; i < name.size(); ++i)
    {
        if (name[i] < '0' || name[i] > '9' || n > 100000)
            return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n;
}

SerialDeviceInfo PortInfo(unsigned number, const std::string& friendlyName)
{
    SerialDeviceInfo info;
    info.path = "COM" + std::to_string(number);
    info.device = "\\\\.\\" + info.path;
    // The friendly name usually names the port already: "USB Serial Port (COM3)".
    if (friendlyName.empty())
        info.label = info.path;
    else if (friendlyName.find("(" + info.path + ")") != std::string::npos)
        info.label = friendlyName;
    else
        info.label = friendlyName + " (" + info.path + ")";
    return info;
}

void AddFromSetupApi(std::vector<SerialDeviceInfo>* list)
{
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &data); ++i)
    {
        // The COM name is the device's "PortName" (printer ports in the same class have LPTn).
        const HKEY key =
            ::SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t portName[64] = {};
        DWORD bytes = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                           reinterpret_cast<BYTE*>(portName), &bytes);
        ::RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const unsigned number = ComNumber(Utf8(portName, bytes / sizeof(wchar_t)));
        if (number == 0)
            continue;
        wchar_t friendly[256] = {};
        std::string friendlyName;
        if (::SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(friendly),
                                                sizeof friendly - sizeof(wchar_t), nullptr))
            friendlyName = Utf8(friendly, 255);
        list->push_back(PortInfo(number, friendlyName));
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

void AddFromDosDevices(std::vector<SerialDeviceInfo>* list)
{
    // All DOS device names, NUL-separated; the buffer grows until they fit.
    std::vector<wchar_t> names(16384);
    for (;;)
    {
        const DWORD n = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
        if (n != 0)
        {
            names.resize(n);
            break;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || names.size() >= (1u << 22))
            return;
        names.resize(names.size() * 4);
    }
    for (size_t start = 0; start < names.size() && names[start] != 0;)
    {
        size_t end = start;
        while (end < names.size() && names[end] != 0)
            ++end;
        const unsigned number = ComNumber(Utf8(&names[start], end - start));
        if (number != 0)
            list->push_back(PortInfo(number, std::string()));
        start = end + 1;
    }
}

void AddFromSerialComm(std::vector<SerialDeviceInfo>* list)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i)
    {
        wchar_t valueName[256];
        DWORD valueNameLen = 256;
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = ::RegEnumValueW(key, i, valueName, &valueNameLen, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &dataBytes);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const unsigned number = ComNumber(Utf8(data, dataBytes / sizeof(wchar_t)));
        if (number != 0)
            list->push_back(PortInfo(number, std::string()));
    }
    ::RegCloseKey(key);
}
}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& /*devRoot*/)
{
    std::vector<SerialDeviceInfo> list;
    AddFromSetupApi(&list);
    AddFromDosDevices(&list);
    AddFromSerialComm(&list);
    // By number; a port both sources know keeps its friendly name (listed first, kept by
    // the stable sort and unique).
    std::stable_sort(list.begin(), list.end(),
                     [](const SerialDeviceInfo& a, const SerialDeviceInfo& b)
                     { return ComNumber(a.path) < ComNumber(b.path); });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const SerialDeviceInfo& a, const SerialDeviceInfo& b)
                           { return a.path == b.path; }),
               list.end());
    return list;
}

bool SerialPortNamesAreMapped()
{
    return false;
}

bool SerialDeviceHeldElsewhere(const std::string& device)
{
    // A COM port opens only once: while another program has it, the open is refused.
    std::wstring name;
    for (char c : device)
        name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        // Windows says "access denied"; Wine reports the same as a sharing violation.
        const DWORD error = ::GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(h);
    return false;
}
