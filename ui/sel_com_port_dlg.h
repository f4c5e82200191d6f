#pragma once
// The COM port dialog: the user types the number of the COM port that leads to the
// VexInterface and may tick that the choice is to be remembered. The dialog neither checks the
// number nor touches the configuration; ChooseComPort of the application presets it, shows it
// and stores the result. GUI thread only.
//
// The dialog also lists the serial devices present, marking those another program holds.
// Where port names are mapped to device files (Linux, [Ports]) it says which device the typed
// number stands for now, and a device picked in the list is what the application maps the
// typed name to (GetDevice). Where the system names its ports itself (Windows: "USB Serial
// Port (COM3)") a pick types the port's number into the field.

#include <wx/dialog.h>

class wxConfigBase;

#include "core/port_address.h"

#include <string>
#include <vector>

class wxListBox;
class wxStaticText;
class wxTextCtrl;

class SelComPortDlg : public wxDialog
{
public:
    // Window identifiers.
    enum
    {
        ID_DIALOG = 10086,
        ID_PORT_NUMBER = 10087,
        ID_REMEMBER = 10088,
        ID_DEVICE_LIST = 10089,  // the serial devices present
        ID_REFRESH = 10090,      // lists them again (an adapter plugged in meanwhile)
        ID_MAPPING = 10091,      // "COM3 ist zugeordnet: /dev/ttyS2" (mapped port names only)
    };

    SelComPortDlg();
    ~SelComPortDlg() override;

    // Call before Create: the number the field shows when the dialog starts.
    void SetPortNumber(int number) { m_portNumber = number; }
    int GetPortNumber() const { return m_portNumber; }
    bool GetRemember() const { return m_remember; }
    // The device path picked in the list when the dialog ended with OK ("/dev/serial/by-id/..."
    // or "/dev/ttyUSB0"); empty when none was picked, the platform has no mapping, or the
    // number is below 1 (no port name to map).
    wxString GetDevice() const { return m_device; }

    // Call before Create or before RefreshDevices: the folder whose serial devices are listed
    // ("/dev"; tests give a folder of their own).
    void SetDevRoot(const wxString& devRoot) { m_devRoot = devRoot; }
    // Call before Create or before RefreshDevices: the device this program has open itself
    // (empty: none), which is therefore not marked as held by another program.
    void SetOwnDevice(const wxString& device) { m_ownDevice = device; }
    // Call before Create: the devices this run maps names to ahead of [Ports], so that the
    // dialog says what a typed number stands for now.
    void SetRunDevices(const PortDevices& devices) { m_runDevices = devices; }
    // The settings whose [Ports] names the mapping line resolves (none: the system's names).
    void SetSettingsStore(wxConfigBase* store) { m_settingsStore = store; }
    // Lists the devices present again; a picked device that is gone is no longer picked.
    void RefreshDevices();
    // Picks entry index of the list (-1: none), as a click in the list does.
    void PickDevice(int index);
    // The devices listed, in list order, and which of them another program holds.
    const std::vector<wxString>& GetListedDevices() const { return m_listed; }
    const std::vector<bool>& GetHeldDevices() const { return m_held; }

    // Always true.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    void BuildControls();

    // "&OK": copies the field and the check box into the members, then lets the toolkit's own
    // OK handling end the dialog.
    void OnOk(wxCommandEvent& event);

private:
    void OnNumberChanged(wxCommandEvent& event);
    void OnDeviceSelected(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    // The number in the field by the same atoi rule as the transfer.
    int TypedNumber() const;
    void UpdateMappingText();

    int m_portNumber = 1;     // transferred to/from field 10087 with the C library's atoi rule
    bool m_remember = false;  // state of check box 10088
    wxString m_device;        // picked device, taken over from m_picked by OK
    wxString m_picked;        // the list's current pick while the dialog runs
    wxString m_devRoot = "/dev";
    wxString m_ownDevice;
    PortDevices m_runDevices;
    wxConfigBase* m_settingsStore = nullptr;
    bool m_mapped = false;           // TransmitterConnection::PortNamesAreMapped()
    std::vector<wxString> m_listed;  // paths of the list's entries
    std::vector<bool> m_held;        // per entry: held by another program

    wxTextCtrl* m_numberCtrl = nullptr;
    wxListBox* m_deviceList = nullptr;
    wxStaticText* m_mappingText = nullptr;  // null where port names are not mapped

    wxDECLARE_DYNAMIC_CLASS(SelComPortDlg);
    wxDECLARE_EVENT_TABLE();
};
