#pragma once
// What the benchmarks of the window program share: the process's CPU time, a dialog hook that
// answers for the absent technician, running the real event loop until a condition holds or
// for a while, the program started in this process, and this process run again in a fresh
// directory.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/evtloop.h>
#include <wx/modalhook.h>

class MyApp;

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

// The window program started in this process as the real one starts: the settings file
// written with iniText first, then the toolkit, the program and an event loop of its own.
// Ended with it (the main window closed, the program's end, the toolkit's).
class Program
{
public:
    // answerDialogs: an AnsweringHook from Start to the end.
    explicit Program(bool answerDialogs = false);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False, said on stderr, when the toolkit or the program did not start, or when the
    // program tried to connect and its port is not open (requireConnection).
    bool Start(const std::string& iniText, bool requireConnection = true);

    MyApp& App() { return *m_app; }
    wxGUIEventLoop& Loop() { return *m_loop; }

private:
    MyApp* m_app = nullptr;  // owned by the toolkit from wxEntryStart on
    bool m_entered = false;
    std::unique_ptr<wxGUIEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_active;
    std::unique_ptr<AnsweringHook> m_hook;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs this program once more from a hard link (or a copy) in a fresh temporary directory,
// HOME a folder in it, with the variables env(dir) gives set and "--short" passed on. after
// (may be empty) runs before the directory is removed. The exit status; 1 when it could not
// run or did not exit.
int RunAgainInFreshDirectory(const std::function<Environment(const std::string& dir)>& env,
                             bool shortMode,
                             const std::function<void(const std::string& dir)>& after = {});

}  // namespace bench
