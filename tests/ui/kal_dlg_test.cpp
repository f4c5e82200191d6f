// The calibration dialog on its own: kinds, presets, layout state, the reference parser
// behind "&Speichern", and the keys that end it without saving. A real dialog in a real X
// server; ShowModal is answered through wx/testing.h.

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "tests/support/gui_test.h"
#include "tests/ui/kal_dlg_expect.h"

#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/init.h>
#include <wx/settings.h>

#include "ui/kal_dlg.h"

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace
{

// The framework's application base without start-up work: the dialog only asks it for the
// font-size setting.
class KalTestApp : public wxMyApp
{
public:
    wxString GetProductName() override { return wxT("Norvik"); }
    wxString GetCopyright() override { return wxString(); }
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
    void SetFontSize(int points) { m_fontSize = points; }
};

class KalDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "GUI tests need an X server: run them under xvfb-run";
        app = new KalTestApp;
        wxApp::SetInstance(app);
        static char name[] = "kal_dlg_test";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        ASSERT_TRUE(guitest::StartToolkit(argc, argv));
        started = true;
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        if (started)
            wxEntryCleanup();
    }

    // A dialog as the customer calibration builds it.
    static void Build(KalDlg& dlg, int isCO2, int isHumidity, int isCelsius, double measured)
    {
        dlg.m_isCO2 = isCO2;
        dlg.m_isHumidity = isHumidity;
        dlg.m_isCelsius = isCelsius;
        dlg.m_measured = measured;
        ASSERT_TRUE(dlg.Create(nullptr, 10084, wxT("Kalibration"), wxDefaultPosition,
                               wxSize(400, 300),
                               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER));
    }

    KalTestApp* app = nullptr;
    bool started = false;
};

}  // namespace

TEST_F(KalDlgTest, KindSetsFrameLabelAndUnits)
{
    const struct
    {
        int co2, humidity, celsius;
        const char* label;
        const char* unit;  // UTF-8
    } cases[] = {
        {1, 0, 1, "CO2-Kalibration", "ppm"},
        {1, 1, 0, "CO2-Kalibration", "ppm"},  // CO2 wins
        {0, 1, 1, "Feuchte-Kalibration", "%rH"},
        {0, 1, 0, "Feuchte-Kalibration", "%rH"},
        {0, 0, 1, "Temperatur-Kalibration",
         "\xC2\xB0"
         "C"},
        {0, 0, 0, "Temperatur-Kalibration",
         "\xC2\xB0"
         "F"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        KalDlg dlg;
        Build(dlg, c.co2, c.humidity, c.celsius, 0);
        EXPECT_EQ(dlg.m_box->GetLabel(), wxString(c.label));
        EXPECT_EQ(dlg.m_measuredUnit->GetLabel(), wxString::FromUTF8(c.unit));
        EXPECT_EQ(dlg.m_referenceUnit->GetLabel(), wxString::FromUTF8(c.unit));
    }
}

TEST_F(KalDlgTest, PresetsShowTwoDecimals)
{
    KalDlg dlg;
    Build(dlg, 1, 0, 1, 456.789);
    EXPECT_EQ(dlg.m_measuredCtrl->GetValue(), wxT("456.79"));
    // No preset 0 that a quick "&Speichern" would store.
    EXPECT_EQ(dlg.m_referenceCtrl->GetValue(), wxT(""));

    KalDlg preset;
    preset.m_reference = 412.5;
    Build(preset, 1, 0, 1, -3.005);
    EXPECT_EQ(preset.m_referenceCtrl->GetValue(), wxT("412.50"));

    // Changing the values after Create changes nothing on screen.
    dlg.m_measured = 1;
    EXPECT_EQ(dlg.m_measuredCtrl->GetValue(), wxT("456.79"));
}

TEST_F(KalDlgTest, PresetsUseTheLanguagesDecimalComma)
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    KalDlg dlg;
    Build(dlg, 1, 0, 1, 456.789);
    EXPECT_EQ(dlg.m_measuredCtrl->GetValue(), wxT("456,79"));
    EXPECT_EQ(dlg.m_referenceCtrl->GetValue(), wxT(""));
    KalDlg preset;
    preset.m_reference = 412.5;
    Build(preset, 1, 0, 1, 1);
    EXPECT_EQ(preset.m_referenceCtrl->GetValue(), wxT("412,50"));
}

TEST_F(KalDlgTest, ControlsAndButtons)
{
    KalDlg dlg;
    Build(dlg, 1, 0, 1, 800);
    EXPECT_STREQ(dlg.GetClassInfo()->GetClassName(), wxT("KalDlg"));
    EXPECT_TRUE(dlg.IsKindOf(wxCLASSINFO(wxDialog)));
    wxObject* byName = wxCreateDynamicObject(wxT("KalDlg"));
    EXPECT_NE(wxDynamicCast(byName, KalDlg), nullptr);
    delete byName;

    EXPECT_EQ(dlg.GetName(), wxT("dialog"));
    EXPECT_EQ(dlg.GetId(), 10084);
    EXPECT_TRUE(dlg.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
    EXPECT_EQ(dlg.FindWindow(10000), dlg.m_measuredCtrl);
    EXPECT_EQ(dlg.FindWindow(10001), dlg.m_measuredUnit);
    EXPECT_EQ(dlg.FindWindow(10002), dlg.m_referenceCtrl);
    EXPECT_EQ(dlg.FindWindow(10003), dlg.m_referenceUnit);

    // The reading is greyed and cannot be edited; the reference is an editable single line.
    EXPECT_FALSE(dlg.m_measuredCtrl->IsEnabled());
    EXPECT_FALSE(dlg.m_measuredCtrl->IsEditable());
    EXPECT_TRUE(dlg.m_referenceCtrl->IsEnabled());
    EXPECT_TRUE(dlg.m_referenceCtrl->IsEditable());
    EXPECT_TRUE(dlg.m_referenceCtrl->IsSingleLine());
    // Enter in the field is left to the dialog (no own Enter handling).
    EXPECT_FALSE(dlg.m_referenceCtrl->HasFlag(wxTE_PROCESS_ENTER));

    wxButton* save = wxDynamicCast(dlg.FindWindow(wxID_OK), wxButton);
    wxButton* cancel = wxDynamicCast(dlg.FindWindow(wxID_CANCEL), wxButton);
    ASSERT_TRUE(save && cancel);
    EXPECT_EQ(save->GetLabel(), wxT("&Speichern"));
    EXPECT_EQ(cancel->GetLabel(), wxT("&Abbrechen"));
    // Cancelling is the default button: Enter never saves by accident.
    EXPECT_EQ(dlg.GetDefaultItem(), cancel);

    // Fitted to its content, which is also the minimum size.
    EXPECT_EQ(dlg.GetMinSize(), dlg.GetSize());
}

TEST_F(KalDlgTest, FontSizeSettingEnlargesTheFont)
{
    KalDlg plain;
    Build(plain, 1, 0, 1, 0);
    const int base = plain.m_referenceCtrl->GetFont().GetPointSize();

    app->SetFontSize(3);
    KalDlg larger;
    Build(larger, 1, 0, 1, 0);
    EXPECT_EQ(larger.GetFont().GetPointSize(), plain.GetFont().GetPointSize() + 3);
    EXPECT_EQ(larger.m_referenceCtrl->GetFont().GetPointSize(), base + 3);
    EXPECT_GT(larger.GetSize().GetWidth(), plain.GetSize().GetWidth());
}

TEST_F(KalDlgTest, SaveReadsEitherSeparator)
{
    const struct
    {
        const char* text;
        double reference;
    } cases[] = {
        {"412,5", 412.5}, {"412.5", 412.5}, {"  412.5  ", 412.5}, {" 412,5", 412.5}, {"2000", 2000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        KalDlg dlg;
        dlg.m_reference = 77;  // overwritten by "&Speichern"
        dlg.m_rangeLow = 0;
        dlg.m_rangeHigh = 2000;
        Build(dlg, 1, 0, 1, 400);
        int rc = 0;
        wxTEST_DIALOG(rc = dlg.ShowModal(), wxExpectModal<KalDlg>(c.text, wxID_OK));
        EXPECT_EQ(rc, wxID_OK);
        EXPECT_EQ(dlg.m_choice, ReferenceChoice::Calibrate);
        EXPECT_DOUBLE_EQ(dlg.m_reference, c.reference);
    }
}

TEST_F(KalDlgTest, ATypingErrorIsToldAndNothingIsTaken)
{
    // Not a positive number inside the measuring range 0..2000 ppm: the dialog says so and
    // neither saves nor checks.
    // The grammar of every typed number: the whole text, no exponent, unit or thousands
    // separator.
    for (const char* text : {"abc", "", "0", "0,00", "-3", "12 5", "2000.5", "nan", "inf", "1e3",
                             "1000ppm", "1.000,5"})
    {
        SCOPED_TRACE(text);
        KalDlg dlg;
        dlg.m_rangeLow = 0;
        dlg.m_rangeHigh = 2000;
        Build(dlg, 1, 0, 1, 400);
        wxTEST_DIALOG(dlg.ShowModal(), wxExpectModal<KalDlg>(text, wxID_OK),
                      wxExpectModal<wxMessageDialog>(wxID_OK).Describe(
                          "Bitte einen Referenzwert in ppm eingeben"));
        EXPECT_EQ(dlg.m_choice, ReferenceChoice::Cancel);
        EXPECT_TRUE(std::isnan(dlg.m_reference));
    }
}

// The gas fields pass the same validator as brenta-cli's options: the typed-number grammar,
// the limits and a real date. The first bad field is named; nothing is taken.
TEST_F(KalDlgTest, ABadGasFieldIsNamedAndNothingIsTaken)
{
    const struct
    {
        wxTextCtrl* KalDlg::*field;
        const char* text;
        const char* message;
    } cases[] = {
        {&KalDlg::m_gasUncertaintyCtrl, "1e3",
         "Bitte als Unsicherheit des Pruefgases einen Wert in ppm ab 0 eingeben"},
        {&KalDlg::m_gasUncertaintyCtrl, "-2",
         "Bitte als Unsicherheit des Pruefgases einen Wert in ppm ab 0 eingeben"},
        {&KalDlg::m_gasExpiryCtrl, "31.12.2026",
         "Bitte das Ablaufdatum des Zertifikats als Datum JJJJ-MM-TT eingeben"},
        {&KalDlg::m_pressureCtrl, "0",
         "Bitte als Luftdruck einen Wert in hPa zwischen 1 und 2000 eingeben"},
        {&KalDlg::m_temperatureCtrl, "20 C",
         "Bitte als Temperatur einen Wert in Grad Celsius zwischen -100 und 200 eingeben"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        KalDlg dlg;
        dlg.m_rangeLow = 0;
        dlg.m_rangeHigh = 2000;
        Build(dlg, 1, 0, 1, 400);
        wxTEST_DIALOG(dlg.ShowModal(),
                      guitest::ExpectDialog<KalDlg>(
                          [&](KalDlg* d)
                          {
                              d->m_referenceCtrl->ChangeValue(wxT("1000"));
                              (d->*c.field)->ChangeValue(wxString::FromUTF8(c.text));
                              return guitest::PressButton(d, wxID_OK);
                          }),
                      guitest::ExpectMessage(wxString::FromUTF8(c.message), wxICON_ERROR));
        EXPECT_EQ(dlg.m_choice, ReferenceChoice::Cancel);
        EXPECT_TRUE(std::isnan(dlg.m_reference));
    }
}

TEST_F(KalDlgTest, CheckOnlyTakesTheReferenceWithoutCalibrating)
{
    KalDlg dlg;
    dlg.m_rangeLow = 0;
    dlg.m_rangeHigh = 2000;
    Build(dlg, 1, 0, 1, 400);
    int rc = 0;
    wxTEST_DIALOG(rc = dlg.ShowModal(), wxExpectModal<KalDlg>("1000,5", KalDlg::ID_CHECK_ONLY));
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(dlg.m_choice, ReferenceChoice::CheckOnly);
    EXPECT_DOUBLE_EQ(dlg.m_reference, 1000.5);
}

TEST_F(KalDlgTest, SaveReadsEitherSeparatorUnderGerman)
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    for (const char* text : {"412.5", "412,5"})
    {
        KalDlg dlg;
        Build(dlg, 1, 0, 1, 400);
        wxTEST_DIALOG(dlg.ShowModal(), wxExpectModal<KalDlg>(text, wxID_OK));
        EXPECT_DOUBLE_EQ(dlg.m_reference, 412.5) << text;
    }
}

TEST_F(KalDlgTest, CancelKeepsTheReference)
{
    KalDlg dlg;
    dlg.m_reference = 7;
    Build(dlg, 1, 0, 1, 400);
    int rc = 0;
    guitest::KalDlgSeen seen;
    wxTEST_DIALOG(rc = dlg.ShowModal(), wxExpectModal<KalDlg>("500", wxID_CANCEL, &seen));
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_EQ(dlg.m_reference, 7);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.referenceText, wxT("7.00"));
    EXPECT_FALSE(seen.measuredEnabled);
}

TEST_F(KalDlgTest, EscapeCancels)
{
    KalDlg dlg;
    dlg.m_reference = 7;
    Build(dlg, 1, 0, 1, 400);
    int button = 0;
    dlg.Bind(wxEVT_BUTTON,
             [&](wxCommandEvent& e)
             {
                 button = e.GetId();
                 e.Skip();
             });
    wxTEST_DIALOG(dlg.ShowModal(), guitest::ExpectDialog<KalDlg>(
                                       [&](KalDlg* d)
                                       {
                                           d->m_referenceCtrl->ChangeValue(wxT("999"));
                                           // The key as the dialog's key hook receives it.
                                           wxKeyEvent esc(wxEVT_CHAR_HOOK);
                                           esc.m_keyCode = WXK_ESCAPE;
                                           esc.SetEventObject(d->m_referenceCtrl);
                                           d->ProcessWindowEvent(esc);
                                           return wxID_CANCEL;
                                       }));
    EXPECT_EQ(button, wxID_CANCEL);
    EXPECT_EQ(dlg.m_reference, 7);
}

TEST_F(KalDlgTest, EnterInTheReferenceFieldCancels)
{
    // Enter in a single-line field makes GTK activate the window's default button. The dialog
    // is shown (GTK activates only realised buttons) and the field's own "activate" signal is
    // emitted, which is what the Enter key does; then see which button fires.
    using ActivateFn = int (*)(void*);
#ifdef __WXGTK__
    auto activate = reinterpret_cast<ActivateFn>(dlsym(RTLD_DEFAULT, "gtk_widget_activate"));
#else
    ActivateFn activate = nullptr;
#endif
    if (!activate)
        GTEST_SKIP() << "not a GTK build";
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    KalDlg dlg;
    dlg.m_reference = 7;
    Build(dlg, 1, 0, 1, 400);
    int button = 0;
    dlg.Bind(wxEVT_BUTTON,
             [&](wxCommandEvent& e)
             {
                 button = e.GetId();
                 e.Skip();
             });
    dlg.Show();
    guitest::WaitUntil([&] { return dlg.IsShownOnScreen(); }, 5000);
    dlg.m_referenceCtrl->SetFocus();
    dlg.m_referenceCtrl->ChangeValue(wxT("999"));
    activate(dlg.m_referenceCtrl->GetHandle());
    EXPECT_TRUE(guitest::WaitUntil([&] { return button != 0; }, 5000));
    EXPECT_EQ(button, wxID_CANCEL);
    EXPECT_EQ(dlg.m_reference, 7);
    EXPECT_FALSE(dlg.IsShown());  // cancelled: the dialog has ended
}
