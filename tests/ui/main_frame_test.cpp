// The main window: structure, identifiers, labels, sizes, hidden controls, the display
// operations and the commands (interval field, polling switch, read, About, quit).

#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"

#include <climits>
#include <set>

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include "ui/my_app.h"
#include "ui/kal_dlg.h"
#include "ui/main_frame.h"

using namespace guitest;

namespace
{
// COM7 leads nowhere: the connection fails with a status text and no box.
std::string Ini(const std::string& language, const std::string& extra = "")
{
    // extra lands between the Language line and [Ports], so it belongs to [General] and must bring
    // its own line end. "FontSize=2\n" becomes a line of its own; without the newline the [Ports]
    // header would stick to it.
    return "[General]\nCOMPort=COM7\nLanguage=" + language + "\n" + extra +
           "[Ports]\nCOM7=/nonexistent/brenta-com7\n";
}

// The program is not started in SetUp. Each test calls Start itself, so it can choose its ini
// text, and tests of static functions can do without a window.
class MainFrameTest : public ::testing::Test
{
protected:
    // The ini text is written before the program starts, so that the start finds it. The ASSERTs
    // end only this helper, not the calling test, and frame stays null until the last step has
    // found the window.
    void Start(const std::string& ini = Ini("German"))
    {
        WriteIni(ini);
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(app.WaitForConnection());
        frame = app.Frame();
        ASSERT_NE(frame, nullptr);
    }

    // FindWindow searches all levels below the frame, so this finds a notebook page whether or not
    // it is the selected one. An unknown identifier gives nullptr, which Shown would dereference.
    wxWindow* Page(int id) const { return frame->FindWindow(id); }

    // The visible children of a page of a given class, in creation order.
    template <class T> std::vector<T*> Shown(int pageId) const
    {
        // Only direct children are looked at, and a class derived from T counts too. IsShown tells
        // a control's own state, not whether its page is in front, so this works for pages that
        // are not selected. Callers index the result and so depend on the creation order.
        std::vector<T*> found;
        for (wxWindow* child : Page(pageId)->GetChildren())
            if (auto* t = dynamic_cast<T*>(child))
                if (t->IsShown())
                    found.push_back(t);
        return found;
    }

    // SetValue sends a text event just as typing does, and that event is what carries the new
    // interval to the application. ChangeValue would alter the field silently.
    void SetInterval(const wxString& text) { frame->m_intervalCtrl->SetValue(text); }
    int Interval() const
    {
        // GetPolling hands out switch and interval together. Both helpers ask the application and
        // not the controls, so a test sees what really arrived there.
        int enabled = 0;
        int ms = 0;
        app.App().GetPolling(&enabled, &ms);
        return ms;
    }
    int PollingEnabled() const
    {
        int enabled = 0;
        int ms = 0;
        app.App().GetPolling(&enabled, &ms);
        return enabled;
    }
    void TogglePolling(bool on)
    {
        // wxCheckBox::SetValue sends no event, so the click has to be completed by hand. The
        // integer is what the event's IsChecked reads, and as a command event it travels from the
        // check box up through its parents to the handler.
        frame->m_pollCheck->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, MyFrame::ID_POLL_CHECK);
        event.SetInt(on ? 1 : 0);
        event.SetEventObject(frame->m_pollCheck);
        frame->m_pollCheck->ProcessWindowEvent(event);
    }

    AppRunner app;
    MyFrame* frame = nullptr;
};

// googletest takes the suite name from the fixture class, so this empty class gives these tests a
// suite of their own while app, sim and the start helpers come from SimAppTest.
class FrameWithSimTest : public SimAppTest
{
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Structure

TEST_F(MainFrameTest, MenusStatusBarAndNotebook)
{
    Start();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&Datei");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Hilfe");
    wxMenu* file = bar->GetMenu(0);
    // The separator counts as an item: five commands and one separator make six. This is an ASSERT
    // because FindItemByPosition returns nullptr past the end and the lines below dereference its
    // result.
    ASSERT_EQ(file->GetMenuItemCount(), 6u);
    EXPECT_EQ(file->FindItemByPosition(0)->GetId(), 10004);
    // GetItemLabel keeps the "&" of the keyboard shortcut, so a moved or lost shortcut letter
    // fails here as well; GetItemLabelText would strip it.
    EXPECT_EQ(file->FindItemByPosition(0)->GetItemLabel(), "&COM Port waehlen");
    EXPECT_EQ(file->FindItemByPosition(0)->GetHelp(), "");
    EXPECT_EQ(file->FindItemByPosition(1)->GetId(), 10039);
    EXPECT_EQ(file->FindItemByPosition(1)->GetItemLabel(), "Service&ordner oeffnen");
    EXPECT_EQ(file->FindItemByPosition(2)->GetId(), 10044);
    EXPECT_EQ(file->FindItemByPosition(2)->GetItemLabel(), "&Mehrere Transmitter...");
    EXPECT_EQ(file->FindItemByPosition(3)->GetId(), 10045);
    EXPECT_EQ(file->FindItemByPosition(3)->GetItemLabel(), "&Historie...");
    EXPECT_TRUE(file->FindItemByPosition(4)->IsSeparator());
    EXPECT_EQ(file->FindItemByPosition(5)->GetId(), wxID_EXIT);
    EXPECT_EQ(file->FindItemByPosition(5)->GetItemLabel(), "&Beenden");
    EXPECT_EQ(file->FindItemByPosition(5)->GetHelp(), "Beendet das Programm.");
    wxMenu* help = bar->GetMenu(1);
    ASSERT_EQ(help->GetMenuItemCount(), 1u);
    EXPECT_EQ(help->FindItemByPosition(0)->GetId(), wxID_ABOUT);
    EXPECT_EQ(help->FindItemByPosition(0)->GetItemLabel(), "&Info ueber...");
    EXPECT_EQ(help->FindItemByPosition(0)->GetHelp(),
              "Informationen ueber dieses Programm anzeigen.");

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetId(), 10002);
    EXPECT_EQ(status->GetFieldsCount(), 1);

    ASSERT_NE(frame->FindWindow(10003), nullptr);
    EXPECT_EQ(frame->m_notebook->GetId(), 10005);
    EXPECT_EQ(frame->m_notebook->GetParent()->GetId(), 10003);
    const char* tabs[] = {"Start", "Kalibration", "Konfiguration", "Messwerte", "Information"};
    // Matched to the tabs by index. The identifiers do not follow the tab order: "Start" at index
    // 0 is 10007, "Kalibration" at index 1 is 10006.
    const int pages[] = {10007, 10006, 10024, 10011, 10027};
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(frame->m_notebook->GetPageText(i), tabs[i]);
        EXPECT_EQ(frame->m_notebook->GetPage(i)->GetId(), pages[i]);
    }
    EXPECT_EQ(frame->m_notebook->GetSelection(), 0);
    EXPECT_TRUE(frame->GetIcon().IsOk());
    // An image name the function does not know gives an icon that is not Ok, rather than a failure
    // the caller would have to catch.
    EXPECT_TRUE(MyFrame::LoadFrameIcon("images/wxApp32x32.xpm").IsOk());
    EXPECT_FALSE(MyFrame::LoadFrameIcon("images/other.xpm").IsOk());
}

TEST_F(MainFrameTest, ControlsCarryTheirIdentifiersAndLabels)
{
    Start();
    struct Control
    {
        int id;
        int page;
        const char* label;  // nullptr: not compared
        bool shown;
    };
    // An empty label is compared and must be empty on screen, whereas nullptr skips the
    // comparison. The degree sign's bytes stand in a literal of their own because the "C" after
    // them is a hexadecimal digit and would otherwise be read as part of the \xB0 escape.
    const Control controls[] = {
        {10017, 10007, "", true},
        {10018, 10007, "&Lesen", true},
        {10019, 10007, "&Schreiben", false},
        {10020, 10007, nullptr, false},
        {10021, 10007, nullptr, true},
        {10032, 10006, "CO2-Kalibration", true},
        {10008, 10006, "Feuchte-Kalibration", false},
        {10009, 10006, "Temperatur-Kalibration", false},
        {10010, 10006, "Werkskalibration aktivieren", true},
        {10029, 10024, nullptr, true},
        {10030, 10024, "Sekunden", true},
        {10031, 10024, "Uebernehmen", true},
        {10037, 10024, "Jetzt Auto-Kalibrieren", true},
        {10012, 10011, "automatische Abfrage &aktivieren", true},
        {10013, 10011, "Intervall:", true},
        {10014, 10011, nullptr, true},
        {10015, 10011, "Sekunden", true},
        {10038, 10011, "", true},
        {10033, 10011, nullptr, true},
        {10035, 10011, "ppm", true},
        {10034, 10011, nullptr, true},
        {10036, 10011, "ppm", true},
        {10016, 10011, nullptr, false},
        {10022, 10011, "%rH", false},
        {10025, 10011, nullptr, false},
        {10026, 10011,
         "\xC2\xB0"
         "C",
         false},
        {10028, 10027, nullptr, true},
    };
    for (const Control& c : controls)
    {
        SCOPED_TRACE(c.id);
        // The search starts at the page, so a control that was moved to another page is not found.
        // The parent check below is stricter still: the control must be a direct child of the
        // page, which Shown relies on.
        wxWindow* w = Page(c.page)->FindWindow(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetParent()->GetId(), c.page);
        if (c.label)
        {
            EXPECT_EQ(w->GetLabel().utf8_string(), c.label);
        }
        // This is the control's own flag, so it is true for a visible control on a page that is
        // not selected, and false only where the control itself was hidden.
        EXPECT_EQ(w->IsShown(), c.shown);
    }
    // Styles and sizes.
    EXPECT_EQ(frame->m_readButton->GetSize().x, 80);
    EXPECT_EQ(frame->m_writeButton->GetSize(), wxSize(80, 70));
    EXPECT_TRUE(frame->m_hintCtrl->IsMultiLine());
    EXPECT_FALSE(frame->m_hintCtrl->IsEditable());
    EXPECT_TRUE(frame->m_hintCtrl->HasFlag(wxTE_RICH));
    EXPECT_GE(frame->m_hintCtrl->GetSize().x, 400);
    EXPECT_GE(frame->m_hintCtrl->GetSize().y, 170);
    EXPECT_TRUE(frame->m_infoCtrl->IsMultiLine());
    EXPECT_FALSE(frame->m_infoCtrl->IsEditable());
    EXPECT_TRUE(frame->m_rateCtrl->IsEditable());
    EXPECT_TRUE(frame->m_intervalCtrl->IsEditable());
    EXPECT_FALSE(frame->m_co2AvgCtrl->IsEditable());
    EXPECT_FALSE(frame->m_co2RawCtrl->IsEditable());
    EXPECT_FALSE(frame->m_pollCheck->Is3State());
    EXPECT_TRUE(frame->m_imageButton->HasFlag(wxBU_AUTODRAW));
    // The three bound strings have their validators.
    EXPECT_NE(dynamic_cast<wxGenericValidator*>(frame->FindWindow(10017)->GetValidator()), nullptr);
    EXPECT_NE(dynamic_cast<wxTextValidator*>(frame->FindWindow(10021)->GetValidator()), nullptr);
    EXPECT_NE(dynamic_cast<wxGenericValidator*>(frame->FindWindow(10038)->GetValidator()), nullptr);
    // The information page lines its summary up in a font of one width.
    EXPECT_TRUE(frame->m_infoCtrl->GetFont().IsFixedWidth());
}

TEST_F(MainFrameTest, SummaryValuesStandInOneColumn)
{
    // The column starts two spaces after the longest name that is followed by a tab.
    // "Seriennummer:" has 13 characters, so values start after 15, and "Type:" gets 10 spaces.
    // "[Kalibration]" has no tab and does not widen the column, so "A:" gets just two. Only the
    // first tab of a line is replaced. "Rückgesetzt:" counts as 12 characters, not as its 13
    // bytes.
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Type:\tZT123\nCO2:\t0..2000 ppm\nSeriennummer:\tSN1", "Type:          ZT123\n"
                                                                "CO2:           0..2000 ppm\n"
                                                                "Seriennummer:  SN1"},
        // A line without a value, a tab inside the value, an empty text.
        {"[Kalibration]\nA:\tx\ty\n", "[Kalibration]\nA:  x\ty\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyFrame::AlignInfoColumns(wxString::FromUTF8(c.text)),
                  wxString::FromUTF8(c.shown))
            << c.text;
    // Names with umlauts count as one column each.
    EXPECT_EQ(MyFrame::AlignInfoColumns(wxString::FromUTF8("Rückgesetzt:\tja\nAb:\tnein")),
              wxString::FromUTF8("Rückgesetzt:  ja\nAb:           nein"));
}

TEST_F(MainFrameTest, HiddenControlsTakeNoSpace)
{
    Start();
    // Start page: one button.
    std::vector<wxButton*> startButtons = Shown<wxButton>(10007);
    ASSERT_EQ(startButtons.size(), 1u);
    EXPECT_EQ(startButtons[0], frame->m_readButton);

    // Kalibration page: exactly two groups, the factory group right below the CO2 group.
    std::vector<wxStaticBox*> boxes = Shown<wxStaticBox>(10006);
    // Creation order decides which box is which, so the labels are checked before the geometry
    // below is trusted to compare the right two.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->GetLabel(), "Kunden-Kalibration CO2");
    EXPECT_EQ(boxes[1]->GetLabel(), "Werks-Kalibration");
    // GetBottom is the last pixel row inside the rectangle, so boxes that touch already have a gap
    // of 1: a box at y 10 with height 50 ends at 59 and the next starts at 60. The limit of 11
    // thus leaves 10 free rows, too few for a hidden group in between.
    const int gap = boxes[1]->GetPosition().y - boxes[0]->GetRect().GetBottom();
    EXPECT_LE(gap, 2 * 5 + 1);
    std::vector<wxButton*> calButtons = Shown<wxButton>(10006);
    // The CO2 group holds the one-point and the two-point calibration.
    ASSERT_EQ(calButtons.size(), 3u);
    EXPECT_EQ(calButtons[0]->GetId(), 10032);
    EXPECT_EQ(calButtons[1]->GetId(), 10043);
    EXPECT_EQ(calButtons[1]->GetLabel(), "Zweipunkt-Kalibration");
    EXPECT_EQ(calButtons[2]->GetId(), 10010);

    // Messwerte page: the value grid shows two rows.
    std::vector<wxTextCtrl*> fields = Shown<wxTextCtrl>(10011);
    ASSERT_EQ(fields.size(), 3u);  // interval, CO2 averaged, CO2 unaveraged
    EXPECT_EQ(fields[1]->GetId(), 10033);
    EXPECT_EQ(fields[2]->GetId(), 10034);
    // The hidden rows add no height: the group ends right below the CO2 unaveraged row.
    wxStaticBox* valuesBox = Shown<wxStaticBox>(10011)[1];
    EXPECT_EQ(valuesBox->GetLabel(), "Messwerte");
    // The distance from the last visible field to the bottom edge of the group may be 25 pixels at
    // most. Space kept for the hidden humidity and temperature rows would have to fit in there
    // too.
    EXPECT_LE(valuesBox->GetRect().GetBottom() - frame->m_co2RawCtrl->GetRect().GetBottom(),
              3 * 5 + 10);
}

TEST_F(MainFrameTest, WindowSizeIsWhatTheContentNeedsAndItsMinimum)
{
    Start();
    const wxSize size = frame->GetSize();
    EXPECT_NE(size, wxSize(400, 300));
    EXPECT_EQ(frame->GetMinSize(), size);
    // The client area holds the panel's content at its minimum.
    wxWindow* panel = frame->FindWindow(10003);
    // The sizer works this out anew from the present controls, so the check does not depend on the
    // size the frame stored when it was built.
    const wxSize needed = panel->GetSizer()->GetMinSize();
    EXPECT_GE(frame->GetClientSize().x, needed.x);
    EXPECT_GE(frame->GetClientSize().y, needed.y);
    // Every tab fits: the notebook is at least as wide as its tabs need.
    EXPECT_GE(frame->m_notebook->GetSize().x, frame->m_notebook->GetMinSize().x);
    // It cannot be made smaller.
    frame->SetSize(wxSize(100, 100));
    // The window system handles a size request asynchronously, so the events must be processed
    // before the size is read back.
    Pump();
    EXPECT_GE(frame->GetSize().x, size.x);
    EXPECT_GE(frame->GetSize().y, size.y);
    // Centred on the screen.
    const wxRect screen = wxGetClientDisplayRect();
    // size was taken before the attempt to shrink the window. Halving integers can lose a pixel on
    // each side of the comparison, hence the tolerance of 2. Only the horizontal centre is
    // compared.
    const wxPoint centre = frame->GetScreenRect().GetPosition() + size / 2;
    EXPECT_NEAR(centre.x, screen.x + screen.width / 2, 2);
}

TEST_F(MainFrameTest, FontSizeGrowsEveryControlAndTheWindow)
{
    Start(Ini("German", "FontSize=2\n"));
    // The expected sizes are derived from the system's font, so the test does not depend on the
    // desktop it runs on.
    const int normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    EXPECT_EQ(frame->GetFont().GetPointSize(), normal + 2);
    EXPECT_EQ(frame->m_readButton->GetFont().GetPointSize(), normal + 2);
    EXPECT_EQ(frame->m_co2AvgCtrl->GetFont().GetPointSize(), normal + 2);
    // The same window built with the default font is smaller.
    app.App().SetFontSize(0);
    // The frame takes the font size while it is being built, so the setting has to be changed
    // before this line. The first frame keeps its larger font, which makes the two comparable side
    // by side.
    auto* plain = new MyFrame(nullptr, wxID_ANY, "plain");
    EXPECT_EQ(plain->m_readButton->GetFont().GetPointSize(), normal);
    EXPECT_GT(frame->GetMinSize().x, plain->GetMinSize().x);
    EXPECT_GT(frame->GetMinSize().y, plain->GetMinSize().y);
    // A top-level window is not deleted at once by Destroy but put on a list that is emptied when
    // the program is idle. Pump lets that happen inside this test.
    plain->Destroy();
    Pump();
}

TEST_F(MainFrameTest, InitialState)
{
    Start();
    EXPECT_EQ(frame->m_hintCtrl->GetValue(), "* LESEN druecken.");
    EXPECT_EQ(frame->m_hintText, "* LESEN druecken.");
    EXPECT_EQ(frame->FindWindow(10017)->GetLabel(), "");
    EXPECT_EQ(frame->m_infoCtrl->GetValue(), "");
    EXPECT_EQ(frame->m_rateInfoLabel->GetLabel(), "");
    EXPECT_EQ(frame->m_rateCtrl->GetValue(), "");
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), "");
    EXPECT_EQ(frame->m_co2RawCtrl->GetValue(), "");
    EXPECT_EQ(frame->GetDefaultItem(), frame->m_readButton);
    // Polling preset: off, 3 s (with the German decimal comma).
    EXPECT_FALSE(frame->m_pollCheck->GetValue());
    // The field shows seconds in the number format of the language, while the application keeps
    // milliseconds: "3,0" here and 3000 below are the same preset.
    EXPECT_EQ(frame->m_intervalCtrl->GetValue(), "3,0");
    EXPECT_EQ(PollingEnabled(), 0);
    EXPECT_EQ(Interval(), 3000);
}

// ---------------------------------------------------------------------------------------------
// Display operations

TEST_F(MainFrameTest, ShowHintShowsThePromptTextAndHeading)
{
    Start();
    struct Case
    {
        const char* text;
        const char* heading;
        const char* shown;
    };
    // An empty text is replaced by the prompt. A heading goes in front on its own line, and an
    // empty heading leaves no blank line behind.
    const Case cases[] = {{"", "", "* LESEN druecken."},
                          {"B", "A", "A\nB"},
                          {"B", "", "B"},
                          {"", "A", "A\n* LESEN druecken."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        // The text is the first argument and the heading the second, the reverse of their order on
        // screen.
        frame->ShowHint(c.text, c.heading);
        EXPECT_EQ(frame->m_hintText, c.shown);
        EXPECT_EQ(frame->m_hintCtrl->GetValue(), c.shown);
    }
    // The other bound strings are kept.
    frame->ShowSerialNumber("SN42");
    frame->ShowHint("x", "");
    EXPECT_EQ(frame->FindWindow(10017)->GetLabel(), "SN42");
}

TEST_F(MainFrameTest, ShowTransmitterInfoAndValuesUseTheGermanDecimalComma)
{
    Start();
    // The rate is passed in tenths of a second: 0 is shown as "0,0" and 150 as "15,0".
    frame->ShowTransmitterInfo("", 0);
    EXPECT_EQ(frame->m_infoCtrl->GetValue(), "");
    EXPECT_EQ(frame->m_rateInfoLabel->GetLabel(), "(aktuelle Messrate: 0,0 Sek.)");
    frame->ShowTransmitterInfo("Type:\tZT123\nCO2:\t0..2000 ppm", 150);
    EXPECT_EQ(frame->m_infoText, "Type:\tZT123\nCO2:\t0..2000 ppm");
    // The stored text keeps its tabs and only the field gets the aligned form: "Type:" has 5
    // characters, so the values start after 7 and "CO2:" is followed by three spaces.
    EXPECT_EQ(frame->m_infoCtrl->GetValue(), "Type:  ZT123\nCO2:   0..2000 ppm");
    // Other display operations leave the summary on screen as it was.
    frame->ShowHint("", "");
    EXPECT_EQ(frame->m_infoCtrl->GetValue(), "Type:  ZT123\nCO2:   0..2000 ppm");
    EXPECT_EQ(frame->m_rateInfoLabel->GetLabel(), "(aktuelle Messrate: 15,0 Sek.)");
    // The label has room for the longest rate.
    EXPECT_GE(frame->m_rateInfoLabel->GetSize().x,
              frame->m_rateInfoLabel->GetTextExtent(frame->m_rateInfoLabel->GetLabel()).x);
    // The order is humidity, temperature, unaveraged CO2, averaged CO2. The two CO2 values differ
    // so that mixed-up fields would show: 800.456 appears as "800" in the raw field and 801 in the
    // averaged one. The humidity and temperature fields are filled although they are hidden.
    frame->ShowValues(1.234, 22.5, 800.456, 801);
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), "801");
    EXPECT_EQ(frame->m_co2RawCtrl->GetValue(), "800");
    EXPECT_EQ(frame->m_humidityCtrl->GetValue(), "1,23");
    EXPECT_EQ(frame->m_temperatureCtrl->GetValue(), "22,50");
    // The serial number and hint are left alone.
    EXPECT_EQ(frame->m_hintCtrl->GetValue(), "* LESEN druecken.");
}

TEST_F(MainFrameTest, WithoutGermanTheDecimalPointStays)
{
    // English without its catalogue: German texts, C number format.
    Start(Ini("English"));
    frame->ShowTransmitterInfo("", 150);
    EXPECT_EQ(frame->m_rateInfoLabel->GetLabel(), "(aktuelle Messrate: 15.0 Sek.)");
    frame->ShowValues(0, 0, 800.456, 801);
    // CO2 is shown without decimals and so reads the same in either language. The rate label and
    // the interval field are what prove the decimal point.
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), "801");
    EXPECT_EQ(frame->m_intervalCtrl->GetValue(), "3.0");
}

TEST_F(MainFrameTest, ExportProposesSerialNumberAndDateInTheDocumentsFolder)
{
    // A serial number made up of digits gets "SN" in front, and an empty one drops out together
    // with its underscore. Each unsuitable character becomes one underscore, so the six characters
    // of "../x y" turn into "___x_y", while the hyphen in "AB-12" stays.
    const wxDateTime day(16, wxDateTime::Dec, 2026);
    const struct
    {
        const char* serial;
        const char* name;
    } cases[] = {
        {"123456", "SN123456_2026-12-16_co2.csv"},
        {"", "2026-12-16_co2.csv"},
        {"AB-12", "AB-12_2026-12-16_co2.csv"},
        // Whatever the transmitter sends cannot lead out of the folder.
        {"../x y", "___x_y_2026-12-16_co2.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyFrame::TrendExportName(c.serial, day), c.name) << c.serial;

    // The save dialog of "Export..." opens with the name of today in the documents folder.
    Start();
    frame->ShowSerialNumber("123456");
    // OnInvoked is const, so what it sees is passed out through pointers to the test's own
    // strings, which have to live until the dialog has been answered.
    struct ExpectSave : wxExpectModalBase<wxFileDialog>
    {
        wxString* directory;
        wxString* file;
        ExpectSave(wxString* d, wxString* f) : directory(d), file(f) {}
        int OnInvoked(wxFileDialog* dlg) const override
        {
            *directory = dlg->GetDirectory();
            *file = dlg->GetFilename();
            // Cancelling ends the export at the dialog, so no path is chosen and the test needs no
            // trend data.
            return wxID_CANCEL;
        }
    };
    wxString directory, file;
    wxCommandEvent click(wxEVT_BUTTON, MyFrame::ID_TREND_EXPORT);
    wxTEST_DIALOG(frame->OnTrendExport(click), ExpectSave(&directory, &file));
    EXPECT_EQ(file, MyFrame::TrendExportName("123456", wxDateTime::Today()));
    EXPECT_EQ(directory, wxStandardPaths::Get().GetDocumentsDir());
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST_F(MainFrameTest, IntervalFieldSetsThePollingIntervalOnEveryChange)
{
    Start();
    TogglePolling(true);
    struct Case
    {
        const char* text;
        int ms;
    };
    // Seconds become milliseconds with a floor of 500: "0.3" would be 300 and is raised. Empty
    // text, "abc" and the exponent in "1e9" are no valid numbers and give 500 as well. "1.2345"
    // gives 1234, not 1235. "1000000000" would be 10^12 ms, more than an int holds, and stops at
    // INT_MAX.
    const Case cases[] = {
        {"1", 1000}, {"10", 10000}, {"2,5", 2500}, {"2.5", 2500},    {"0.3", 500},
        {"0", 500},  {"", 500},     {"abc", 500},  {"1.2345", 1234}, {" 3 ", 3000},
        {"-4", 500}, {"0,5", 500},  {"0.6", 600},  {"1e9", 500},     {"1000000000", INT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        SetInterval(c.text);
        EXPECT_EQ(Interval(), c.ms);
        // The field keeps what was typed; the switch is kept.
        EXPECT_EQ(frame->m_intervalCtrl->GetValue(), c.text);
        EXPECT_EQ(PollingEnabled(), 1);
    }
}

TEST_F(MainFrameTest, PollingSwitchKeepsTheInterval)
{
    Start();
    // The interval is set while polling is still off and must be kept all the same. Switch and
    // interval are stored side by side, so a handler for one must not reset the other.
    SetInterval("2");
    TogglePolling(true);
    EXPECT_EQ(PollingEnabled(), 1);
    EXPECT_EQ(Interval(), 2000);
    TogglePolling(false);
    EXPECT_EQ(PollingEnabled(), 0);
    EXPECT_EQ(Interval(), 2000);
}

TEST_F(MainFrameTest, AboutBoxNamesProductVersionLanguageAndSystem)
{
    Start();
    // The version and system parts come from the same calls the program uses, so the test holds
    // for any build. The StartsWith and Find checks below pin the fixed wording, which this
    // comparison alone could not.
    const wxString expected = app.App().GetVersionTitle(true, true) + "\n\n" +
                              "Language: Deutsch\n" + wxGetOsDescription();
    EXPECT_EQ(frame->BuildAboutText(), expected);
    EXPECT_TRUE(expected.StartsWith("Norvik V"));
    EXPECT_NE(expected.Find("(Build "), wxNOT_FOUND);
    MessageBoxSeen seen;
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    wxTEST_DIALOG(frame->ProcessWindowEvent(about),
                  ExpectMessage(expected, wxOK | wxICON_INFORMATION, wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Info ueber Norvik");
    EXPECT_TRUE(seen.hasParent);
}

TEST_F(MainFrameTest, ComPortMenuShowsTheDialogOverTheWindow)
{
    Start();
    ComPortDialogSeen seen;
    wxCommandEvent choose(wxEVT_MENU, MyFrame::ID_CHOOSE_COM_PORT);
    wxTEST_DIALOG(frame->ProcessWindowEvent(choose),
                  wxExpectModal<SelComPortDlg>(wxID_CANCEL, nullptr, false, &seen));
    EXPECT_TRUE(seen.hasParent);
    // The field holds only the number of the port, so "COM7" from the ini text appears as "7".
    EXPECT_EQ(seen.fieldText, "7");
    // Re-armed: the next idle event connects again.
    EXPECT_FALSE(app.App().ConnectTried());
    // The dialog was cancelled, yet the connection is tried again. ConnectTried has to be looked
    // at before this call, because waiting processes the events that set it once more.
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(StatusText(frame), "COM-Port COM7: Geraet /nonexistent/brenta-com7 nicht vorhanden!");
}

TEST_F(MainFrameTest, CloseBoxEndsTheProgramWithoutAsking)
{
    Start();
    frame->Close();  // not forced: no veto either
    // The clean-up is done by the time Close returns, but the window itself is deleted later, so
    // the window list is polled. frame must not be used from here on.
    EXPECT_TRUE(app.App().IsCleanedUp());
    EXPECT_TRUE(WaitUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}

TEST_F(FrameWithSimTest, ReadButtonReadsAndIgnoresAClickDuringTheRead)
{
    WriteStandardIni();
    ASSERT_TRUE(StartAndConnect());
    MyFrame* frame = app.Frame();
    // A value the transmitter does not send, so finding "SN123456" afterwards proves that this
    // read filled the label.
    frame->ShowSerialNumber("OLD");
    // One read on its own: how many block reads it takes.
    sim->ClearLog();
    wxCommandEvent click(wxEVT_BUTTON, MyFrame::ID_READ);
    click.SetEventObject(frame->m_readButton);
    frame->ProcessWindowEvent(click);
    const size_t oneRead = sim->RequestCount(0x55);
    // The number of requests is measured, not written down, so it may change with the read
    // sequence. It must not be zero, or the comparison further down would hold even if nothing was
    // read.
    ASSERT_GT(oneRead, 0u);
    EXPECT_EQ(frame->FindWindow(10017)->GetLabel(), "SN123456");
    EXPECT_FALSE(MyFrame::IsReadRunning());

    // A second click waiting in the queue runs inside the first read's yields: dropped.
    sim->ClearLog();
    // AddPendingEvent only queues a copy of the click; the next line handles the other click at
    // once. The queued one therefore comes up while that read is running. If it were not dropped,
    // the count would be twice oneRead.
    frame->GetEventHandler()->AddPendingEvent(click);
    frame->ProcessWindowEvent(click);
    // Leaves time for a read that was merely postponed to show up in the count.
    PumpFor(200);
    EXPECT_EQ(sim->RequestCount(0x55), oneRead);
    EXPECT_FALSE(MyFrame::IsReadRunning());
    EXPECT_EQ(StatusText(frame), "Bereit");
}

TEST_F(FrameWithSimTest, ButtonsReachTheirOperations)
{
    WriteStandardIni();
    ASSERT_TRUE(StartAndConnect());
    MyFrame* frame = app.Frame();
    // The event goes straight to the frame with the button's identifier, so hidden buttons can be
    // operated too, which a real mouse click could not do.
    auto click = [frame](int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(frame->FindWindow(id));
        frame->ProcessWindowEvent(event);
    };

    // "Uebernehmen" hands the field's text over unchanged: 15 s is written as 150 tenths.
    frame->m_rateCtrl->SetValue("15");
    sim->ClearLog();
    click(MyFrame::ID_APPLY_RATE);
    EXPECT_EQ(sim->Customer(0xc6), 150);
    EXPECT_EQ(sim->Customer(0xc7), 0);
    // 14,99 s is 149.9 tenths. The error shows that the value is not first rounded up to the
    // permitted 150.
    frame->m_rateCtrl->SetValue("14,99");
    wxTEST_DIALOG(click(MyFrame::ID_APPLY_RATE),
                  ExpectMessage("CO2-Messrate ausserhalb des zulaessigen Bereichs", wxICON_ERROR));

    // "Werkskalibration aktivieren" asks first; No does nothing.
    sim->ClearLog();
    wxTEST_DIALOG(click(MyFrame::ID_FACTORY_CALIBRATION),
                  ExpectMessage("WERKSEINSTELLUNGEN", wxYES_NO | wxICON_QUESTION, wxID_NO));
    // The log was cleared just before the click, so zero means that nothing was sent before the
    // question or after the No.
    EXPECT_EQ(sim->RequestCount(), 0u);

    // "Jetzt Auto-Kalibrieren".
    wxTEST_DIALOG(click(MyFrame::ID_AUTO_CALIBRATE),
                  ExpectMessage("Autokalibration wurde gestartet", wxICON_INFORMATION));

    // "CO2-Kalibration": the calibration dialog, here cancelled.
    wxTEST_DIALOG(click(MyFrame::ID_CALIBRATE_CO2),
                  ExpectDialog<KalDlg>([](KalDlg*) { return wxID_CANCEL; }),
                  ExpectMessage("Kundenkalibration abgebrochen", wxICON_INFORMATION));

    // The hidden buttons do nothing.
    sim->ClearLog();
    for (int id : {MyFrame::ID_CALIBRATE_HUMIDITY, MyFrame::ID_CALIBRATE_TEMPERATURE,
                   MyFrame::ID_WRITE, MyFrame::ID_IMAGE})
        click(id);
    // A request sent from a later event would be missed if the count were taken immediately.
    PumpFor(100);
    EXPECT_EQ(sim->RequestCount(), 0u);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one SimAppTest already has.
class CloseDuringReadTest : public SimAppTest, public ::testing::WithParamInterface<int>
{
protected:
    int GetDepth() const { return GetParam(); }
};

// Runs the test once for each depth; a TEST_P without an instantiation has no cases to run.
INSTANTIATE_TEST_SUITE_P(Depth, CloseDuringReadTest, ::testing::Values(0, 1));

TEST_P(CloseDuringReadTest, EndsCleanly)
{
    WriteStandardIni();
    ASSERT_TRUE(StartAndConnect());
    MyFrame* frame = app.Frame();
    // The close arrives through the yield at the start of the read (depth 0) or through the
    // first hint of the read itself (depth 1).
    const int depth = GetDepth();
    // This is a std::function because the lambda has to call itself by name. It is captured by
    // reference and must outlive the queued calls, which run while the click below is being
    // handled.
    std::function<void(int)> closeLater = [&](int d)
    {
        // d is captured by value since every level needs its own number. With depth 1 the first
        // queued call only queues a second one with d = 0, and that one closes the window; with
        // depth 0 the first call closes it.
        wxTheApp->CallAfter(
            [&, d]
            {
                if (d == 0)
                    frame->Close(true);
                else
                    closeLater(d - 1);
            });
    };
    closeLater(depth);
    wxCommandEvent click(wxEVT_BUTTON, MyFrame::ID_READ);
    frame->ProcessWindowEvent(click);
    // The window was closed while its own handler was still running. From here on only the
    // application object, a static function and the global window list are asked, none of which
    // needs frame to exist.
    EXPECT_TRUE(app.App().IsCleanedUp());
    EXPECT_FALSE(MyFrame::IsReadRunning());
    EXPECT_TRUE(WaitUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}
