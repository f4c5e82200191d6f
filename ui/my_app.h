#pragma once
// The application object of the window program: starts the system, opens the core's
// transmitter connection and shows what it found, and lets the core's operations speak
// through its windows (status line, main window, calibration dialog, message boxes).
// Everything here runs on the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/defs.h>  // before wx/snglinst.h, which tests wxUSE_SNGLINST_CHECKER
#include <wx/snglinst.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "core/operation_outcome.h"
#include "core/settings.h"
#include "core/transmitter_connection.h"
#include "framework/my_app.h"
#include "framework/my_string.h"
#include "record/csv_service_journal.h"
#include "record/service_recorder.h"
#include "ui/window_transmitter_ui.h"

class MyFrame;
class WindowFleet;

class MyApp : public wxMyApp
{
public:
    MyApp();
    ~MyApp() override;

    // wxApp / wxMyApp
    bool OnInit() override;
    int OnExit() override;
    wxString GetProductName() override;
    wxString GetCopyright() override;

    // Start-up and connection (my_app.cpp)
    void OnIdle(wxIdleEvent& event);
    MyFrame* GetFrame() const { return m_frame; }
    // Field 0 of the main window's status bar; an empty text shows "Bereit".
    void SetStatus(const wxString& text);
    // Shows in the status line, once, that the port's device has gone (no message box: a
    // poll every half second must not raise one each time).
    void ReportLostPortOnce();
    void LoadComPort();
    void ChooseComPort();
    // The device that the COM port name stands for now (this run's picks, [Ports], the
    // system's own name), resolved once for each open.
    PortAddress ResolveComPort() const;
    void CleanUp();

    // Live polling (my_app_polling.cpp). Interval in milliseconds.
    void GetPolling(int* enabled, int* intervalMs) const;
    void SetPolling(int enabled, int intervalMs);
    void OnTimer(wxTimerEvent& event);
    // One value read through the core, shown on the main window (values and trend). False
    // when the read failed (the lost port is reported once).
    bool PollValues();
    // "Lesen": reads the transmitter, and tells when its last operation never completed.
    bool ReadTransmitter();

    // The observer of the core's outcomes (not owned; null by default): one outcome per
    // operation (core/operation_outcome.h). The service log records each outcome first and
    // then passes it on to this observer.
    void SetOperationObserver(OperationObserver* observer);

    // The service journal beside the settings file and the recorder of the outcomes into it;
    // null before OnInit.
    ServiceStore* GetServiceStore() const { return m_journal.get(); }
    ServiceRecorder* GetServiceRecorder() const { return m_serviceLog.get(); }
    wxString GetServiceFolder() const;
    // "Datei" menu: creates the service folder when missing and opens it in the desktop's
    // file manager; a message box when either fails.
    void OpenServiceFolder();
    // How a folder is opened (default: the desktop's default application for it); tests
    // replace it. Returns false when the folder could not be opened.
    void SetFolderOpener(std::function<bool(const wxString& folder)> opener)
    {
        m_folderOpener = std::move(opener);
    }

    // Opens a file or folder in the desktop's program for it (or the opener the tests set).
    bool OpenInDesktop(const wxString& path) const
    {
        return m_folderOpener ? m_folderOpener(path) : wxLaunchDefaultApplication(path);
    }
    // The fleet database's part ([Fleet] Database; my_app_fleet.cpp): null without the setting
    // or in a build without the fleet database.
    WindowFleet* GetFleet() const { return m_fleet.get(); }
    // "Datei" menu "Historie...": the history window (one; raised when it is open already).
    void ShowHistory();
    // Opens a report (a file) in the desktop's browser, or through the opener tests set.
    bool OpenReport(const wxString& path);

    // The transmitter core: its operations, images and decoded fields. Valid from OnInit on
    // (also after CleanUp, when every operation fails without bus traffic).
    TransmitterSession& GetSession() { return m_connection->Session(); }
    // The settings of this run (loaded once in OnInit).
    const Settings& GetSettings() const { return m_settings; }
    // The next calibration dialog keeps what the last one returned (after a refusal).
    void KeepCalibrationEntries() { m_ui.KeepEntriesOnce(); }
    // The connection to the VexInterface; null before OnInit.
    TransmitterConnection* GetConnection() const { return m_connection.get(); }
    const wxString& GetComPort() const { return m_comPort; }
    const PortDevices& GetRunDevices() const { return m_runDevices; }
    bool ConnectTried() const { return m_connectTried; }
    bool IsInitialised() const { return m_initialised; }
    bool IsCleanedUp() const { return m_cleanedUp; }
    bool IsPollTimerRunning() const { return m_pollTimer.IsRunning(); }

protected:
    // Releases the connection (port and protocol go, the session stays), then the
    // single-instance lock.
    void ReleaseHardware();
    // Creates the service log and puts it between the core and the caller's observer; needs
    // the settings (OnInit).
    void InstallServiceLog();
    // Starts the fleet part when [Fleet] Database is set, with a first background sync.
    void InstallFleet();
    // After a read: the Information page asks the fleet for the transmitter's last calibration.
    void AskFleetAfterRead();

    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    bool m_connectTried = false;
    MyFrame* m_frame = nullptr;  // not owned: the toolkit destroys it
    bool m_cleanedUp = false;
    // Port, protocol and the transmitter core; the core speaks through m_ui (this
    // application's windows).
    std::unique_ptr<TransmitterConnection> m_connection;
    Settings m_settings;
    WindowTransmitterUi m_ui{*this};
    std::unique_ptr<CsvServiceJournal> m_journal;
    std::unique_ptr<ServiceRecorder> m_serviceLog;     // the core's operation observer
    OperationObserver* m_operationObserver = nullptr;  // a caller's; after the service log
    std::function<bool(const wxString&)> m_folderOpener;
    std::unique_ptr<WindowFleet> m_fleet;
    uint64_t m_reads = 0;  // reads so far: an answer of the fleet for an older read is dropped
    wxWindow* m_historyDlg = nullptr;  // the open history window (it clears this on close)
    wxMyString m_comPort = "COM1";
    // Devices picked in the COM port dialog without "remember": what a name stands for in
    // this run, ahead of [Ports] (normalised name -> device path).
    PortDevices m_runDevices;
    bool m_initialised = false;
    // The device behind the port went away (adapter unplugged, line hung up): the status line
    // has said so once; cleared when the port is chosen again.
    bool m_lostReported = false;
    bool m_pollEnabled = false;
    int32_t m_pollInterval = 3000;  // ms
    int32_t m_pollCountdown = 0;    // 100 ms ticks until the next poll
    wxTimer m_pollTimer;

    wxDECLARE_DYNAMIC_CLASS(MyApp);
    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(MyApp);
