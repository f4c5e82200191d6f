// The main window: layout and display operations. Command handlers and the event table are in
// main_frame_events.cpp. GUI thread only.

#include "ui/main_frame.h"

#include <algorithm>
#include <cmath>

#include <wx/arrstr.h>
#include <wx/font.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/stdpaths.h>

#include "framework/app_paths.h"
#include "record/readings_csv_file.h"
#include "ui/my_app.h"
#include "ui/trend_plot.h"
#include "images/wxApp32x32.xpm"
#include "ui/notebook_tabs.h"

// Lays out the main window (menus, a notebook of five pages, a status bar) and puts texts and
// readings on it. Create makes the window and then runs BuildControls, which fills the control
// pointers that the display methods use, in most cases without a check. Serial number, hint and
// rate label are tied to string members by validators: a display method pulls the controls into
// the members, changes its own member and pushes everything back. The value fields and the info
// text are written directly. The trend plot and the export share one reading series, held by
// pointer only.
wxIMPLEMENT_CLASS(MyFrame, wxMyFrame);

namespace
{
constexpr int kBorder = 5;
// Blanks between the longest name of the transmitter summary and its value.
constexpr size_t kInfoGap = 2;

// The rate label of the Messwerte page; rate in tenths of a second.
wxString RateInfoText(int rateTenths)
{
    // TRANSLATORS: %.1f is the transmitter's CO2 measurement interval in seconds
    return wxString::Format(_("(aktuelle Messrate: %.1f Sek.)"), rateTenths * 0.1);
}

// A page of the notebook: a panel whose validators take part in the window's data transfer.
wxPanel* NewPage(wxNotebook* notebook, wxWindowID id)
{
    // Two-step creation: the default constructor makes no native window yet, so the extra style is
    // in place before Create makes it. The page becomes a tab only when its builder calls AddPage
    // at the end.
    auto* page = new wxPanel;
    page->SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY);
    page->Create(notebook, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    return page;
}
}  // namespace

// Leaves the control pointers null. Create has to follow before texts or values are shown, because
// methods such as ShowValues use the pointers unchecked.
MyFrame::MyFrame()
{
    InitMembers();
}

MyFrame::MyFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                 const wxSize& size, long style)
{
    InitMembers();
    Create(parent, id, title, pos, size, style);
}

MyFrame::~MyFrame() = default;

// Must run before Create. Called later, it would drop the pointers BuildControls stored while the
// controls live on as children of the window.
void MyFrame::InitMembers()
{
    m_notebook = nullptr;
    m_readButton = nullptr;
    m_writeButton = nullptr;
    m_imageButton = nullptr;
    m_hintCtrl = nullptr;
    m_rateCtrl = nullptr;
    m_rateUnitLabel = nullptr;
    m_pollCheck = nullptr;
    m_intervalCtrl = nullptr;
    m_rateInfoLabel = nullptr;
    m_co2AvgCtrl = nullptr;
    m_co2AvgUnit = nullptr;
    m_co2RawCtrl = nullptr;
    m_co2RawUnit = nullptr;
    m_humidityCtrl = nullptr;
    m_humidityUnit = nullptr;
    m_temperatureCtrl = nullptr;
    m_temperatureUnit = nullptr;
    m_infoCtrl = nullptr;
}

bool MyFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
{
    // Validation and data transfer reach the controls on every page.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    wxMyFrame::Create(parent, id, title, pos, size, style);
    BuildControls();
    const wxIcon icon = LoadFrameIcon("images/wxApp32x32.xpm");
    if (icon.IsOk())
        SetIcon(icon);
    // Comes last because BuildControls has just fitted the window to its content; centring earlier
    // would use a size that no longer holds.
    Centre(wxBOTH);
    return true;
}

// Reads no file: the one known name selects the XPM image compiled into the program. Any other
// name yields wxNullIcon, whose IsOk is false, so Create then sets no icon.
wxIcon MyFrame::LoadFrameIcon(const wxString& name)
{
    if (name == "images/wxApp32x32.xpm")
        return wxIcon(wxApp32x32_xpm);
    return wxNullIcon;
}

void MyFrame::BuildControls()
{
    // Before the first control is made, since children take the font of their parent when they are
    // created, and the fitting at the end then measures with the final font.
    wxGetApp().ApplyFontSize(this);
    BuildMenus();

    // Top panel and notebook: one builder per page, in the order of the tabs.
    auto* panel = new wxPanel;
    panel->SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY);
    panel->Create(this, ID_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(top);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 1, wxEXPAND, kBorder);

    // Has to exist before the page builders run: each makes its page as a child of m_notebook and
    // adds its own tab, so the order of these calls is the order of the tabs.
    m_notebook = new wxNotebook(panel, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    BuildStartPage();
    BuildCalibrationPage();
    BuildConfigurationPage();
    BuildValuesPage();
    BuildInformationPage();

    row->Add(m_notebook, 1, wxEXPAND, kBorder);
    ShowAllNotebookTabs(m_notebook);

    // One field is enough until ShowFleetStatus is first called; it then splits off a second one.
    auto* statusBar = new wxStatusBar(this, ID_STATUSBAR, wxST_SIZEGRIP | wxNO_BORDER);
    statusBar->SetFieldsCount(1);
    SetStatusBar(statusBar);

    // What the content needs becomes the window's size and its minimum size.
    top->SetSizeHints(this);

    PresetPollingControls();
    // An empty text shows the prompt to press LESEN. ShowHint also handles pending events, so it
    // may only be called once every page is built.
    ShowHint(wxEmptyString, wxEmptyString);
    FocusReadButton();
    AttachLogWindow();
}

void MyFrame::BuildMenus()
{
    auto* fileMenu = new wxMenu;
    fileMenu->Append(ID_CHOOSE_COM_PORT, _("&COM Port waehlen"), wxEmptyString, wxITEM_NORMAL);
    // TRANSLATORS: opens the folder with the service log and the calibration reports in the
    // desktop's file manager.
    fileMenu->Append(ID_OPEN_SERVICE_FOLDER, _("Service&ordner oeffnen"),
                     _("Zeigt das Serviceprotokoll und die Kalibrationsprotokolle."),
                     wxITEM_NORMAL);
    // TRANSLATORS: opens the window that calibrates or checks several transmitters at once.
    fileMenu->Append(ID_BATCH, _("&Mehrere Transmitter..."),
                     _("Kalibriert oder prueft mehrere Transmitter in einem Pruefgas."),
                     wxITEM_NORMAL);
    // TRANSLATORS: the window with a transmitter's records, local and in the fleet database.
    fileMenu->Append(ID_HISTORY, _("&Historie..."),
                     _("Zeigt die Eintraege eines Transmitters und oeffnet ihre Berichte."),
                     wxITEM_NORMAL);
    fileMenu->AppendSeparator();
    // The stock ids wxID_EXIT and wxID_ABOUT let the toolkit put these entries where the platform
    // expects them, on macOS in the application menu.
    fileMenu->Append(wxID_EXIT, _("&Beenden"), _("Beendet das Programm."), wxITEM_NORMAL);
    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, _("&Info ueber..."),
                     _("Informationen ueber dieses Programm anzeigen."), wxITEM_NORMAL);
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, _("&Datei"));
    menuBar->Append(helpMenu, _("&Hilfe"));
    SetMenuBar(menuBar);
}

// Page 1: Start.
void MyFrame::BuildStartPage()
{
    wxPanel* page = NewPage(m_notebook, ID_PAGE_START);
    auto* s = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(s);

    auto* s1 = new wxBoxSizer(wxHORIZONTAL);
    s->Add(s1, 0, wxEXPAND | wxTOP, kBorder);
    auto* s1a = new wxBoxSizer(wxVERTICAL);
    s1->Add(s1a, 1, wxALIGN_CENTER_VERTICAL, kBorder);
    auto* g1 = new wxFlexGridSizer(2, 0, 0);
    g1->AddGrowableCol(1);
    s1a->Add(g1, 1, wxEXPAND, kBorder);
    g1->Add(new wxStaticText(page, wxID_STATIC, _("Seriennummer"), wxDefaultPosition, wxDefaultSize,
                             wxALIGN_RIGHT),
            0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, kBorder);
    auto* serial = new wxStaticText(page, ID_SERIAL_NUMBER, wxEmptyString);
    g1->Add(serial, 1, wxEXPAND | wxALL, kBorder);
    // The validator keeps the address of m_serialText, so the string must live as long as the
    // label. ShowSerialNumber and ClearTransmitter change the string, and TransferDataToWindow
    // copies it here.
    serial->SetValidator(wxGenericValidator(&m_serialText));

    auto* s1b = new wxBoxSizer(wxVERTICAL);
    s1->Add(s1b, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_readButton = new wxButton(page, ID_READ, _("&Lesen"), wxDefaultPosition, wxSize(80, -1));
    m_readButton->SetDefault();
    s1b->Add(m_readButton, 0, wxEXPAND | wxALL, kBorder);
    m_writeButton =
        new wxButton(page, ID_WRITE, _("&Schreiben"), wxDefaultPosition, wxSize(80, 70));
    // Hidden windows get no room in a sizer, so the page starts without a gap here; the same holds
    // for the image button below. Code that shows either one has to lay out the page again.
    m_writeButton->Show(false);
    s1b->Add(m_writeButton, 0, wxEXPAND | wxALL, kBorder);

    m_imageButton = new wxBitmapButton(page, ID_IMAGE, wxNullBitmap, wxDefaultPosition,
                                       wxDefaultSize, wxBU_AUTODRAW);
    m_imageButton->Show(false);
    s->Add(m_imageButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    auto* hints =
        new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("Hinweise")), wxHORIZONTAL);
    s->Add(hints, 1, wxEXPAND | wxALL, kBorder);
    m_hintCtrl = new wxTextCtrl(page, ID_HINT, wxEmptyString, wxDefaultPosition, wxSize(400, 170),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
    hints->Add(m_hintCtrl, 1, wxEXPAND | wxALL, kBorder);
    // wxFILTER_NONE accepts every text, so this validator never blocks Validate; it only couples
    // the control with m_hintText, in both directions.
    m_hintCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &m_hintText));

    m_notebook->AddPage(page, _("Start"), false);
}

// Page 2: Kalibration. Four groups of one shape; humidity and temperature stay hidden and take
// no space.
void MyFrame::BuildCalibrationPage()
{
    wxPanel* page = NewPage(m_notebook, ID_PAGE_CALIBRATION);
    auto* k = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(k);
    struct Group
    {
        wxString box;
        int id;
        wxString button;
        bool shown;
    };
    // Not static: _() looks the texts up in the language in use when the page is built.
    const Group groups[] = {
        {_("Kunden-Kalibration CO2"), ID_CALIBRATE_CO2, _("CO2-Kalibration"), true},
        {_("Kunden-Kalibration Feuchte"), ID_CALIBRATE_HUMIDITY, _("Feuchte-Kalibration"), false},
        {_("Kunden-Kalibration Temperatur"), ID_CALIBRATE_TEMPERATURE, _("Temperatur-Kalibration"),
         false},
        {_("Werks-Kalibration"), ID_FACTORY_CALIBRATION, _("Werkskalibration aktivieren"), true},
    };
    for (const Group& g : groups)
    {
        auto* box = new wxStaticBox(page, wxID_ANY, g.box);
        auto* boxSizer = new wxStaticBoxSizer(box, wxHORIZONTAL);
        k->Add(boxSizer, 0, wxEXPAND | wxALL, kBorder);
        auto* v = new wxBoxSizer(wxVERTICAL);
        boxSizer->Add(v, 1, wxEXPAND, kBorder);
        auto* h = new wxBoxSizer(wxHORIZONTAL);
        v->Add(h, 1, wxEXPAND, kBorder);
        auto* button = new wxButton(page, g.id, g.button);
        h->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        // Only the CO2 group gets a second button. It is not covered by the hiding below, which
        // knows one button per group; that works because the CO2 group is shown.
        if (g.id == ID_CALIBRATE_CO2)
            // TRANSLATORS: button on the Kalibration page: a low and a high gas.
            h->Add(new wxButton(page, ID_CALIBRATE_TWO_POINT, _("Zweipunkt-Kalibration")), 0,
                   wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        if (!g.shown)
        {
            // The button is a child of the page, not of the box, so hiding the box alone would
            // leave the button standing. With both hidden the group takes no height.
            box->Show(false);
            button->Show(false);
        }
    }
    m_notebook->AddPage(page, _("Kalibration"), false);
}

// Page 3: Konfiguration.
void MyFrame::BuildConfigurationPage()
{
    wxPanel* page = NewPage(m_notebook, ID_PAGE_CONFIGURATION);
    auto* c = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(c);

    auto* c1 =
        new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("CO2 Messrate")), wxHORIZONTAL);
    c->Add(c1, 0, wxEXPAND | wxALL, kBorder);
    auto* g2 = new wxFlexGridSizer(3, 0, 0);
    c1->Add(g2, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    g2->Add(new wxStaticText(page, wxID_STATIC, _("CO2 Messrate:")), 0,
            wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    auto* c1b = new wxBoxSizer(wxHORIZONTAL);
    g2->Add(c1b, 0, wxALIGN_CENTER_VERTICAL, kBorder);
    m_rateCtrl = new wxTextCtrl(page, ID_RATE, wxEmptyString);
    c1b->Add(m_rateCtrl, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_rateUnitLabel = new wxStaticText(page, ID_RATE_UNIT, _("Sekunden"));
    c1b->Add(m_rateUnitLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // No pointer is kept to this button or to the auto-calibration button below; only the id
    // connects a click with its handler.
    g2->Add(new wxButton(page, ID_APPLY_RATE, _("Uebernehmen")), 0,
            wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    auto* c2 = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("CO2-Auto-Kalibration")),
                                    wxHORIZONTAL);
    c->Add(c2, 0, wxEXPAND | wxALL, kBorder);
    auto* c2a = new wxBoxSizer(wxVERTICAL);
    c2->Add(c2a, 1, wxALIGN_CENTER_VERTICAL, kBorder);
    c2a->Add(new wxButton(page, ID_AUTO_CALIBRATE, _("Jetzt Auto-Kalibrieren")), 0,
             wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    m_notebook->AddPage(page, _("Konfiguration"), false);
}

// Page 4: Messwerte: the polling switch, the values, the trend.
void MyFrame::BuildValuesPage()
{
    wxPanel* page = NewPage(m_notebook, ID_PAGE_VALUES);
    auto* m = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(m);

    AddPollingGroup(page, m);
    AddValuesGroup(page, m);
    // The only group added with proportion 1: when the window gets taller the plot takes the extra
    // height, and the two groups above keep theirs.
    AddTrendGroup(page, m);

    m_notebook->AddPage(page, _("Messwerte"), false);
}

void MyFrame::AddPollingGroup(wxWindow* page, wxSizer* m)
{
    auto* m1 = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("automatische Abfrage")),
                                    wxHORIZONTAL);
    m->Add(m1, 0, wxEXPAND | wxALL, kBorder);
    auto* m1a = new wxBoxSizer(wxVERTICAL);
    m1->Add(m1a, 1, wxEXPAND, kBorder);
    m_pollCheck = new wxCheckBox(page, ID_POLL_CHECK, _("automatische Abfrage &aktivieren"),
                                 wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
    m1a->Add(m_pollCheck, 0, wxEXPAND | wxALL, kBorder);
    auto* m1b = new wxBoxSizer(wxHORIZONTAL);
    m1a->Add(m1b, 1, wxEXPAND, kBorder);
    m1b->Add(new wxStaticText(page, ID_INTERVAL_LABEL, _("Intervall:")), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_intervalCtrl = new wxTextCtrl(page, ID_INTERVAL, wxEmptyString);
    m1b->Add(m_intervalCtrl, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m1b->Add(new wxStaticText(page, ID_INTERVAL_UNIT, _("Sekunden")), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m1b->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_rateInfoLabel = new wxStaticText(page, ID_RATE_INFO, wxEmptyString);
    // The label is empty when the window fits itself to its content; it keeps room for
    // the longest rate it can show (a 16-bit number of tenths of a second).
    m_rateInfoLabel->SetMinSize(wxSize(m_rateInfoLabel->GetTextExtent(RateInfoText(65535)).x, -1));
    m1b->Add(m_rateInfoLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Shows m_rateInfoText, which ShowTransmitterInfo sets and ClearTransmitter empties.
    m_rateInfoLabel->SetValidator(wxGenericValidator(&m_rateInfoText));
}

void MyFrame::AddValuesGroup(wxWindow* page, wxSizer* m)
{
    auto* m2 = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("Messwerte")), wxHORIZONTAL);
    m->Add(m2, 0, wxEXPAND | wxALL, kBorder);
    auto* g3 = new wxFlexGridSizer(2, 0, 0);
    g3->AddGrowableCol(1);
    m2->Add(g3, 1, wxEXPAND, kBorder);

    // Rows: label, value field, unit. Humidity and temperature stay hidden.
    auto addRow = [&](const wxString& label, int proportion, wxTextCtrl** field, int fieldId,
                      wxStaticText** unit, int unitId, const wxString& unitText, bool shown)
    {
        // field and unit are the addresses of members such as m_co2AvgCtrl, so each call leaves
        // its new controls where the display methods look for them.
        auto* text = new wxStaticText(page, wxID_STATIC, label);
        g3->Add(text, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        auto* h = new wxBoxSizer(wxHORIZONTAL);
        g3->Add(h, proportion, wxALIGN_CENTER_VERTICAL, kBorder);
        *field = new wxTextCtrl(page, fieldId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_READONLY);
        h->Add(*field, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        *unit = new wxStaticText(page, unitId, unitText);
        h->Add(*unit, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        if (!shown)
        {
            text->Show(false);
            (*field)->Show(false);
            (*unit)->Show(false);
        }
    };
    addRow(_("CO2 gemittelt:"), 1, &m_co2AvgCtrl, ID_CO2_AVG, &m_co2AvgUnit, ID_CO2_AVG_UNIT,
           _("ppm"), true);
    addRow(_("CO2 ungemittelt:"), 1, &m_co2RawCtrl, ID_CO2_RAW, &m_co2RawUnit, ID_CO2_RAW_UNIT,
           _("ppm"), true);
    // The hidden rows are still built in full, because ShowValues and ClearValues write to all
    // four fields without asking whether they exist or are visible.
    addRow(_("Feuchte:"), 0, &m_humidityCtrl, ID_HUMIDITY, &m_humidityUnit, ID_HUMIDITY_UNIT,
           // xgettext:no-c-format
           _("%rH"), false);
    // The degree sign and the C are separate literals on purpose: a hex escape takes every hex
    // digit that follows, and C is one, so in a single literal the escape would read as \xB0C.
    addRow(_("Temperatur:"), 0, &m_temperatureCtrl, ID_TEMPERATURE, &m_temperatureUnit,
           ID_TEMPERATURE_UNIT,
           wxString::FromUTF8("\xC2\xB0"
                              "C"),
           false);
}

// The trend of the readings under the values: span, export, plot.
void MyFrame::AddTrendGroup(wxWindow* page, wxSizer* m)
{
    auto* m3 = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("Verlauf")), wxVERTICAL);
    m->Add(m3, 1, wxEXPAND | wxALL, kBorder);
    auto* m3a = new wxBoxSizer(wxHORIZONTAL);
    m3->Add(m3a, 0, wxEXPAND, kBorder);
    // Same order as kSpans in OnTrendSpan: index 0 is 600 s, 1 is 3600 s, 2 is 86400 s. A further
    // entry also needs its seconds there, the count in the wxChoice call and the upper limit of
    // the index check.
    const wxString spans[] = {_("10 min"), _("1 h"), _("24 h")};
    m_trendSpan = new wxChoice(page, ID_TREND_SPAN, wxDefaultPosition, wxDefaultSize, 3, spans);
    // Selecting in code sends no wxEVT_CHOICE, so OnTrendSpan does not run and the plot keeps the
    // span it was made with; that span has to agree with the first entry.
    m_trendSpan->SetSelection(0);
    m3a->Add(m_trendSpan, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m3a->AddStretchSpacer();
    m3a->Add(new wxButton(page, ID_TREND_EXPORT, _("Export...")), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_trendPlot = new TrendPlot(page, ID_TREND, wxSize(440, 200));
    m3->Add(m_trendPlot, 1, wxEXPAND | wxALL, kBorder);
    m_trendSpan->Bind(wxEVT_CHOICE, &MyFrame::OnTrendSpan, this);
    // Bound on the page, which the click reaches on its way up from the button; the id keeps out
    // the page's other buttons.
    page->Bind(wxEVT_BUTTON, &MyFrame::OnTrendExport, this, ID_TREND_EXPORT);
}

// Page 5: Information.
void MyFrame::BuildInformationPage()
{
    wxPanel* page = NewPage(m_notebook, ID_PAGE_INFORMATION);
    auto* i = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(i);
    auto* i1 =
        new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("&Transmitter")), wxHORIZONTAL);
    i->Add(i1, 1, wxEXPAND | wxALL, kBorder);
    // Gets no validator here. The control shows a padded form of the text, while m_infoText keeps
    // the tabs from which ShowFleetInfo builds the display anew.
    m_infoCtrl = new wxTextCtrl(page, ID_INFO, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
    i1->Add(m_infoCtrl, 1, wxEXPAND | wxALL, kBorder);
    // Names and values line up in two columns by blanks in a font of one width, which
    // every system's text control shows alike (a tab stop is not applied everywhere).
    m_infoCtrl->SetFont(
        wxFontInfo(m_infoCtrl->GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));

    m_notebook->AddPage(page, _("Information"), false);
}

// ---------------------------------------------------------------------------------------------
// Display operations

namespace
{
// A function and not a constant, so the translation is looked up when the prompt is shown and not
// at program start, before a language is set.
wxString ReadPrompt()
{
    return _("* LESEN druecken.");
}
}  // namespace

// An empty text stands for the LESEN prompt, and a heading goes on a line of its own above it:
// ShowHint("", "A") shows "A" and below it the prompt.
void MyFrame::ShowHint(const wxString& text, const wxString& heading)
{
    // TransferDataToWindow below writes every bound member back, not just the hint. Without this
    // pull it would overwrite what the controls hold with older member values. When validation
    // fails the pull is skipped.
    if (Validate())
        TransferDataFromWindow();
    wxString shown = text.empty() ? ReadPrompt() : text;
    if (!heading.empty())
        shown = heading + "\n" + shown;
    // Only after the pull, which copies the hint still on screen into m_hintText; set earlier, the
    // new text would be lost.
    m_hintText = shown;
    TransferDataToWindow();
    // The hint is on screen while a long operation still runs; timer and idle events and
    // clicks may be handled here (the callers guard against re-entry).
    wxGetApp().Yield(true);
}

void MyFrame::ShowSerialNumber(const wxString& text)
{
    if (Validate())
        TransferDataFromWindow();
    // OnTrendExport also builds its proposed file name from this string.
    m_serialText = text;
    TransferDataToWindow();
}

void MyFrame::ShowTransmitterInfo(const wxString& text, int rateTenths)
{
    if (Validate())
        TransferDataFromWindow();
    m_infoText = text;
    // The fleet lines went with the text shown before. ShowFleetInfo therefore has to be called
    // after this method, or its lines vanish again.
    m_fleetInfoText.clear();
    // Tenths of a second: 150 is shown as 15.0 seconds.
    m_rateInfoText = RateInfoText(rateTenths);
    TransferDataToWindow();
    // Written by hand because no validator fills this control. ChangeValue, unlike SetValue, sends
    // no text event.
    m_infoCtrl->ChangeValue(AlignInfoColumns(text));
    // The rate label may have grown.
    m_rateInfoLabel->GetParent()->Layout();
}

void MyFrame::ShowFleetStatus(const wxString& text)
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar)
        return;
    // Only the first call splits the bar. Negative widths are shares of the free width, here 3 to
    // 2: of 500 pixels, about 300 go to the first field and 200 to this text.
    if (bar->GetFieldsCount() < 2)
    {
        const int widths[] = {-3, -2};
        bar->SetFieldsCount(2, widths);
    }
    bar->SetStatusText(text, 1);
}

// Composes the text from m_infoText each time, so a second call replaces the earlier fleet lines
// and does not pile them up. Both parts are aligned together and share one value column.
void MyFrame::ShowFleetInfo(const wxString& lines)
{
    m_fleetInfoText = lines;
    const wxString text = m_infoText.empty() ? lines : m_infoText + wxT("\n\n") + lines;
    m_infoCtrl->ChangeValue(AlignInfoColumns(text));
}

void MyFrame::ClearTransmitter()
{
    if (Validate())
        TransferDataFromWindow();
    m_serialText.clear();
    m_infoText.clear();
    m_fleetInfoText.clear();
    m_rateInfoText.clear();
    m_hintText = ReadPrompt();
    TransferDataToWindow();
    // The transfer above does not reach this control or the value fields, so they are emptied
    // separately.
    m_infoCtrl->Clear();
    ClearValues();
}

// An empty field means there is no current reading; "n/a" from ShowValues means there is one, but
// without this value.
void MyFrame::ClearValues()
{
    for (wxTextCtrl* field : {m_co2AvgCtrl, m_co2RawCtrl, m_humidityCtrl, m_temperatureCtrl})
        field->Clear();
}

// Replaces the first tab of each line by blanks so that all values start in one column. With the
// names "Typ" and "Serie" the longest has 5 characters: "Typ" gets 5 + 2 - 3 = 4 blanks, "Serie"
// gets 2, and both values start after 7 characters. Lines without a tab stay as they are and do
// not count for the width.
wxString MyFrame::AlignInfoColumns(const wxString& text)
{
    // The escape character '\0' turns off wxSplit's backslash handling; with the default, a line
    // ending in a backslash would be joined to the next one.
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    size_t nameWidth = 0;
    for (const wxString& line : lines)
    {
        const int tab = line.Find('\t');
        if (tab != wxNOT_FOUND)
            nameWidth = std::max(nameWidth, static_cast<size_t>(tab));
    }
    // nameWidth is at least as large as every tab position found above, so the unsigned count of
    // blanks below cannot wrap and is never less than kInfoGap.
    wxString aligned;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const wxString& line = lines[i];
        const int tab = line.Find('\t');
        if (tab == wxNOT_FOUND)
            aligned += line;
        else
            aligned +=
                line.Left(tab) + wxString(' ', nameWidth + kInfoGap - tab) + line.Mid(tab + 1);
        // Line breaks go between lines only, so the text keeps its number of lines.
        if (i + 1 < lines.size())
            aligned += '\n';
    }
    return aligned;
}

// Four doubles in an order different from the rows on the page: a swapped pair compiles and shows
// up only as wrong values.
void MyFrame::ShowValues(double humidity, double temperature, double co2Raw, double co2Avg)
{
    // A value the transmitter did not deliver is NaN: shown as unknown, never as a number.
    // The transmitter sends whole ppm; decimals would claim a precision it does not have.
    auto ppm = [](double value)
    { return std::isnan(value) ? _("n/a") : wxString::Format("%.0f", value); };
    auto text = [](double value)
    {
        if (std::isnan(value))
            return _("n/a");
        // Whole numbers lose their decimals, others get two: 21 is shown as "21", 21.456 as
        // "21.46".
        return wxString::Format(value == std::floor(value) ? "%.0f" : "%.2f", value);
    };
    m_co2AvgCtrl->SetValue(ppm(co2Avg));
    m_co2RawCtrl->SetValue(ppm(co2Raw));
    m_humidityCtrl->SetValue(text(humidity));
    m_temperatureCtrl->SetValue(text(temperature));
}

void MyFrame::ShowNewestReading(const ReadingSeries& series)
{
    // Empty is tested first, so Newest is not asked of an empty series. A reading taken before
    // LastChange counts as out of date and clears the fields; one taken at that very moment is
    // still shown.
    if (series.Empty() || series.Newest().monotonic < series.LastChange())
    {
        ClearValues();
        return;
    }
    const Reading& r = series.Newest();
    ShowValues(r.humidity, r.temperature, r.co2Raw, r.co2Avg);
}

void MyFrame::SetTrendSeries(const ReadingSeries* series, const StabilitySettings& stability)
{
    // Only the pointer is kept, so the series must outlive its use here or be replaced by another
    // call. It is stored even when there is no plot, because ExportTrend reads it too.
    m_trendSeries = series;
    if (!m_trendPlot)
        return;
    m_trendPlot->SetSeries(series);
    RefreshTrend(stability);
}

void MyFrame::RefreshTrend(const StabilitySettings& stability)
{
    if (!m_trendPlot)
        return;
    // Handed over even while the plot is hidden, so that it draws with the current rule when its
    // page comes up.
    m_trendPlot->SetStability(stability);
    // Only a visible plot costs drawing time; the page shows the series when it comes up.
    if (m_trendPlot->IsShownOnScreen())
        m_trendPlot->Refresh(false);
}

void MyFrame::OnTrendSpan(wxCommandEvent&)
{
    static const double kSpans[] = {600, 3600, 86400};
    // With nothing selected this is wxNOT_FOUND, which is -1; the span then stays as it was.
    const int i = m_trendSpan->GetSelection();
    if (i >= 0 && i < 3)
        m_trendPlot->SetSpan(kSpans[i]);
    m_trendPlot->Refresh(false);
}

bool MyFrame::ExportTrend(const wxString& path)
{
    // Takes the place of the series when none has been set, so that the writer gets an empty
    // series and not a null pointer.
    static const ReadingSeries kNone(1);
    wxString error;
    // The writer of `values --csv`: appended under the same header, never over the service
    // record or the settings file.
    if (AppendReadingsCsv(path, m_trendSeries ? *m_trendSeries : kNone,
                          wxGetApp().GetServiceFolder(), GetIniFileName(),
                          &error) != ReadingsCsvStatus::Ok)
    {
        // The cast gives null when the application is of another class; the message is then left
        // out, but the caller still gets false.
        if (wxMyApp* app = wxDynamicCast(wxApp::GetInstance(), wxMyApp))
            app->ShowMessage(error, wxICON_ERROR);
        return false;
    }
    return true;
}

// The serial "12/A 7" becomes "12_A_7", and as it starts with a digit the name begins with
// "SN12_A_7_"; the day and "_co2.csv" follow. "AB1" gets no "SN", and an empty serial leaves just
// the day and the ending.
wxString MyFrame::TrendExportName(const wxString& serial, const wxDateTime& day)
{
    // The serial number comes from the transmitter: only letters, digits, '-' and '_' of it
    // reach the file name, so it can name no other folder.
    wxString safe;
    // Each other character becomes one '_'. The ASCII test is needed because wxIsalnum can also
    // accept letters such as umlauts.
    for (wxUniChar c : serial)
        safe += (wxIsalnum(c) && c.IsAscii()) || c == '-' || c == '_' ? c : wxUniChar('_');
    wxString name;
    if (!safe.empty())
        name = (wxIsdigit(safe[0]) ? wxT("SN") : wxT("")) + safe + wxT("_");
    return name + day.Format(wxT("%Y-%m-%d")) + wxT("_co2.csv");
}

void MyFrame::OnTrendExport(wxCommandEvent&)
{
    // Into the user's documents, never the program's folder (often not writable, and lost
    // with the next installation).
    wxFileDialog dialog(this, _("Messwerte exportieren"), wxStandardPaths::Get().GetDocumentsDir(),
                        TrendExportName(m_serialText, wxDateTime::Today()),
                        _("CSV-Dateien (*.csv)|*.csv"), wxFD_SAVE);
    // The dialog has no overwrite prompt, which fits the export: it appends to an existing file.
    // ExportTrend reports its own failure, so the result is not used.
    if (dialog.ShowModal() == wxID_OK)
        ExportTrend(dialog.GetPath());
}

// As the default button it answers Enter from other controls of the window; with the focus it also
// answers the space bar.
void MyFrame::FocusReadButton()
{
    m_readButton->SetDefault();
    m_readButton->SetFocus();
}
