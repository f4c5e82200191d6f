#include "bench/support/bench_gui.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <wx/dialog.h>
#include <wx/timer.h>

namespace bench
{

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int AnsweringHook::Enter(wxDialog* dlg)
{
    std::fprintf(stderr, "warning: a dialog \"%s\" was shown and answered\n",
                 static_cast<const char*>(dlg->GetTitle().utf8_str()));
    return wxID_OK;
}

bool RunUntil(wxGUIEventLoop& loop, const std::function<bool()>& cond, int timeoutMs, int checkMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    wxTimer check;
    check.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (cond() || Clock::now() >= deadline)
                       loop.Exit();
               });
    check.Start(checkMs);
    loop.Run();
    check.Stop();
    return cond();
}

void RunFor(wxGUIEventLoop& loop, int ms)
{
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

}  // namespace bench
