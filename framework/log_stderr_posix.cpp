// Linux has no debugger channel of the Windows kind: debugger lines go to the system log.

#include "framework/log_stderr.h"

#include <syslog.h>

void MyLogStderr::OutputToDebugger(const wxString& line)
{
    const wxScopedCharBuffer utf8 = line.utf8_str();
    ::syslog(LOG_USER | LOG_DEBUG, "%s", utf8.data());
}
