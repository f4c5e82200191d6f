#pragma once
// What the Linux kernel tells about a serial device in sysfs, read from a folder laid out like
// /sys (tests give one of their own). Nothing is opened but small attribute files.
//
//   <sysRoot>/dev/char/<major>:<minor>   link to the device's tty folder (its name: ttyUSB0)
//   <tty>/rx_trig_bytes                  receive FIFO trigger level of a built-in UART
//   <tty>/device                         link to the hardware behind the tty, where it has one:
//     subsystem                          link whose name is usb-serial or usb for USB adapters
//     driver                             link named after the driver (ftdi_sio, cp210x, cdc_acm)
//     latency_timer                      the adapter's latency timer in ms, where the driver
//                                        offers one

#include "link/serial_delivery.h"

#include <string>

// Facts about the character device major:minor. found is false (and nothing else set) when
// sysfs has no entry for it, as for a pseudo-terminal. The low-latency flag is not read here.
SerialDeliveryFacts ReadSysfsDeliveryFacts(const std::string& sysRoot, unsigned major,
                                           unsigned minor);

// The number at the start of a small attribute file ("16\n"); -1 when the file is missing,
// unreadable or does not start with a number.
int ReadSysfsNumber(const std::string& file);
