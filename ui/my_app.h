#pragma once
// The application object of the window program: starts the system, connects to the
// VexInterface, owns the hardware-facing objects and the transmitter core, and lets the core's
// operations speak through its windows (status line, main window, calibration dialog,
// message boxes). Everything here runs on the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/defs.h>  // before wx/snglinst.h, which tests wxUSE_SNGLINST_CHECKER
#include <wx/snglinst.h>
#include <wx/timer.h>

#include "core/operation_outcome.h"
#include "core/transmitter_session.h"
#include "framework/my_app.h"
#include "framework/my_string.h"
#include "ui/service_log_observer.h"
#include "ui/window_transmitter_ui.h"

class MyFrame;
class wxMySerialPort;
class MyVexBusProtocol;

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
    void CleanUp();

    // Transmitter operations (my_app_operations.cpp)
    bool ReadTransmitter();
    void CalibrateCustomer();
    void ResetToFactory();
    void SetMeasurementRate(const wxString& text);
    void StartAutoCalibration();

    // Live polling (my_app_polling.cpp). Interval in milliseconds.
    void GetPolling(int* enabled, int* intervalMs) const;
    void SetPolling(int enabled, int intervalMs);
    void OnTimer(wxTimerEvent& event);

    // Observers of the core (not owned; null by default): every write into the transmitter
    // and one outcome per operation (app/operation_outcome.h). The service log records each
    // outcome first and then passes it to the operation observer.
    void SetWriteObserver(TransmitterWriteObserver* observer);
    void SetOperationObserver(OperationObserver* observer);

    // The service log (service_log.h) beside the settings file; null before OnInit.
    WindowServiceLog* GetServiceLog() const { return m_serviceLog.get(); }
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

    // Access for tests and the window.
    TransmitterSession& GetSession() { return m_session; }
    wxMySerialPort* GetPort() const { return m_port; }
    MyVexBusProtocol* GetProtocol() const { return m_protocol; }
    const wxString& GetComPort() const { return m_comPort; }
    bool IsBusy() const { return m_session.IsBusy(); }
    bool ConnectTried() const { return m_connectTried; }
    bool IsInitialised() const { return m_initialised; }
    bool IsCleanedUp() const { return m_cleanedUp; }
    bool IsPollTimerRunning() const { return m_pollTimer.IsRunning(); }
    const uint8_t* GetFactoryImage() const { return m_session.GetFactoryImage(); }
    const uint8_t* GetCustomerImage() const { return m_session.GetCustomerImage(); }
    const wxString& GetSerialNumber() const { return m_session.GetSerialNumber(); }
    double GetRangeLow() const { return m_session.GetRangeLow(); }
    double GetRangeHigh() const { return m_session.GetRangeHigh(); }
    int32_t GetMeasRate() const { return m_session.GetMeasRate(); }
    const wxMyString& GetErrors() const { return m_session.GetErrors(); }

protected:
    // Deletes the protocol, then the port, then the single-instance lock.
    void ReleaseHardware();
    // Creates the service log and puts it between the core and the caller's observer; needs
    // the settings (OnInit).
    void InstallServiceLog();

    wxSingleInstanceChecker* m_checker = nullptr;  // owned
    bool m_connectTried = false;
    MyFrame* m_frame = nullptr;                     // not owned: the toolkit destroys it
    bool m_cleanedUp = false;
    wxMySerialPort* m_port = nullptr;               // owned; deleted after the protocol
    MyVexBusProtocol* m_protocol = nullptr;         // owned
    // The transmitter core: images, decoded fields and the operations' sequences. It speaks
    // through m_ui (this application's windows).
    TransmitterSession m_session;
    WindowTransmitterUi m_ui{*this};
    std::unique_ptr<WindowServiceLog> m_serviceLog;  // the core's operation observer
    OperationObserver* m_operationObserver = nullptr;  // a caller's; after the service log
    std::function<bool(const wxString&)> m_folderOpener;
    wxMyString m_comPort = "COM1";
    bool m_initialised = false;
    // The device behind the port went away (adapter unplugged, line hung up): the status line
    // has said so once; cleared when the port is chosen again.
    bool m_lostReported = false;
    bool m_pollEnabled = false;
    int32_t m_pollInterval = 3000;                  // ms
    int32_t m_pollCountdown = 0;                    // 100 ms ticks until the next poll
    wxTimer m_pollTimer;

    wxDECLARE_DYNAMIC_CLASS(MyApp);
    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(MyApp);
