// Compiled with the window program's include folders: its own headers and the core's are
// found, the serial link's must not be (ui/ reaches the port only through core/).
#include "core/transmitter_connection.h"
#include "ui/my_app.h"

#include "link/serial_port.h"
