#pragma once
// The application object: starts the system, connects to the VexInterface, owns the
// hardware-facing objects and carries out every operation on a transmitter.
// Everything here runs on the GUI thread.

#include <cstdint>

#include <wx/defs.h>  // before wx/snglinst.h, which tests wxUSE_SNGLINST_CHECKER
#include <wx/snglinst.h>
#include <wx/timer.h>

#include "framework/my_app.h"
#include "framework/my_string.h"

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

    // Access for tests and the window.
    wxMySerialPort* GetPort() const { return m_port; }
    MyVexBusProtocol* GetProtocol() const { return m_protocol; }
    const wxString& GetComPort() const { return m_comPort; }
    bool IsBusy() const { return m_busy; }
    bool ConnectTried() const { return m_connectTried; }
    bool IsInitialised() const { return m_initialised; }
    bool IsCleanedUp() const { return m_cleanedUp; }
    bool IsPollTimerRunning() const { return m_pollTimer.IsRunning(); }
    const uint8_t* GetFactoryImage() const { return m_factoryImage; }
    const uint8_t* GetCustomerImage() const { return m_customerImage; }
    const wxString& GetSerialNumber() const { return m_serialNumber; }
    double GetRangeLow() const { return m_rangeLow; }
    double GetRangeHigh() const { return m_rangeHigh; }
    int32_t GetMeasRate() const { return m_measRate; }
    const wxMyString& GetErrors() const { return m_errors; }

protected:
    // Deletes the protocol, then the port, then the single-instance lock.
    void ReleaseHardware();

    wxSingleInstanceChecker* m_checker = nullptr;  // owned
    bool m_connectTried = false;
    MyFrame* m_frame = nullptr;                     // not owned: the toolkit destroys it
    bool m_cleanedUp = false;
    wxMySerialPort* m_port = nullptr;               // owned; deleted after the protocol
    MyVexBusProtocol* m_protocol = nullptr;         // owned
    uint8_t m_factoryImage[1024] = {};              // indexed by transmitter address
    uint8_t m_customerImage[1024] = {};
    wxString m_serialNumber;
    double m_rangeLow = 0;                          // ppm
    double m_rangeHigh = 0;                         // ppm
    int32_t m_measRate = 0;                         // tenths of a second
    wxMyString m_errors;
    wxMyString m_comPort = "COM1";
    bool m_initialised = false;
    bool m_busy = false;                            // a ReadTransmitter is running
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
