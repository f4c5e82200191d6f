#pragma once
// The toolkit's assertions in a program a technician uses. A release build (NDEBUG) never
// shows one: no message box, no call stack on the terminal; the failed condition goes to the
// log as a trace message of the mask "assert" (shown only where that mask is switched on),
// and the toolkit carries on as its release form does. A debug build keeps the toolkit's own
// handler.

// Installs the handler; call once at start-up, before anything else of the toolkit runs.
void QuietToolkitAssertionsInRelease();
