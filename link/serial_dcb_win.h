#pragma once
// Windows line settings: how SerialLineSettings become the fields of a DCB. A pure function,
// so that every combination is tested without a port.

#include "link/serial_device.h"

#include <windows.h>

// Writes the line settings into dcb (baud, parity with parity checking, data and stop bits,
// RTS/CTS and XON/XOFF, DTR raised, RTS raised unless it carries the handshake, binary mode,
// no error replacement, no abort on errors). Fields that the settings do not cover keep what
// GetCommState gave. False, with dcb unchanged, for values no port can take: a baud rate
// below 1, data bits outside 5..8, stop bits other than 1 or 2.
bool ApplyLineSettingsToDcb(const SerialLineSettings& settings, DCB* dcb);
