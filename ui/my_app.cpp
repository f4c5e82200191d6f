// MyApp: start-up, the idle-time connection to the VexInterface, the status line, the COM
// port setting and the orderly shut-down. GUI thread only.

#include "ui/my_app.h"

#include <wx/config.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "ui/main_frame.h"
#include "ui/window_fleet.h"
#include "ui/screenshot_tour.h"
#include "ui/sel_com_port_dlg.h"

wxIMPLEMENT_DYNAMIC_CLASS(MyApp, wxMyApp);

// clang-format off
wxBEGIN_EVENT_TABLE(MyApp, wxMyApp)
    EVT_IDLE(MyApp::OnIdle)
    EVT_TIMER(wxID_ANY, MyApp::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
constexpr int kFrameId = 10000;
constexpr int kPollTickMs = 100;
}  // namespace

MyApp::MyApp() = default;

MyApp::~MyApp()
{
    // When start-up ended early (another instance) OnExit does not run; release what exists.
    ReleaseHardware();
}

void MyApp::ReleaseHardware()
{
    // An operation running in a yield stops quietly from here on. The lock goes last.
    if (m_connection)
        m_connection->Release();
    m_checker.reset();
}

bool MyApp::OnInit()
{
    SetVendorName("Halvor Elektronik");
    SetAppName("Brenta");

    // The lock is a file in the home directory; a second instance ends without a word.
    m_checker = std::make_unique<wxSingleInstanceChecker>();
    if (!m_checker->Create("Brenta", wxEmptyString) || m_checker->IsAnotherRunning())
        return false;

    if (!wxMyApp::OnInit())
        return false;

    LoadComPort();

    // The toolkit of the Windows build has no image libraries (the window icon is XPM); the
    // other handlers are registered where the toolkit has them.
    wxImage::AddHandler(new wxXPMHandler);
#if wxUSE_LIBPNG
    wxImage::AddHandler(new wxPNGHandler);
#endif
#if wxUSE_LIBJPEG
    wxImage::AddHandler(new wxJPEGHandler);
#endif
    wxImage::AddHandler(new wxGIFHandler);

    m_frame =
        new MyFrame(nullptr, kFrameId, GetVersionTitle(false, false), wxDefaultPosition,
                    wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    m_frame->Show(true);
    m_frame->m_locale = &m_locale;

    // The settings of this run, loaded once and handed to what needs them.
    m_settings = Settings::Load();
    m_connection = std::make_unique<TransmitterConnection>(m_settings.Store());
    TransmitterSession& session = GetSession();
    session.SetUi(&m_ui);
    // A calibration judges the reading taken after the reference was entered and asks
    // before it works on one that has not settled.
    session.SetSettings(m_settings);
    session.SetStabilityPolicy(StabilityPolicy::Ask);
    m_frame->SetTrendSeries(&session.GetReadings(), session.GetStabilitySettings());
    InstallServiceLog();
    InstallFleet();

    m_pollTimer.SetOwner(this);
    m_pollTimer.Start(kPollTickMs, wxTIMER_CONTINUOUS);

    SetStatus(wxEmptyString);
    m_initialised = true;
    // Documentation aid; does nothing unless BRENTA_SCREENSHOT_DIR is set.
    StartScreenshotTourIfAsked(m_frame);
    return true;
}

int MyApp::OnExit()
{
    if (!m_cleanedUp)
        CleanUp();
    return wxMyApp::OnExit();
}

wxString MyApp::GetProductName()
{
    return _("Norvik");
}

wxString MyApp::GetCopyright()
{
    // The build writes the copyright line into the program file's version record; a program
    // file without one (the test programs) uses this line.
    const wxString recorded = m_versionInfo.GetLegalCopyright();
    if (!recorded.empty())
        return recorded;
    // TRANSLATORS: the copyright line of the About box
    return _("Copyright (c) Halvor Elektronik GmbH");
}

void MyApp::SetStatus(const wxString& text)
{
    if (!m_frame)
        return;
    wxString shown = text;
    if (shown.empty())
    {
        // While the device is gone every transaction fails at once; instead of "Bereit" the
        // status line keeps saying why, until a port is chosen again.
        if (m_connection && m_connection->IsLost())
            shown = wxString::Format(_("Verbindung zum COM-Port %s unterbrochen!"),
                                     static_cast<const wxString&>(m_comPort));
        else
            shown = _("Bereit");
    }
    m_frame->SetStatusText(shown, 0);
}

void MyApp::ReportLostPortOnce()
{
    if (m_lostReported || !m_connection || !m_connection->IsLost())
        return;
    m_lostReported = true;
    SetStatus(wxEmptyString);
}

void MyApp::LoadComPort()
{
    const wxString value = TransmitterConnection::ConfiguredPortName(m_settings.Store());
    if (!value.empty())
        m_comPort = value;
    else
        ChooseComPort();
}

PortAddress MyApp::ResolveComPort() const
{
    return TransmitterConnection::ResolvePort(m_comPort, m_settings.Store(), m_runDevices);
}

void MyApp::ChooseComPort()
{
    int number = 1;
    if (TransmitterConnection::IsPortName(m_comPort))
    {
        number = TransmitterConnection::PortNumber(m_comPort);
        if (number < 1)
            number = 1;
    }

    // What the port stands for before the dialog: name and, where names are mapped, device.
    const wxString nameBefore = m_comPort;
    const wxString deviceBefore = ResolveComPort().device;

    SelComPortDlg dialog;
    dialog.SetPortNumber(number);
    dialog.SetRunDevices(m_runDevices);
    dialog.SetSettingsStore(m_settings.Store());
    // Our own connection is not "another program".
    if (m_connection && m_connection->IsOpen())
        dialog.SetOwnDevice(m_connection->DevicePath());
    dialog.Create(m_frame, SelComPortDlg::ID_DIALOG, _("COM Port waehlen"), wxDefaultPosition,
                  wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (dialog.ShowModal() == wxID_OK)
    {
        m_comPort = wxString::Format("COM%d", dialog.GetPortNumber());
        // A device picked in the dialog (Linux) is what the name stands for from now on: in
        // [Ports] when the choice is remembered, else for this run only, leaving the file as it
        // was.
        const wxString device = dialog.GetDevice();
        const bool deviceStored =
            dialog.GetRemember() &&
            TransmitterConnection::RememberPort(m_settings.Store(), m_comPort, device);
        if (!device.empty())
        {
            const wxString key = TransmitterConnection::NormalizePortName(m_comPort);
            if (deviceStored)
                m_runDevices.erase(key);
            else
                m_runDevices[key] = device;
        }
        // Another port may lead to another transmitter: what the windows show of the previous
        // one goes, so that nobody takes it for the one now connected.
        if (m_frame && (m_comPort != nameBefore || ResolveComPort().device != deviceBefore))
            m_frame->ClearTransmitter();
    }

    // Connect again at the next idle event, with the new or the unchanged name. During
    // start-up there is nothing to close yet.
    if (m_connectTried && m_initialised && m_connection && !m_connection->IsReleased())
    {
        m_connection->Close();
        m_connectTried = false;
        m_lostReported = false;
    }
}

void MyApp::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (m_connectTried || !m_initialised)
        return;
    m_connectTried = true;
    if (!m_connection || m_connection->IsReleased())
        return;

    SetStatus(_("Lese Firmware-Version des VexInterface..."));
    const ConnectionResult result = m_connection->Open(ResolveComPort());
    switch (result.status)
    {
    case ConnectionStatus::Ready:
        break;
    case ConnectionStatus::InterfaceSilent:
        wxMessageBox(TransmitterConnection::Describe(result), _("FEHLER"),
                     wxOK | wxCENTRE | wxICON_ERROR, nullptr);
        break;
    case ConnectionStatus::FirmwareOutdated:
        wxMessageBox(TransmitterConnection::Describe(result), _("WARNUNG"),
                     wxOK | wxCENTRE | wxICON_EXCLAMATION, nullptr);
        break;
    default:
        // The port did not open: the status line says why, without a box.
        SetStatus(TransmitterConnection::Describe(result));
        return;
    }
    SetStatus(wxEmptyString);
}

void MyApp::CleanUp()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    if (m_pollTimer.IsRunning())
        m_pollTimer.Stop();
    // No fleet result reaches the windows from here on.
    m_fleet.reset();
    ReleaseHardware();
    m_frame = nullptr;
}
