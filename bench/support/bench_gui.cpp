/*
 * Hosts the window program inside a benchmark process and drives its event loop with timers.
 * Program::Start writes the settings, brings up toolkit and program, then runs the loop through
 * RunUntil until a connection attempt has been made; the destructor unwinds this in a fixed order.
 * RunAgainInFreshDirectory stands apart: it forks, executes the same binary in a folder of its own
 * and waits for its end.
 */
#include "bench/support/bench_gui.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "core/transmitter_connection.h"
#include "framework/app_paths.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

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
    // Returning something other than wxID_NONE keeps the dialog from being shown; ShowModal
    // returns this value at once.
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
                   // The condition is looked at only on timer ticks, so even one that already
                   // holds costs a tick, and a timeout can overrun by about checkMs.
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

Program::Program(bool answerDialogs)
{
    if (answerDialogs)
        m_hook = std::make_unique<AnsweringHook>();
}

bool Program::Start(const std::string& iniText, bool requireConnection)
{
    std::ofstream(GetIniFileName().utf8_string(), std::ios::trunc) << iniText;
    // Before OnInit, so that dialogs shown while the program starts are answered too.
    if (m_hook)
        m_hook->Register();
    m_app = new MyApp;
    wxApp::SetInstance(m_app);
    // Static because the toolkit keeps using the arguments after this call returns.
    static std::string exe = GetExePath().utf8_string();
    static char* argv[] = {exe.data(), nullptr};
    static int argc = 1;
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "the toolkit could not be initialised (no display?)\n");
        return false;
    }
    // From here on the destructor owes the toolkit its cleanup, even if a later step fails.
    m_entered = true;
    if (!wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "OnInit failed\n");
        return false;
    }
    m_loop.reset(new wxGUIEventLoop);
    m_active.reset(new wxEventLoopActivator(m_loop.get()));
    // The attempt must come within 20 s in either case; requireConnection only decides whether the
    // port must also be open.
    if (!RunUntil(
            *m_loop, [this] { return m_app->ConnectTried(); }, 20000) ||
        (requireConnection && (!m_app->GetConnection() || !m_app->GetConnection()->IsOpen())))
    {
        std::fprintf(stderr, "no connection to the simulated interface\n");
        return false;
    }
    return true;
}

Program::~Program()
{
    if (m_app && m_app->GetFrame())
        m_app->GetFrame()->Close(true);
    // Closing the frame only queues its deletion; these 200 ms let the loop carry it out.
    if (m_loop)
        RunFor(*m_loop, 200);
    if (m_entered && m_app)
        wxTheApp->OnExit();
    // The activator goes before the loop it points to, and both before the toolkit's cleanup.
    m_active.reset();
    m_loop.reset();
    if (m_entered)
        wxEntryCleanup();
    if (m_hook)
        m_hook->Unregister();
}

int RunAgainInFreshDirectory(const std::function<Environment(const std::string& dir)>& env,
                             bool shortMode,
                             const std::function<void(const std::string& dir)>& after)
{
    namespace fs = std::filesystem;
    const std::string self = GetExePath().utf8_string();
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/brenta-bench-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return 1;
    std::error_code ec;
    const fs::path exe = fs::path(dir) / fs::path(self).filename();
    fs::create_hard_link(self, exe, ec);
    if (ec)
        fs::copy_file(self, exe, ec);
    fs::create_directory(fs::path(dir) / "home", ec);
    const Environment vars = env(dir);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // HOME is set after these, so it wins over a HOME among vars.
        for (const auto& [name, value] : vars)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), shortMode ? "--short" : static_cast<char*>(nullptr),
                static_cast<char*>(nullptr));
        // Reached only when execl failed; _exit skips the exit handlers inherited from the parent,
        // which sees 127 as the status.
        std::perror("exec");
        ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (after)
        after(dir);
    fs::remove_all(dir, ec);
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace bench
