#pragma once
// Which device a connection opens, decided once: a COM port name ("COM3") or a device path
// given by the user, resolved through the settings' [Ports] group (and the choices of this run)
// into the device path that the serial port opens. The address travels with the connection;
// no table of names is kept anywhere else. Window-free.

#include <map>
#include <string>

#include <wx/string.h>

struct PortAddress
{
    wxString name;    // what the user named, as given ("COM3", or the device path itself)
    wxString device;  // the device to open ("/dev/ttyUSB0", "COM3", "\\.\COM12"); empty: none
    bool HasDevice() const { return !device.empty(); }
};

// COM port names mapped to device paths: normalised name ("COM3") -> device path. A window
// run keeps the devices picked without "remember" this way (they come before [Ports]).
using PortDevices = std::map<wxString, wxString>;

// A serial device present on this machine, as a list shows it.
struct SerialPortInfo
{
    std::string path;    // what a [Ports] line should name (/dev/serial/by-id/... or the device)
    std::string device;  // the tty device it resolves to (/dev/ttyUSB0)
    std::string label;   // short text for a list: by-id name, else the device name
};
