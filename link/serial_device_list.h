#pragma once
// The serial devices present on this machine, for a technician who must pick the one the
// VexInterface is plugged into (the COM port dialog, `brenta-cli ports`). Window-free.
//
// Nothing is opened: the list comes from the device folder (and, for the built-in ttyS ports,
// from what the kernel reports about them), so listing never disturbs a port in use and needs
// no access rights to the devices. One implementation file per operating system.

#include <string>
#include <vector>

struct SerialDeviceInfo
{
    std::string path;  // what a [Ports] line should name: /dev/serial/by-id/<name> when one points
                       // at the device, else the device itself (/dev/ttyUSB0)
    std::string device;  // the tty device it resolves to (/dev/ttyUSB0)
    std::string label;   // short text for a list: by-id name, else the device name
};

// Devices present under devRoot (default "/dev"): the /dev/serial/by-id links, else ttyUSB*,
// ttyACM* and the ttyS* that exist as real ports. Sorted, no duplicates.
//
// A device with a by-id link is listed once, under that link (the name stays the same when the
// adapter moves to another socket); a by-id link whose device is gone is left out. A ttyS* is a
// real port when the kernel reports a known UART type for it (<parent of devRoot>/sys/class/tty/
// ttySn/type is not 0); the kernel creates ttyS0..ttyS31 whether or not a port is behind them.
// Sorted by path, numbers in names compared by value (ttyUSB2 before ttyUSB10).
std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& devRoot = "/dev");

// Whether another program holds the device now, so that a list can mark it. The device is
// opened for a moment and let go at once: a device held with TIOCEXCL refuses the open (EBUSY),
// one held with an exclusive flock refuses the lock (our own serial layer takes both); on
// Windows a COM port opens only once. False when it cannot tell (no such device, no access).
// Do not ask about a device this program holds itself: it would count as held.
bool SerialDeviceHeldElsewhere(const std::string& device);

// Whether COM port names stand for device files that the user chooses ([Ports] on Linux), so
// that the COM port dialog offers the devices present. False where the system itself names
// its ports COM1, COM2, ... (Windows).
bool SerialPortNamesAreMapped();
