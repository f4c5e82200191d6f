// The COM port dialog on Linux: the serial devices present (a fake device folder whose
// ttyUSB0 and by-id link lead to the simulator's pseudo-terminal), the device the typed number
// stands for, and picking one: remembered in [Ports], or for this run only.

#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/fake_dev_root.h"

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "ui/my_app.h"
#include "ui/sel_com_port_dlg.h"

using namespace guitest;

namespace
{
const char kById[] = "usb-Vex_Interface_A1B2-if00-port0";

class SelComPortDevicesTest : public SimAppTest
{
protected:
    void SetUp() override
    {
        SimAppTest::SetUp();
        ASSERT_TRUE(root.Ok());
        root.AddDeviceLink("ttyUSB0", SimPath());
        byId = root.AddById(kById, "../../ttyUSB0");
        acm = root.AddDevice("ttyACM0");
        // COM3 leads nowhere yet.
        WriteStandardIni("German", "", "COM3=/nonexistent/adapter\n");
        ASSERT_TRUE(StartAndConnect());
    }

    // Runs ChooseComPort; fill gets the dialog listing the fake device folder, initialised as
    // ShowModal would, and returns the dialog's answer.
    void Choose(const std::function<int(SelComPortDlg*)>& fill)
    {
        wxTEST_DIALOG(app.App().ChooseComPort(),
                      ExpectDialog<SelComPortDlg>(
                          [&](SelComPortDlg* d)
                          {
                              d->SetDevRoot(wxString::FromUTF8(root.Dev()));
                              d->RefreshDevices();
                              InitDialog(d);
                              return fill(d);
                          }));
    }

    static int IndexOf(SelComPortDlg* d, const std::string& path)
    {
        const auto& listed = d->GetListedDevices();
        const auto it = std::find(listed.begin(), listed.end(), wxString::FromUTF8(path));
        return it == listed.end() ? -1 : static_cast<int>(it - listed.begin());
    }

    static void Type(SelComPortDlg* d, const char* text)
    {
        auto* field = dynamic_cast<wxTextCtrl*>(d->FindWindow(SelComPortDlg::ID_PORT_NUMBER));
        ASSERT_TRUE(field);
        field->SetValue(text);  // sends the text event, as typing does
    }

    static wxString Mapping(SelComPortDlg* d)
    {
        auto* text = dynamic_cast<wxStaticText*>(d->FindWindow(SelComPortDlg::ID_MAPPING));
        return text ? text->GetLabel() : wxString("<no mapping text>");
    }

    // Picks the by-id entry for COM3 and answers OK.
    void PickByIdForCom3(bool remember)
    {
        Choose(
            [&](SelComPortDlg* d)
            {
                Type(d, "3");
                dynamic_cast<wxCheckBox*>(d->FindWindow(SelComPortDlg::ID_REMEMBER))
                    ->SetValue(remember);
                d->PickDevice(IndexOf(d, byId));
                return PressButton(d, wxID_OK);
            });
        ASSERT_EQ(app.App().GetComPort(), "COM3");
        ASSERT_TRUE(app.WaitForConnection());
        // Connected to the simulator through the picked name.
        EXPECT_TRUE(app.App().GetConnection()->IsOpen());
        EXPECT_EQ(app.App().GetConnection()->DevicePath(), wxString::FromUTF8(byId));
        EXPECT_EQ(StatusText(app.Frame()), "Bereit");
    }

    testsupport::FakeDevRoot root;
    std::string byId, acm;
};
}  // namespace

TEST_F(SelComPortDevicesTest, ListsTheDevicesAndWhatTheNumberStandsFor)
{
    Choose(
        [&](SelComPortDlg* d)
        {
            // The designed controls stay; the list and the mapping come in addition.
            EXPECT_TRUE(d->FindWindow(SelComPortDlg::ID_PORT_NUMBER));
            EXPECT_TRUE(d->FindWindow(SelComPortDlg::ID_REMEMBER));
            auto* list = dynamic_cast<wxListBox*>(d->FindWindow(SelComPortDlg::ID_DEVICE_LIST));
            EXPECT_TRUE(d->FindWindow(SelComPortDlg::ID_REFRESH));
            EXPECT_TRUE(list);
            if (!list)
                return wxID_CANCEL;
            // By-id link first (the ttyUSB0 behind it is not listed twice), then the others.
            EXPECT_EQ(d->GetListedDevices(),
                      (std::vector<wxString>{wxString::FromUTF8(byId), wxString::FromUTF8(acm)}));
            EXPECT_EQ(list->GetCount(), 2u);
            EXPECT_TRUE(list->GetString(0).StartsWith(wxString(kById) + " ("));
            EXPECT_EQ(list->GetString(1), "ttyACM0");
            EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);

            // The preset number and what typing changes.
            EXPECT_EQ(Mapping(d), "COM7 ist zugeordnet: " + wxString::FromUTF8(SimPath()));
            Type(d, "3");
            EXPECT_EQ(Mapping(d), "COM3 ist zugeordnet: /nonexistent/adapter (nicht vorhanden)");
            Type(d, "x");
            EXPECT_EQ(Mapping(d), "COM0 ist keinem Geraet zugeordnet");

            // A pick shows what OK will map; a device that vanished is dropped at the next search.
            Type(d, "3");
            d->PickDevice(IndexOf(d, acm));
            EXPECT_EQ(Mapping(d), "COM3 wird zugeordnet: " + wxString::FromUTF8(acm));
            std::filesystem::remove(acm);
            d->RefreshDevices();
            EXPECT_EQ(d->GetListedDevices().size(), 1u);
            EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
            EXPECT_EQ(Mapping(d), "COM3 ist zugeordnet: /nonexistent/adapter (nicht vorhanden)");

            // Picked, then cancelled: nothing is mapped.
            d->PickDevice(0);
            return wxID_CANCEL;
        });
    EXPECT_EQ(app.App().GetComPort(), "COM7");
    EXPECT_EQ(TransmitterConnection::ResolvePort("COM3", wxConfigBase::Get(false),
                                                 app.App().GetRunDevices())
                  .device,
              "/nonexistent/adapter");

    // A pick with a number that names no port maps nothing.
    SelComPortDlg* seen = nullptr;
    Choose(
        [&](SelComPortDlg* d)
        {
            Type(d, "0");
            d->PickDevice(0);
            seen = d;
            const int rc = PressButton(d, wxID_OK);
            EXPECT_EQ(d->GetDevice(), "");
            return rc;
        });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(app.App().GetRunDevices().empty());
}

TEST_F(SelComPortDevicesTest, RememberedPickGoesIntoPorts)
{
    PickByIdForCom3(true);
    EXPECT_EQ(IniValue("General", "COMPort"), "COM3");
    EXPECT_EQ(IniValue("Ports", "COM3"), byId);
    EXPECT_EQ(IniValue("Ports", "COM7"), SimPath());
    app.Stop();
    EXPECT_EQ(IniValue("Ports", "COM3"), byId);
}

TEST_F(SelComPortDevicesTest, PickWithoutRememberHoldsForThisRunOnly)
{
    PickByIdForCom3(false);
    // The dialog shows the run's mapping next time.
    Choose(
        [&](SelComPortDlg* d)
        {
            EXPECT_EQ(Mapping(d), "COM3 ist zugeordnet: " + wxString::FromUTF8(byId));
            return wxID_CANCEL;
        });
    app.Stop();
    // The file still says what it said, also after the write-back at the end.
    EXPECT_EQ(IniValue("General", "COMPort"), "COM7");
    EXPECT_EQ(IniValue("Ports", "COM3"), "/nonexistent/adapter");
}

TEST_F(SelComPortDevicesTest, MarksADeviceAnotherProgramHolds)
{
    // Another program keeps ttyACM0 locked. The adapter behind the by-id link is the
    // pseudo-terminal that this program's own connection (COM7) holds: not someone else's.
    const int holder = ::open(acm.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    Choose(
        [&](SelComPortDlg* d)
        {
            auto* list = dynamic_cast<wxListBox*>(d->FindWindow(SelComPortDlg::ID_DEVICE_LIST));
            EXPECT_TRUE(list);
            if (!list)
                return wxID_CANCEL;
            EXPECT_EQ(d->GetHeldDevices(), (std::vector<bool>{false, true}));
            EXPECT_EQ(list->GetString(0).Find("belegt"), wxNOT_FOUND);
            EXPECT_EQ(list->GetString(1), "ttyACM0 - von einem anderen Programm belegt");
            // Let go: the next search shows it free.
            ::close(holder);
            d->RefreshDevices();
            EXPECT_EQ(d->GetHeldDevices(), (std::vector<bool>{false, false}));
            EXPECT_EQ(list->GetString(1), "ttyACM0");
            return wxID_CANCEL;
        });
}

TEST_F(SelComPortDevicesTest, LongDeviceNameStaysInsideTheDialog)
{
    const std::string longName =
        "usb-Halvor_Elektronik_VexInterface_USB_Serial_Converter_with_a_very_long_name_"
        "FT4232H_A1B2C3D4E5F6-if03-port0";
    const std::string longById = root.AddById(longName, "../../ttyACM0");
    Choose(
        [&](SelComPortDlg* d)
        {
            auto* mapping = dynamic_cast<wxStaticText*>(d->FindWindow(SelComPortDlg::ID_MAPPING));
            EXPECT_TRUE(mapping);
            if (!mapping)
                return wxID_CANCEL;
            const wxSize before = d->GetSize();
            Type(d, "7");
            d->PickDevice(IndexOf(d, longById));
            const wxString full = "COM7 wird zugeordnet: " + wxString::FromUTF8(longById);
            // The whole text is there (and in the tip); the line keeps to the dialog's width, so
            // the toolkit shortens it in the middle instead of cutting off its end.
            EXPECT_EQ(Mapping(d), full);
            EXPECT_EQ(mapping->GetToolTipText(), full);
            EXPECT_TRUE(mapping->HasFlag(wxST_ELLIPSIZE_MIDDLE));
            EXPECT_EQ(d->GetSize(), before);
            EXPECT_LE(mapping->GetRect().GetRight(), d->GetClientSize().x);
            EXPECT_LT(mapping->GetSize().x, mapping->GetTextExtent(full).x);
            return wxID_CANCEL;
        });
}
