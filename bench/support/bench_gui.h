#pragma once
// What the benchmarks of the window program share: the process's CPU time, a dialog hook that
// answers for the absent technician, and running the real event loop until a condition holds
// or for a while.

#include <functional>

#include <wx/evtloop.h>
#include <wx/modalhook.h>

namespace bench
{

// CPU seconds this process has used so far (all its threads).
double CpuSeconds();

// A bench has nobody to answer dialogs: answer them with OK and say so on stderr.
class AnsweringHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dlg) override;
    void Exit(wxDialog*) override {}
};

// Runs the real event loop until cond() holds (checked every checkMs) or timeoutMs pass;
// what cond() says at the end.
bool RunUntil(wxGUIEventLoop& loop, const std::function<bool()>& cond, int timeoutMs,
              int checkMs = 10);

// Runs the real event loop for ms milliseconds, with nothing of its own running meanwhile.
void RunFor(wxGUIEventLoop& loop, int ms);

}  // namespace bench
