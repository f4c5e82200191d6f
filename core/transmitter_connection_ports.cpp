// TransmitterConnection: the port rules both front ends share. Which device a COM name stands
// for (resolved once into a PortAddress), the serial devices present, the names to propose for
// them, remembering a choice, and the settings the port and the bus protocol are given.

#include "core/transmitter_connection.h"

#include <cstdlib>
#include <set>

#include <wx/config.h>

#include "framework/ini_config.h"
#include "link/serial_device.h"
#include "link/serial_device_list.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"

namespace
{

// Value of the leading decimal digits of s from position start; 0 when there are none.
// Saturates instead of overflowing.
int LeadingNumber(const wxString& s, size_t start)
{
    long value = 0;
    for (size_t i = start; i < s.length(); ++i)
    {
        const wxUniChar c = s[i];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c.GetValue() - '0');
        if (value > 1000000000L)
            return 1000000000;
    }
    return static_cast<int>(value);
}

// A configuration key must be a plain word: a "/" would be taken as a group path.
bool IsPlainKey(const wxString& s)
{
    if (s.empty())
        return false;
    // Letters pass in upper case only, which is how NormalizePortName delivers them. "COM7" is
    // accepted, while "COM/7" or "COM_7" is not and leaves ResolvePort to the system's own device.
    for (wxUniChar c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

wxString ReadText(wxConfigBase* config, const wxString& key, const wxString& fallback)
{
    return config ? config->Read(key, fallback) : fallback;
}

}  // namespace

wxString TransmitterConnection::NormalizePortName(const wxString& name, int* number)
{
    // Blanks around the name (a hand-edited setting, "COM7 ") are not part of it; kept, they
    // would hide the [Ports] entry and quietly lead to another device.
    wxString n = name.Upper();
    n.Trim(true).Trim(false);
    // "7" and "com7" both become "COM7". The prefix is therefore present from here on, and the
    // digits start at position 3. The number does not replace the name: "COM07" yields 7 but stays
    // "COM07" as a lookup key.
    if (!n.StartsWith("COM"))
        n = "COM" + n;
    if (number)
        *number = LeadingNumber(n, 3);
    return n;
}

// The first source that yields a device wins: the path itself, then runDevices, then [Ports], then
// the system's rule. A device given for this run thus overrides the stored mapping without
// changing it.
PortAddress TransmitterConnection::ResolvePort(const wxString& nameOrDevicePath,
                                               wxConfigBase* config, const PortDevices& runDevices)
{
    PortAddress address;
    // The name is kept as typed, not normalised; only the lookups below use the normalised form.
    address.name = nameOrDevicePath;
    if (IsDevicePath(nameOrDevicePath))
    {
        address.device = nameOrDevicePath;
        return address;
    }
    int number = 0;
    const wxString normalised = NormalizePortName(nameOrDevicePath, &number);
    // The keys of runDevices must already be normalised, or they are not found. An entry with an
    // empty device counts as absent and the search goes on.
    if (auto it = runDevices.find(normalised); it != runDevices.end() && !it->second.empty())
    {
        address.device = it->second;
        return address;
    }
    if (config && PortsGroupApplies() && IsPlainKey(normalised))
    {
        wxString path = config->Read("/Ports/" + normalised, wxString());
        // An entry of blanks only is treated like a missing one, so the name still gets the
        // system's device.
        path.Trim(true).Trim(false);
        if (!path.empty())
        {
            address.device = path;
            return address;
        }
    }
    address.device =
        wxString::FromUTF8(SystemDeviceForPort(std::string(normalised.utf8_str()), number));
    return address;
}

std::vector<wxString> TransmitterConnection::MappedPortNames(wxConfigBase* config)
{
    std::vector<wxString> names;
    if (!config || !config->HasGroup(wxT("/Ports")))
        return names;
    // SetPath changes the state of the shared config object, and relative keys read later depend
    // on it, so the old path is put back after the enumeration.
    const wxString oldPath = config->GetPath();
    config->SetPath(wxT("/Ports"));
    wxString key;
    long cookie = 0;
    for (bool more = config->GetFirstEntry(key, cookie); more;
         more = config->GetNextEntry(key, cookie))
        names.push_back(key);
    config->SetPath(oldPath);
    return names;
}

bool TransmitterConnection::RememberPort(wxConfigBase* config, const wxString& name,
                                         const wxString& device)
{
    auto* ini = dynamic_cast<wxMyINIConfig*>(config);
    if (!ini)
        return false;
    ini->WriteString(name, "General", "COMPort");
    // With an empty device the right-hand side is not evaluated: an existing [Ports] entry stays
    // as it is, and the result is false although COMPort was written. The name is stored
    // unchanged, so it should come in normalised form, under which ResolvePort looks it up.
    const bool deviceStored = !device.empty() && ini->WriteString(device, "Ports", name);
    ini->Flush(false);
    return deviceStored;
}

std::vector<SerialPortInfo> TransmitterConnection::ListPorts(const wxString& devRoot)
{
    std::vector<SerialPortInfo> ports;
    for (const SerialDeviceInfo& d : ListSerialDevices(devRoot.utf8_string()))
        ports.push_back(SerialPortInfo{d.path, d.device, d.label});
    return ports;
}

bool TransmitterConnection::PortHeldElsewhere(const std::string& device)
{
    return SerialDeviceHeldElsewhere(device);
}

bool TransmitterConnection::PortNamesAreMapped()
{
    return SerialPortNamesAreMapped();
}

int TransmitterConnection::ReadLineSettings(wxConfigBase* config, wxMySerialPort& port)
{
    const wxString baud = ReadText(config, "/General/Baud", "9600");
    const wxString bits = ReadText(config, "/General/Bits", "8N1");
    // A Baud text without leading digits arrives as 0, and "9600 Bd" as 9600. The verdict on both
    // values is left to ApplyPortSettings.
    return port.ApplyPortSettings(LeadingNumber(baud, 0), bits);
}

int TransmitterConnection::ReadBusSettings(wxConfigBase* config, MyVexBusProtocol& protocol)
{
    // A missing key, an empty entry and a null config all give the same empty text, so
    // LoadSettings cannot tell them apart.
    auto text = [config](const char* key)
    { return ReadText(config, "/VexBus/" + wxString(key), wxString()); };
    VexBusSettings s;
    s.pw = text("PW");
    s.pwAddr = text("PWAddr");
    s.readAddr = text("ReadAddr");
    s.probeType = text("ProbeType");
    s.probeTypeSub = text("ProbeTypeSub");
    s.wrDelay = text("WrDelay");
    s.frequency = text("Frequency");
    s.voltage = text("Voltage");
    s.measTime = text("MeasTime");
    return protocol.LoadSettings(s);
}

// Example: for /dev/ttyUSB0 and /dev/ttyS0, nothing mapped and COM2 in use, the numbers 1 and 2
// are taken, so the proposals are COM3 and COM1.
std::vector<wxString>
TransmitterConnection::ProposePortNames(const std::vector<SerialPortInfo>& devices,
                                        const std::map<wxString, wxString>& nameOfDevice,
                                        const std::vector<wxString>& usedNames)
{
    std::set<int> taken;
    for (const wxString& name : usedNames)
        taken.insert(PortNumber(name));
    // The system numbers of all devices are reserved before any name is handed out. In a single
    // pass, an adapter early in the list could get the number that belongs to a later device.
    for (const SerialPortInfo& d : devices)
        if (const int number = SystemPortNumberForDevice(d.device))
            taken.insert(number);
    std::vector<wxString> proposals;
    int next = 1;
    for (const SerialPortInfo& d : devices)
    {
        const wxString device = wxString::FromUTF8(d.device.c_str());
        // An existing mapping comes before the system's rule. Its number is not reserved here, so
        // usedNames must also contain the names in nameOfDevice, or another device could be
        // offered the same one.
        if (auto it = nameOfDevice.find(device); it != nameOfDevice.end())
        {
            proposals.push_back(it->second);
        }
        else if (const int number = SystemPortNumberForDevice(d.device))
        {
            proposals.push_back(wxString::Format(wxT("COM%d"), number));
        }
        else
        {
            while (taken.count(next))
                ++next;
            // Reserving the number makes the search for the next unmapped device move past it.
            taken.insert(next);
            proposals.push_back(wxString::Format(wxT("COM%d"), next));
        }
    }
    return proposals;
}

int TransmitterConnection::PortNumber(const wxString& name)
{
    // The first three characters are skipped unchecked, so the name must carry its prefix: "7"
    // gives 0. Unlike LeadingNumber, atoi skips blanks and takes a sign, so "COM 7" is 7 here.
    return std::atoi(name.Mid(3).mb_str());
}

wxString TransmitterConnection::ConfiguredPortName(wxConfigBase* config)
{
    wxString value;
    if (auto* ini = dynamic_cast<wxMyINIConfig*>(config))
        ini->ReadString(&value, wxT("General"), wxT("COMPort"), wxEmptyString);
    else if (config)
        config->Read(wxT("/General/COMPort"), &value);
    // A null config or a missing entry leaves value empty, which ends in the same empty result as
    // a text that is no port name, such as "com7".
    return IsPortName(value) ? value : wxString();
}
