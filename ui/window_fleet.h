#pragma once
// The window program's side of the fleet database ([Fleet] Database): the background sync at
// start and after each operation with its state for the status bar, the transmitter's last
// calibration in the fleet for the Information page, and the fleet's records and reports for
// the history window. The network work runs on a FleetWorker thread of its own; its results
// come back through CallAfter, so every function here and every callback runs on the GUI
// thread, and none waits for the network. A callback whose WindowFleet has gone is dropped.
//
// Without [Fleet] Database, or in a build without the PostgreSQL client library
// (window_fleet_none.cpp), there is none: Create returns null.

#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>

#include "record/service_log.h"

class WindowFleet
{
public:
    // showStatus: the status bar's fleet field gets this text (after each sync).
    static std::unique_ptr<WindowFleet> Create(const wxString& database,
                                               const wxString& serviceFolder,
                                               std::function<void(const wxString&)> showStatus);
    ~WindowFleet();
    WindowFleet(const WindowFleet&) = delete;
    WindowFleet& operator=(const WindowFleet&) = delete;

    // Uploads in the background what the server lacks; the status follows when it ends.
    void Sync();
    // The status bar's last fleet text ("" before the first sync ended).
    const wxString& Status() const { return m_status; }

    // The Information page's lines ("name\tvalue") on the transmitter's last calibration in
    // the fleet and its due date (intervalMonths > 0), or why there are none.
    void LastCalibration(const wxString& serial, int intervalMonths,
                         std::function<void(const wxString& lines)> show);
    // The transmitter's records in the fleet, in the journal's columns (plus "computer").
    void
    History(const wxString& serial,
            std::function<void(bool ok, const ServiceLogTable& table, const wxString& error)> done);
    // The report uploaded with a record; found false when the server has none.
    void
    Report(const wxString& recordId,
           std::function<void(bool ok, bool found, const std::string& html, const wxString& error)>
               done);

    // The Information page's line while the fleet is asked.
    static wxString AskingLine();

    struct Impl;

private:
    WindowFleet() = default;
    std::unique_ptr<Impl> m_impl;
    wxString m_status;
    // Callbacks hold it weakly: one that comes after the object has gone is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
