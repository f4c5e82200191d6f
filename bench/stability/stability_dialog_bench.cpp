// stability_dialog_bench: the window program's calibration dialog against a settling gas, end to
// end in real time. The real program (MyApp with its main window, port and protocol) runs
// in-process against the simulated interface, whose reference gas flows in from the moment the
// simulator starts (the reading approaches its final value with a time constant). As soon as the
// program is connected the calibration starts and its dialog opens with the dialog's own polling;
// the moment the dialog's state says "stable" the reference (the gas's final value) is typed and
// "&Speichern" pressed, as a technician watching it would. The result window ends the run.
// Printed per case and rule (the defaults: the approach rule; `StableRule=window`): seconds from
// opening the dialog to "stable" and to the result, beside t_phys = tau * ln(2 * |FROM - TO| /
// StableBand), when the noise-free reading enters half the band around its end for good, and the
// record's stability figures. Figures, not a test: nothing is asserted, and each run takes
// minutes. Needs a display:
//   xvfb-run -a <build>/stability_dialog_bench [--short] [--approach-only] [--jobs N]
// Each run is a process of its own, from a hard link of this program in a fresh temporary folder
// (settings file, service folder and single-instance lock of its own); --jobs N runs N at once.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "framework/app_paths.h"
#include "tools/vexsim/vex_sim.h"
#include "ui/kal_dlg.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

// The program's wxIMPLEMENT_APP lives in ui/main.cpp, which is not linked here; the
// application object is the one created below.
MyApp& wxGetApp()
{
    return *static_cast<MyApp*>(wxApp::GetInstance());
}

#include "bench/support/bench_gui.h"
#include "bench/support/bench_record.h"
namespace
{

using bench::RunFor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBand = 15;            // ppm, the default StableBand
constexpr double kGiveUpSeconds = 900;  // a dialog never stable by then is cancelled

struct Case
{
    double from, to, tau;  // ppm, ppm, seconds
    int intervalTenths;    // the transmitter's measurement interval
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The technician at the calibration dialog: lets it show and poll on its own, watches its state
// and presses "&Speichern" with the reference typed once it says "stable". Any other modal
// dialog is answered at once and named on stderr (none is expected).
class Technician : public wxModalDialogHook
{
public:
    explicit Technician(double reference) : m_reference(reference) {}
    // Ends the watching; before the toolkit is cleaned up.
    void Done() { m_watch.reset(); }

    Clock::time_point opened{}, stable{};
    bool sawStable = false;
    wxString stableText;

protected:
    int Enter(wxDialog* dlg) override
    {
        if (KalDlg* kal = wxDynamicCast(dlg, KalDlg))
        {
            if (!m_dialog && opened == Clock::time_point{})
                opened = Clock::now();
            m_dialog = kal;
            // Made here: a timer needs the toolkit, which starts after this hook.
            if (!m_watch)
            {
                m_watch = std::make_unique<wxTimer>();
                m_watch->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Watch(); });
            }
            m_watch->Start(20);
            return wxID_NONE;  // shown as the program shows it
        }
        std::fprintf(stderr, "warning: a dialog \"%s\" was shown and answered\n",
                     static_cast<const char*>(dlg->GetTitle().utf8_str()));
        return wxID_OK;
    }
    void Exit(wxDialog* dlg) override
    {
        if (dlg == m_dialog)
        {
            if (m_watch)
                m_watch->Stop();
            m_dialog = nullptr;
        }
    }

private:
    void Watch()
    {
        if (!m_dialog)
            return;
        const bool isStable = m_dialog->m_state.kind == StabilityKind::Stable;
        const bool giveUp = Seconds(Clock::now() - opened) > kGiveUpSeconds;
        if (!isStable && !giveUp)
            return;
        m_watch->Stop();
        KalDlg* dlg = m_dialog;
        if (isStable)
        {
            stable = Clock::now();
            sawStable = true;
            if (dlg->m_stabilityText)
                stableText = dlg->m_stabilityText->GetLabel();
            dlg->m_referenceCtrl->ChangeValue(wxString::Format(wxT("%.0f"), m_reference));
        }
        const int id = isStable ? wxID_OK : wxID_CANCEL;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dlg->FindWindow(id) ? dlg->FindWindow(id) : dlg);
        dlg->ProcessWindowEvent(click);
    }

    double m_reference;
    KalDlg* m_dialog = nullptr;
    std::unique_ptr<wxTimer> m_watch;
};

double TPhys(const Case& c)
{
    return c.tau * std::log(2 * std::fabs(c.from - c.to) / kBand);
}

// One run, in this process: the row of the table into the file `out`.
int RunCase(const Case& c, const std::string& rule, const std::string& out)
{
    vexsim::Config cfg;
    cfg.linkPath = GetAppDir(true).utf8_string() + "/com7";
    cfg.transmitter.settleFrom = c.from;
    cfg.transmitter.settleTo = c.to;
    cfg.transmitter.settleTau = c.tau;
    cfg.transmitter.intervalTenths = static_cast<uint16_t>(c.intervalTenths);
    vexsim::VexSim sim(cfg);
    const Clock::time_point gasStart = Clock::now();
    if (!sim.Start())
    {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    Technician technician(c.to);
    technician.Register();
    std::string row;
    {
        bench::Program program;
        if (!program.Start("[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=" +
                           sim.DevicePath() + "\n[Calibration]\nStableRule=" + rule + "\n"))
            return 1;
        program.App().GetSession().CalibrateCustomer();
        const Clock::time_point result = Clock::now();
        technician.Done();
        const auto record =
            LastServiceRecord(program.App().GetServiceFolder().utf8_string() + "/service-log.csv");
        const double opened = Seconds(technician.opened - gasStart);
        std::setlocale(LC_NUMERIC, "C");  // the figures, not the interface language
        char line[512];
        char toStable[32] = "-";
        if (technician.sawStable)
            std::snprintf(toStable, sizeof toStable, "%.1f",
                          Seconds(technician.stable - technician.opened));
        std::snprintf(
            line, sizeof line,
            "| %.0f to %.0f | %.0f | %.1f | %.1f | %s | %.1f | %s | %.1f | %s | %s | %s "
            "| %s | %s |\n",
            c.from, c.to, c.tau, c.intervalTenths / 10.0, TPhys(c), rule.c_str(), opened, toStable,
            Seconds(result - technician.opened), RecordCell(record, "seconds_to_stable").c_str(),
            RecordCell(record, "predicted_final_ppm").c_str(),
            RecordCell(record, "remaining_ppm").c_str(), RecordCell(record, "stability").c_str(),
            RecordCell(record, "result").c_str());
        row = line;
    }
    technician.Unregister();
    sim.Stop();
    std::ofstream(out) << row;
    return 0;
}

struct Run
{
    Case c;
    std::string rule, dir;
    pid_t pid = -1;
};

// Starts this program once more, from a hard link in a fresh folder, for one run.
bool Launch(Run& run)
{
    const std::string self = GetExePath().utf8_string();
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/brenta-dialog-bench-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return false;
    run.dir = dir;
    std::error_code ec;
    const fs::path exe = fs::path(dir) / fs::path(self).filename();
    fs::create_hard_link(self, exe, ec);
    if (ec)
        fs::copy_file(self, exe, ec);
    fs::create_directory(fs::path(dir) / "home", ec);
    char spec[128];
    std::snprintf(spec, sizeof spec, "%.17g:%.17g:%.17g:%d:%s", run.c.from, run.c.to, run.c.tau,
                  run.c.intervalTenths, run.rule.c_str());
    run.pid = ::fork();
    if (run.pid == 0)
    {
        ::setenv("BRENTA_BENCH_RUN", spec, 1);
        ::setenv("BRENTA_BENCH_OUT", (dir + "/row.txt").c_str(), 1);
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        std::perror("exec");
        ::_exit(127);
    }
    return run.pid > 0;
}

// Waits for the run and prints its row (or that it failed); removes its folder.
void Finish(Run& run)
{
    int status = 0;
    while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::ifstream in(run.dir + "/row.txt");
    std::string row;
    std::getline(in, row);
    if (row.empty())
        std::printf("| %.0f to %.0f | %s | run failed (status %d) |\n", run.c.from, run.c.to,
                    run.rule.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    else
        std::printf("%s\n", row.c_str());
    std::fflush(stdout);
    std::error_code ec;
    fs::remove_all(run.dir, ec);
}

int RunChild(const char* spec)
{
    Case c{};
    char rule[32] = "";
    if (std::sscanf(spec, "%lf:%lf:%lf:%d:%31s", &c.from, &c.to, &c.tau, &c.intervalTenths, rule) !=
        5)
        return 2;
    const char* out = std::getenv("BRENTA_BENCH_OUT");
    return RunCase(c, rule, out ? out : "row.txt");
}
}  // namespace

int main(int argc, char** argv)
{
    if (const char* spec = std::getenv("BRENTA_BENCH_RUN"))
        return RunChild(spec);
    bool shortRun = false, approachOnly = false;
    int jobs = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--short"))
            shortRun = true;
        else if (!std::strcmp(argv[i], "--approach-only"))
            approachOnly = true;
        else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else
        {
            std::fprintf(stderr, "usage: stability_dialog_bench [--short] [--approach-only] "
                                 "[--jobs N]\n");
            return 2;
        }
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        std::fprintf(stderr, "stability_dialog_bench needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    std::vector<Case> cases = {{1150, 1000, 20, 20}, {1150, 1000, 20, 150}, {1500, 1000, 60, 150}};
    if (shortRun)
        cases.resize(1);
    std::vector<Run> runs;
    for (const Case& c : cases)
        for (const char* rule : {"approach", "window"})
            if (!approachOnly || !std::strcmp(rule, "approach"))
                runs.push_back({c, rule, "", -1});
    std::printf(
        "| gas ppm | tau s | interval s | t_phys s | rule | dialog opened s | to stable s | "
        "to result s | seconds_to_stable | predicted_final_ppm | remaining_ppm | "
        "stability | result |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    // Rows in the order of the runs, up to `jobs` of them at a time.
    size_t next = 0;
    for (size_t done = 0; done < runs.size(); ++done)
    {
        while (next < runs.size() && next < done + static_cast<size_t>(jobs))
            if (!Launch(runs[next++]))
                return 1;
        Finish(runs[done]);
    }
    return 0;
}
