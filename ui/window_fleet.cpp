// WindowFleet over the fleet store's worker thread (a build with the PostgreSQL client library).

#include "ui/window_fleet.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include "core/tolerance_verdict.h"
#include "record/fleet_worker.h"

struct WindowFleet::Impl
{
    std::unique_ptr<FleetWorker> worker;
    wxString serviceFolder;
    std::string computer;
    std::function<void(const wxString&)> showStatus;
};

namespace
{

std::string Utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

wxString Wx(const std::string& s)
{
    return wxString::FromUTF8(s);
}

// A function for the GUI thread that does nothing once its owner (alive) has gone.
template <class F> auto Guarded(const std::shared_ptr<bool>& alive, F f)
{
    return [weak = std::weak_ptr<bool>(alive), f](auto&&... args)
    {
        if (weak.lock())
            f(args...);
    };
}

wxString StatusText(const FleetSyncState& state)
{
    switch (state.kind)
    {
    case FleetSyncState::Kind::UpToDate:
        // TRANSLATORS: status bar: the fleet database has every record of this laptop.
        return _("Flotte: aktuell");
    case FleetSyncState::Kind::NotUploaded:
        // TRANSLATORS: status bar: records of this laptop the fleet database lacks.
        return wxString::Format(wxPLURAL("Flotte: %zu Eintrag nicht uebertragen",
                                         "Flotte: %zu Eintraege nicht uebertragen",
                                         state.notUploaded),
                                state.notUploaded);
    case FleetSyncState::Kind::Unreachable:
        break;
    }
    // TRANSLATORS: status bar: the fleet database cannot be reached (no network, no server).
    return _("Flotte: nicht erreichbar");
}

wxString VerdictText(const std::string& name)
{
    return CheckVerdictText(name == "pass"   ? CheckVerdict::Pass
                            : name == "fail" ? CheckVerdict::Fail
                                             : CheckVerdict::None);
}

// The Information page's lines on a last calibration found in the fleet.
wxString LastCalibrationLines(const FleetLastCalibration& last)
{
    const wxString date = Wx(last.time.substr(0, 10));
    const wxString technician = last.technician.empty() ? wxString(wxT("-")) : Wx(last.technician);
    // TRANSLATORS: Information page: the transmitter's last calibration in the fleet database:
    // date, technician, the as-left verdict.
    wxString lines = wxString::Format(_("Flotte, letzte Kalibration:\t%s, %s, %s"), date,
                                      technician, VerdictText(last.leftVerdict));
    if (!last.dueDate.empty())
    {
        wxString due = Wx(last.dueDate);
        if (last.daysLeft < 0)
            due += wxT(" (") + _("ueberfaellig") + wxT(")");
        // TRANSLATORS: Information page: next calibration due, reckoned from the fleet's last
        // calibration and [Service] CalibrationIntervalMonths.
        lines += wxT("\n") + wxString::Format(_("Flotte, naechste Kalibration faellig:\t%s"), due);
    }
    return lines;
}

}  // namespace

std::unique_ptr<WindowFleet> WindowFleet::Create(const wxString& database,
                                                 const wxString& serviceFolder,
                                                 std::function<void(const wxString&)> showStatus)
{
    if (database.empty())
        return nullptr;
    std::unique_ptr<WindowFleet> fleet(new WindowFleet);
    fleet->m_impl = std::make_unique<Impl>();
    fleet->m_impl->serviceFolder = serviceFolder;
    fleet->m_impl->computer = Utf8(wxGetFullHostName());
    fleet->m_impl->showStatus = std::move(showStatus);
    fleet->m_impl->worker = std::make_unique<FleetWorker>(Utf8(database),
                                                          [](std::function<void()> f)
                                                          {
                                                              if (wxTheApp)
                                                                  wxTheApp->CallAfter(std::move(f));
                                                          });
    return fleet;
}

WindowFleet::~WindowFleet() = default;

wxString WindowFleet::AskingLine()
{
    // TRANSLATORS: Information page, while the fleet database is asked in the background.
    return _("Flotte:\twird abgefragt...");
}

void WindowFleet::Sync()
{
    m_impl->worker->Sync(m_impl->serviceFolder, m_impl->computer,
                         Guarded(m_alive,
                                 [this](const FleetSyncState& state)
                                 {
                                     m_status = StatusText(state);
                                     if (m_impl->showStatus)
                                         m_impl->showStatus(m_status);
                                 }));
}

void WindowFleet::LastCalibration(const wxString& serial, int intervalMonths,
                                  std::function<void(const wxString& lines)> show)
{
    m_impl->worker->LastCalibration(
        Utf8(serial), intervalMonths,
        Guarded(m_alive,
                [show](bool ok, bool found, const FleetLastCalibration& last, const FleetError&)
                {
                    if (!ok)
                        // TRANSLATORS: Information page: the fleet database cannot be reached.
                        show(_("Flotte:\tnicht erreichbar"));
                    else if (!found)
                        // TRANSLATORS: Information page: no calibration of it in the fleet.
                        show(_("Flotte, letzte Kalibration:\tkeine"));
                    else
                        show(LastCalibrationLines(last));
                }));
}

void WindowFleet::History(
    const wxString& serial,
    std::function<void(bool ok, const ServiceLogTable& table, const wxString& error)> done)
{
    m_impl->worker->History(
        Utf8(serial), Guarded(m_alive, [done](bool ok, const FleetTable& t, const FleetError& e)
                              { done(ok, FleetTableAsLog(t), e.message); }));
}

void WindowFleet::Report(
    const wxString& recordId,
    std::function<void(bool ok, bool found, const std::string& html, const wxString& error)> done)
{
    m_impl->worker->Report(
        Utf8(recordId),
        Guarded(m_alive, [done](bool ok, bool found, const std::string& html, const FleetError& e)
                { done(ok, found, html, e.message); }));
}
