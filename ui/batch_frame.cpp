// The window for several transmitters: its controls, the choice of ports and the rows that
// come and go with it, the table and the trend, and the end of the window.

#include "ui/batch_frame.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/transmitter_connection.h"
#include "ui/batch_trend_plot.h"

// Keeps three things in step: the choices, whose index is that of the check box; the rows, whose
// index is that of the table item and of the line colour; and the trend drawn from the rows. A
// toggled box goes through OnPortToggled to AddRow or RemoveRow, which change rows, table and
// trend together. What a row's worker posts comes back through CallAfter, finds its row by id and
// is shown by ShowRow. The constructor must list the choices before building the controls, and
// build those before adding rows, which write to table and trend. StopAll ends it all, from the
// close event and again from the destructor.
BatchFrame::BatchFrame(wxWindow* parent, Context context)
    : wxFrame(parent, wxID_ANY, _("Mehrere Transmitter"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, wxT("batch")),
      m_context(std::move(context)), m_pollTimer(this)
{
    m_choices = ListPortChoices(m_context.settings, m_context.devRoot);
    BuildControls();
    Bind(wxEVT_TIMER, &BatchFrame::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &BatchFrame::OnClose, this);
    // The remembered ports get their rows at once.
    const std::vector<wxString> chosen = m_context.settings.BatchPorts();
    // Walks the choices, not the remembered names, so the rows come in list order. Check sends no
    // event, so the row is added here directly and the remembered choice is not written again.
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (std::find(chosen.begin(), chosen.end(), m_choices[i].name) != chosen.end())
        {
            m_portList->Check(static_cast<unsigned>(i));
            AddRow(m_choices[i].name);
        }
    const double poll = m_context.settings.Stability().poll;
    m_pollTimer.Start(TransmitterConnection::WindowPollIntervalMs(poll));
    // Without a remembered port no row has been shown and so no button state set; this call covers
    // that case.
    UpdateButtons();
}

BatchFrame::~BatchFrame()
{
    // Also reached when the frame is destroyed without a close event. After OnClose it finds no
    // rows left to stop.
    StopAll();
}

// The name is the key for comparing, remembering and opening; the label is only what the list
// shows. For example, a name A that resolves to /dev/ttyUSB0 is labelled "A (/dev/ttyUSB0)", and a
// listed device with that path or device gets no second line.
std::vector<BatchFrame::PortChoice> BatchFrame::ListPortChoices(const Settings& settings,
                                                                const wxString& devRoot)
{
    std::vector<PortChoice> choices;
    std::set<std::string> covered;  // devices a name stands for
    wxConfigBase* config = settings.Store();
    for (const wxString& name : TransmitterConnection::MappedPortNames(config))
    {
        const PortAddress address = TransmitterConnection::ResolvePort(name, config);
        choices.push_back(
            {name, address.device.empty() ? name : name + wxT(" (") + address.device + wxT(")")});
        covered.insert(address.device.utf8_string());
    }
    for (const SerialPortInfo& d : TransmitterConnection::ListPorts(devRoot))
        if (!covered.count(d.path) && !covered.count(d.device))
        {
            const wxString path = wxString::FromUTF8(d.path.c_str());
            choices.push_back({path, wxString::FromUTF8(d.label.c_str())});
            covered.insert(d.path);
        }
    // A remembered port that is neither mapped nor plugged in keeps a line, so the constructor can
    // check it again. Without it, the next toggle of another box would drop it from the settings,
    // as RememberChoice writes only what is in the list.
    for (const wxString& name : settings.BatchPorts())
    {
        const bool listed = std::any_of(choices.begin(), choices.end(),
                                        [&](const PortChoice& c) { return c.name == name; });
        if (!listed)
            choices.push_back({name, name});
    }
    return choices;
}

void BatchFrame::BuildControls()
{
    auto* panel = new wxPanel(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(top);
    top->Add(BuildPortsAndGas(panel), 0, wxEXPAND | wxALL, 5);
    top->Add(BuildButtons(panel), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    BuildTable(panel);
    top->Add(m_table, 1, wxEXPAND | wxALL, 5);
    m_trend = new BatchTrendPlot(panel, ID_TREND, wxSize(600, 170));
    top->Add(m_trend, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    m_status = new wxStaticText(panel, ID_STATUS, wxEmptyString);
    top->Add(m_status, 0, wxEXPAND | wxALL, 5);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    // SetSizerAndFit has made the fitted size the minimum; this can only enlarge it.
    SetSize(wxSize(std::max(GetSize().x, 1120), std::max(GetSize().y, 640)));
}

wxSizer* BatchFrame::BuildPortsAndGas(wxWindow* parent)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* ports = new wxStaticBoxSizer(wxVERTICAL, parent, _("Anschluesse"));
    wxArrayString labels;
    for (const PortChoice& c : m_choices)
        labels.Add(c.label);
    // The items must stay in the order of m_choices, as the box index is used directly as an index
    // there.
    m_portList = new wxCheckListBox(ports->GetStaticBox(), ID_PORTS, wxDefaultPosition,
                                    wxSize(320, 150), labels);
    m_portList->Bind(wxEVT_CHECKLISTBOX, &BatchFrame::OnPortToggled, this);
    ports->Add(m_portList, 1, wxEXPAND | wxALL, 4);
    row->Add(ports, 0, wxEXPAND | wxRIGHT, 5);

    auto* gas = new wxStaticBoxSizer(wxVERTICAL, parent, _("Pruefgas fuer alle"));
    // Six columns hold two fields side by side, each with label, control and unit; columns 1 and 4
    // are the text controls and take the spare width. A field without a unit still adds an empty
    // text, or the following cells would shift.
    auto* grid = new wxFlexGridSizer(6, 4, 4);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(4);
    wxWindow* box = gas->GetStaticBox();
    auto field = [&](const wxString& label, int id, const wxString& value, const wxString& unit)
    {
        grid->Add(new wxStaticText(box, wxID_STATIC, label), 0,
                  wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        auto* ctrl = new wxTextCtrl(box, id, value);
        grid->Add(ctrl, 1, wxEXPAND);
        grid->Add(new wxStaticText(box, wxID_STATIC, unit), 0, wxALIGN_CENTER_VERTICAL);
        return ctrl;
    };
    auto number = [](double v)
    { return std::isfinite(v) ? wxString::Format(wxT("%g"), v) : wxString(); };
    // Only the gas's identity, uncertainty and expiry are filled in from last time. The reference,
    // pressure and temperature start empty and have to be entered for this window.
    const ReferenceGas last = m_context.settings.LastGas();
    m_referenceCtrl = field(_("Referenzwert:"), ID_REFERENCE, wxString(), wxT("ppm"));
    m_gasIdCtrl = field(_("Pruefgas / Zertifikat:"), ID_GAS_ID, last.id, wxString());
    m_uncertaintyCtrl =
        field(_("Unsicherheit:"), ID_GAS_UNCERTAINTY, number(last.uncertaintyPpm), wxT("ppm"));
    m_expiryCtrl = field(_("Zertifikat gueltig bis:"), ID_GAS_EXPIRY, last.expiry, _("JJJJ-MM-TT"));
    m_pressureCtrl = field(_("Luftdruck (optional):"), ID_PRESSURE, wxString(), wxT("hPa"));
    // The degree sign in UTF-8. The literal is split because the C would otherwise be read as a
    // further hex digit of the escape.
    m_temperatureCtrl = field(_("Temperatur (optional):"), ID_TEMPERATURE, wxString(),
                              wxString::FromUTF8("\xC2\xB0"
                                                 "C"));
    gas->Add(grid, 1, wxEXPAND | wxALL, 4);
    row->Add(gas, 1, wxEXPAND);
    return row;
}

wxSizer* BatchFrame::BuildButtons(wxWindow* parent)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_calibrateButton = new wxButton(parent, ID_CALIBRATE_ALL, _("Alle &kalibrieren"));
    m_checkButton = new wxButton(parent, ID_CHECK_ALL, _("Alle &pruefen"));
    m_forceButton = new wxButton(parent, ID_FORCE, _("&Trotzdem kalibrieren"));
    m_summaryButton = new wxButton(parent, ID_OPEN_SUMMARY, _("&Zusammenfassung oeffnen"));
    for (wxButton* b : {m_calibrateButton, m_checkButton, m_forceButton})
        row->Add(b, 0, wxRIGHT, 5);
    row->AddStretchSpacer();
    row->Add(m_summaryButton, 0);
    m_calibrateButton->Bind(wxEVT_BUTTON, &BatchFrame::OnCalibrateAll, this);
    m_checkButton->Bind(wxEVT_BUTTON, &BatchFrame::OnCheckAll, this);
    m_forceButton->Bind(wxEVT_BUTTON, &BatchFrame::OnForce, this);
    m_summaryButton->Bind(wxEVT_BUTTON, &BatchFrame::OnOpenSummary, this);
    return row;
}

void BatchFrame::BuildTable(wxWindow* parent)
{
    // Without the single-selection style several rows can be selected, and ForceSelected goes
    // through all of them.
    m_table = new wxListCtrl(parent, ID_TABLE, wxDefaultPosition, wxSize(940, 200),
                             wxLC_REPORT | wxBORDER_SUNKEN);
    // Titles, widths and the cells in ShowRow are matched by position to the Column enum. A new
    // column needs an entry at the same place in all three; one left out at the end compiles and
    // gives an empty title or a width of 0.
    const wxString titles[COL_COUNT] = {_("Port"),     _("Seriennummer"), _("Typ"),
                                        _("Messwert"), _("Stabilitaet"),  _("Vorgefunden"),
                                        _("Ergebnis"), _("Bewertung"),    _("Hinweis")};
    const int widths[COL_COUNT] = {70, 100, 85, 80, 230, 150, 170, 90, 300};
    for (int c = 0; c < COL_COUNT; ++c)
        m_table->AppendColumn(titles[c], wxLIST_FORMAT_LEFT, widths[c]);
    m_table->Bind(wxEVT_LIST_ITEM_SELECTED, &BatchFrame::OnSelection, this);
    m_table->Bind(wxEVT_LIST_ITEM_DESELECTED, &BatchFrame::OnSelection, this);
}

// Ids come from a counter and are not reused, while a row's index moves when an earlier row goes.
// Null means that the row has been removed.
BatchRow* BatchFrame::FindRow(int id) const
{
    for (const auto& row : m_rows)
        if (row->Id() == id)
            return row.get();
    return nullptr;
}

bool BatchFrame::ChoosePort(const wxString& name, bool chosen)
{
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (m_choices[i].name == name)
        {
            m_portList->Check(static_cast<unsigned>(i), chosen);
            // Check sends no event, so the handler is called with one made here, carrying the
            // index as a click would. Choosing a port twice adds no second row, since AddRow looks
            // for the name first.
            wxCommandEvent event(wxEVT_CHECKLISTBOX, ID_PORTS);
            event.SetInt(static_cast<int>(i));
            OnPortToggled(event);
            return true;
        }
    return false;
}

void BatchFrame::OnPortToggled(wxCommandEvent& event)
{
    const int i = event.GetInt();
    if (i < 0 || static_cast<size_t>(i) >= m_choices.size())
        return;
    const wxString& name = m_choices[i].name;
    // The event gives only the index; the box already has its new state by now.
    if (m_portList->IsChecked(i))
        AddRow(name);
    else
        RemoveRow(name);
    RememberChoice();
    // Needed for a removal, which shows no row and so does not update the buttons itself.
    UpdateButtons();
}

void BatchFrame::RememberChoice()
{
    std::vector<wxString> chosen;
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (m_portList->IsChecked(static_cast<unsigned>(i)))
            chosen.push_back(m_choices[i].name);
    m_context.settings.RememberBatchPorts(chosen);
}

void BatchFrame::AddRow(const wxString& port)
{
    for (const auto& row : m_rows)
        if (row->Port() == port)
            return;
    const int id = m_nextId++;
    // Results reach the row on this thread; a row gone by then hears nothing.
    auto post = [this, id](std::function<void(BatchRow&)> f)
    {
        CallAfter(
            [this, id, f]
            {
                if (BatchRow* row = FindRow(id))
                    f(*row);
            });
    };
    const PortAddress address =
        TransmitterConnection::ResolvePort(port, m_context.settings.Store());
    m_rows.push_back(std::make_unique<BatchRow>(id, port, address, m_context.settings,
                                                m_context.serviceFolder, m_context.programVersion,
                                                post));
    BatchRow& row = *m_rows.back();
    // Both callbacks are set before Start, so the first result already finds them.
    row.changed = [this](BatchRow& r) { ShowRow(r); };
    row.operationEnded = [this](BatchRow& r) { OnRowEnded(r); };
    // Appended at the end, so the item index equals the row's index in m_rows; ShowRow, RemoveRow
    // and the selection checks rely on this, and the table must not be sorted.
    const long item = m_table->InsertItem(m_table->GetItemCount(), port);
    m_table->SetItemTextColour(item, BatchTrendPlot::LineColour(m_rows.size() - 1));
    ShowRow(row);
    RefreshTrend();
    row.Start();
}

void BatchFrame::RemoveRow(const wxString& port)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->Port() == port)
        {
            // Its worker stops and its thread ends before the row goes.
            m_rows.erase(m_rows.begin() + static_cast<long>(i));
            m_table->DeleteItem(static_cast<long>(i));
            break;
        }
    // Colours go by position: with the first of three rows removed, the second and third take
    // colours 0 and 1, as their trend lines do.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_table->SetItemTextColour(static_cast<long>(i), BatchTrendPlot::LineColour(i));
    RefreshTrend();
}

void BatchFrame::ShowRow(const BatchRow& row)
{
    long item = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == &row)
            item = static_cast<long>(i);
    // The row can be in m_rows while its table item does not exist; then there is nothing to
    // write.
    if (item < 0 || item >= m_table->GetItemCount())
        return;
    const wxString cells[COL_COUNT] = {
        row.Port(),
        row.serial,
        row.type,
        std::isfinite(row.reading) ? wxString::Format(wxT("%.0f ppm"), row.reading) : wxString(),
        row.stability,
        row.asFound,
        row.result,
        row.verdict,
        row.note};
    // Only cells whose text differs are set, which spares the table needless repainting with each
    // reading.
    for (int c = 0; c < COL_COUNT; ++c)
        if (m_table->GetItemText(item, c) != cells[c])
            m_table->SetItem(item, c, cells[c]);
    UpdateButtons();
}

wxString BatchFrame::CellText(size_t row, Column column) const
{
    return m_table->GetItemText(static_cast<long>(row), column);
}

void BatchFrame::RefreshTrend()
{
    // The readings there are, up to the last ten minutes (at least one).
    double first = NAN, last = NAN;
    std::vector<BatchTrendPlot::Line> lines;
    for (const auto& row : m_rows)
    {
        // Added even when the trend is empty, so that line indices keep matching the rows. The
        // line points into the row, so the plot needs a new set whenever a row is removed.
        lines.push_back({row->Port(), &row->trend});
        if (row->trend.Empty())
            continue;
        first = std::isnan(first) ? row->trend.At(0).monotonic
                                  : std::min(first, row->trend.At(0).monotonic);
        last = std::isnan(last) ? row->trend.Newest().monotonic
                                : std::max(last, row->trend.Newest().monotonic);
    }
    // In seconds. Trends starting at 100 and 250 with newest readings at 400 and 390 give a span
    // of 300; a span of 20 is raised to 60 and one of 2000 cut to 600. NAN means that no row has a
    // reading yet.
    m_trend->SetSpan(std::isnan(first) ? 600 : std::clamp(last - first, 60.0, 600.0));
    m_trend->SetLines(std::move(lines));
    m_trend->Refresh(false);
}

void BatchFrame::ShowStatus(const wxString& text)
{
    if (m_status->GetLabel() != text)
        m_status->SetLabel(text);
}

wxTextCtrl* BatchFrame::Field(int id) const
{
    // Null when no control has this id or it is not a text control.
    return wxDynamicCast(FindWindow(id), wxTextCtrl);
}

void BatchFrame::OnClose(wxCloseEvent& event)
{
    StopAll();
    event.Skip();  // the frame goes
}

void BatchFrame::StopAll()
{
    // Stopped first, so that no poll round is posted to rows that are ending.
    m_pollTimer.Stop();
    // First every worker is told to stop, so that none waits for another's thread to end.
    for (const auto& row : m_rows)
        row->Stop();
    m_rows.clear();
    if (m_table)
        m_table->DeleteAllItems();
}
