// With Language=German and the German catalogue in place, the program shows proper German:
// umlauts and ß in the window's labels and menus, the status line, message boxes, the About
// box, the dialogs and the transmitter summary on the Information page. The texts are read
// back from the controls, so they went through the toolkit's conversion to the window system.

#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"

#include <ostream>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include "ui/my_app.h"
#include "ui/kal_dlg.h"
#include "ui/main_frame.h"

using namespace guitest;

namespace
{
// Source files are UTF-8; the toolkit must not guess the encoding from the C locale.
wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

// The Language setting and the system's locale (LANG).
struct Setup
{
    const char* name;
    const char* language;
    const char* systemLocale;
};

void PrintTo(const Setup& setup, std::ostream* out)
{
    *out << "Language=" << setup.language << ", LANG=" << setup.systemLocale;
}

// German with its locale installed; and Austrian German, whose locale is not installed on the
// test machines, on a system whose C locale knows only ASCII: the catalogue (lang/de) is used
// all the same and its UTF-8 texts must not depend on the C library's character set.
const Setup kSetups[] = {
    {"German", "German", "C.UTF-8"},
    {"AustrianWithoutLocaleOnAsciiSystem", "de_AT", "C"},
};

class GermanTextsTest : public SimAppTest, public ::testing::WithParamInterface<Setup>
{
protected:
    void StartWithCatalogue()
    {
        SetEnv("LANG", GetParam().systemLocale);
        WriteStandardIni(GetParam().language);
        MakeLangFolder("de");
        ASSERT_TRUE(StartAndConnect());
        ASSERT_NE(app.Frame(), nullptr);
    }

    MyFrame* Frame() const { return app.Frame(); }
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Languages, GermanTextsTest, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(GermanTextsTest, WindowMenusAndDialogsShowUmlauts)
{
    StartWithCatalogue();
    EXPECT_EQ(StatusText(Frame()), "Bereit");

    auto* apply = dynamic_cast<wxButton*>(Frame()->FindWindow(MyFrame::ID_APPLY_RATE));
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->GetLabel(), U("Übernehmen"));
    // The hint field is a text control of the window system: its text comes back from there.
    EXPECT_EQ(Frame()->m_hintCtrl->GetValue(), U("* LESEN drücken."));

    wxMenuBar* menus = Frame()->GetMenuBar();
    ASSERT_NE(menus, nullptr);
    wxMenuItem* about = menus->FindItem(wxID_ABOUT);
    wxMenuItem* choose = menus->FindItem(MyFrame::ID_CHOOSE_COM_PORT);
    ASSERT_TRUE(about && choose);
    EXPECT_EQ(about->GetItemLabel(), U("&Info über..."));
    EXPECT_EQ(about->GetHelp(), U("Informationen über dieses Programm anzeigen."));
    EXPECT_EQ(choose->GetItemLabel(), U("&COM-Port wählen"));

    MessageBoxSeen box;
    wxCommandEvent aboutCommand(wxEVT_MENU, wxID_ABOUT);
    wxTEST_DIALOG(Frame()->ProcessWindowEvent(aboutCommand),
                  ExpectMessage(U("Sprache: Deutsch"), wxOK | wxICON_INFORMATION, wxID_OK, &box));
    EXPECT_EQ(box.caption, U("Info über Norvik"));

    wxString title;
    wxString rememberLabel;
    wxString numberLabel;
    wxCommandEvent chooseCommand(wxEVT_MENU, MyFrame::ID_CHOOSE_COM_PORT);
    wxTEST_DIALOG(Frame()->ProcessWindowEvent(chooseCommand),
                  ExpectDialog<SelComPortDlg>(
                      [&](SelComPortDlg* dlg)
                      {
                          InitDialog(dlg);
                          title = dlg->GetTitle();
                          if (auto* check = dynamic_cast<wxCheckBox*>(
                                  dlg->FindWindow(SelComPortDlg::ID_REMEMBER)))
                              rememberLabel = check->GetLabel();
                          return PressButton(dlg, wxID_CANCEL);
                      }));
    EXPECT_EQ(title, U("COM-Port wählen"));
    EXPECT_EQ(rememberLabel, U("&Merken fürs nächste Mal"));
}

TEST_P(GermanTextsTest, StatusLineMessageBoxesAndSummaryShowUmlauts)
{
    StartWithCatalogue();

    // The status line while the calibration dialog is open, then the box after cancelling.
    wxString statusDuringDialog;
    MessageBoxSeen cancelled;
    wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(),
                  ExpectDialog<KalDlg>(
                      [&](KalDlg* dlg)
                      {
                          InitDialog(dlg);
                          statusDuringDialog = StatusText(Frame());
                          return PressButton(dlg, wxID_CANCEL);
                      }),
                  ExpectMessage(U("Kundenkalibration abgebrochen, keine Änderungen vorgenommen!"),
                                wxICON_INFORMATION, wxID_OK, &cancelled));
    EXPECT_EQ(statusDuringDialog, U("Kundenkalibration läuft..."));
    EXPECT_EQ(cancelled.message, U("Kundenkalibration abgebrochen, keine Änderungen vorgenommen!"));

    // A translated format: the numbers go where the identifier had them.
    MessageBoxSeen refused;
    wxTEST_DIALOG(app.App().GetSession().SetMeasurementRate("0"),
                  ExpectMessage(U("CO2-Messrate außerhalb des zulässigen Bereichs (min: "),
                                wxICON_ERROR, wxID_OK, &refused));
    EXPECT_TRUE(refused.message.EndsWith(")!")) << refused.message.utf8_string();

    // The factory reset asks first; the summary then names the restored calibration.
    wxTEST_DIALOG(app.App().GetSession().ResetToFactory(),
                  ExpectMessage(U("Transmitter auf WERKSEINSTELLUNGEN rücksetzen?"),
                                wxYES_NO | wxICON_QUESTION, wxID_YES));
    const wxString summary = Frame()->m_infoCtrl->GetValue();
    EXPECT_NE(summary.Find(U("Letzte Kunden-Kalibration:  Werkskalibration (rückgesetzt)")),
              wxNOT_FOUND)
        << summary.utf8_string();
    EXPECT_EQ(StatusText(Frame()), "Bereit");
}
