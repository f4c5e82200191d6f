#pragma once
// POSIX details of the serial platform layer that are worth testing on their own: a
// pseudo-terminal ignores character size and parity, so the terminal settings are built by a
// pure function that a table test can check bit by bit.

#include "link/serial_device.h"

#include <termios.h>

// Turns tio (as read from the device) into raw mode with the given line settings: baud,
// data bits (CS5..CS8), parity (PARENB, PARODD), stop bits (CSTOPB), RTS/CTS (CRTSCTS),
// XON/XOFF (IXON and IXOFF, never IXANY), receiver on and modem lines ignored (CREAD, CLOCAL),
// VMIN 1 and VTIME 0 (a non-blocking read with nothing waiting reports EAGAIN, a read of 0
// bytes is a hang-up). False, with tio unchanged, when a setting cannot be expressed (a baud
// rate without a termios constant, data bits outside 5..8, stop bits other than 1 or 2).
bool MakeTermiosSettings(const SerialLineSettings& settings, termios* tio);

// The driver's low-latency flag (TIOCGSERIAL, ASYNC_LOW_LATENCY): 1 on, 0 off, -1 when the
// device does not answer the request (a pseudo-terminal, a system without it).
int LowLatencyFlag(int fd);
// Sets the flag (TIOCSSERIAL); true when the driver took the request and now reports the flag
// as asked. A device that refuses it (a pseudo-terminal) is left as it was: false.
bool SetLowLatencyFlag(int fd, bool on);
// What sysfs under sysRoot tells about the device open as fd (by its device number), and, for a
// USB adapter, low latency asked of the driver first when askLowLatency is set (*switchedOn:
// whether this call switched it on, so that closing can switch it off again). Nothing found
// for a pseudo-terminal or anything that is not a character device.
SerialDeliveryFacts FindDeliveryFacts(int fd, const std::string& sysRoot, bool askLowLatency,
                                      bool* switchedOn);
