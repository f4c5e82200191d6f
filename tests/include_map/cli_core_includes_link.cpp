// Compiled with the command-line tool's include folders: its own headers and the core's are
// found, the serial link's must not be (cli/ reaches the port only through core/).
#include "cli/cli_connection.h"
#include "core/transmitter_connection.h"

#include "link/serial_port.h"
