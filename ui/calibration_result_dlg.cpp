/*
 * Turns the outcome of a check or a calibration into a headline and a list of rows, and shows them
 * as a table with a button for the report. Rows decides what is said and marks the judged
 * readings; the constructor then derives both the tab-separated m_summary and the visible grid
 * from that one list, so the two agree. Closing the window destroys the object, so it has to be
 * created with new and not on the stack.
 */
#include "ui/calibration_result_dlg.h"

#include <cmath>

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "framework/my_app.h"

namespace
{
// The five columns of a judged row: label, reading, deviation, permitted error, verdict.
constexpr int kColumns = 5;

// Figures align right under their headings, the verdict (a word) left.
int Align(int column)
{
    return column == kColumns - 1 ? wxALIGN_LEFT : wxALIGN_RIGHT;
}

// Worse of two verdicts: a failure outweighs everything, an unjudged one a pass.
CheckVerdict Worse(CheckVerdict a, CheckVerdict b)
{
    if (a == CheckVerdict::Fail || b == CheckVerdict::Fail)
        return CheckVerdict::Fail;
    if (a == CheckVerdict::None || b == CheckVerdict::None)
        return CheckVerdict::None;
    return CheckVerdict::Pass;
}

// A translated "label:\tvalue" text as its two cells.
CalibrationResultDlg::Row SplitRow(const wxString& text)
{
    // Translations have to keep the tab: without it BeforeFirst returns the whole text as the
    // label and the value comes out empty.
    CalibrationResultDlg::Row row;
    row.label = text.BeforeFirst('\t');
    row.cells.push_back(text.AfterFirst('\t'));
    return row;
}
}  // namespace

// A check is judged by the reading as found, a calibration by the reading after the writes.
// Missing evidence counts as no verdict, never as a pass.
wxString CalibrationResultDlg::Headline(const OperationOutcome& o)
{
    const CalibrationEvidence& e = o.evidence;
    if (o.kind == OperationKind::Verification)
    {
        const CheckVerdict v = e.present ? e.found : CheckVerdict::None;
        if (v == CheckVerdict::Pass)
            return _("Pruefung bestanden");
        if (v == CheckVerdict::Fail)
            return _("Pruefung nicht bestanden");
        // TRANSLATORS: result window headline: a check without a tolerance verdict.
        return _("Pruefung ohne Urteil");
    }
    CheckVerdict v = e.present ? e.left : CheckVerdict::None;
    // With two gases the headline needs both to pass: a pass at the high gas and no verdict at the
    // low one gives "ohne Pruefung danach", and a failure at either gives "nicht bestanden".
    if (e.present && e.low.present)
        v = Worse(v, e.low.left);
    if (v == CheckVerdict::Pass)
        return _("Kalibration bestanden");
    if (v == CheckVerdict::Fail)
        return _("Kalibration nicht bestanden");
    // TRANSLATORS: result window headline: written, but the reading after it was not judged.
    return _("Kalibration ohne Pruefung danach");
}

// Builds the four cells that stand under the headings of BuildTable, in the same order. The
// verdict is taken as given and not worked out from reading and permitted, so the caller has to
// pass values that belong together.
CalibrationResultDlg::Row CalibrationResultDlg::JudgedRow(const wxString& label, double reading,
                                                          double reference, double permitted,
                                                          CheckVerdict verdict,
                                                          const wxString& note)
{
    Row row;
    row.label = label;
    row.judged = true;
    wxString verdictText = CheckVerdictText(verdict);
    if (!note.empty())
        verdictText += wxT(" (") + note + wxT(")");
    // A reading that is not finite was not obtained. The two empty cells keep the verdict in its
    // own column.
    if (!std::isfinite(reading))
    {
        row.cells = {_("n/a"), wxString(), wxString(), verdictText};
        return row;
    }
    // A reading of 1012.3 against 1000 with 50 permitted gives "1012.3 ppm", "+12.3 ppm" and the
    // tolerance 50.0 ppm behind a plus-minus sign. That sign is converted from UTF-8 explicitly,
    // so it does not depend on the current locale.
    row.cells = {wxString::Format(wxT("%.1f ppm"), reading),
                 wxString::Format(wxT("%+.1f ppm"), reading - reference),
                 wxString::FromUTF8("\xC2\xB1") + wxString::Format(wxT("%.1f ppm"), permitted),
                 verdictText};
    return row;
}

// The order of the pushes is the order on screen and in m_summary. Each part is added only if its
// data exists; without evidence a calibration may show no more than the written words and the
// report number.
std::vector<CalibrationResultDlg::Row> CalibrationResultDlg::Rows(const OperationOutcome& o,
                                                                  const ServiceRecordResult& record)
{
    std::vector<Row> rows;
    const CalibrationEvidence& e = o.evidence;
    if (o.kind == OperationKind::Verification)
        // TRANSLATORS: result window: reference of a check without adjustment.
        rows.push_back(SplitRow(wxString::Format(_("Referenzwert:\t%.1f ppm"), o.reference)));
    if (e.present)
    {
        auto gasRow = [](const wxString& label, double reference, const wxString& id)
        {
            Row row;
            row.label = label;
            row.cells.push_back(wxString::Format(wxT("%.1f ppm"), reference) +
                                (id.empty() ? wxString() : wxT(", ") + id));
            return row;
        };
        // With two gases each gets a row with its own reference, followed by its readings, which
        // are judged against that gas's tolerance. With a single gas only its id is shown, and
        // nothing if the id is empty.
        if (e.low.present)
        {
            rows.push_back(gasRow(_("Pruefgas 1 (niedrig):"), e.low.reference, e.low.gas.id));
            rows.push_back(JudgedRow(_("Wie vorgefunden:"), e.low.foundReading, e.low.reference,
                                     e.low.tolerancePpm, e.low.found, wxString()));
            // The low gas gets this row only after a completed reading; the reason for a skipped
            // or failed one is noted on the row of the main gas below.
            if (e.low.leftCheck == AsLeftCheck::Done)
                rows.push_back(JudgedRow(_("Nach der Kalibration:"), e.low.leftReading,
                                         e.low.reference, e.low.tolerancePpm, e.low.left,
                                         wxString()));
            rows.push_back(gasRow(_("Pruefgas 2 (hoch):"), o.reference, e.gas.id));
        }
        else if (!e.gas.id.empty())
            // TRANSLATORS: the reference gas or certificate used.
            rows.push_back(SplitRow(wxString::Format(_("Pruefgas:\t%s"), e.gas.id)));
        rows.push_back(JudgedRow(_("Wie vorgefunden:"), o.asFound.reading, o.reference,
                                 e.tolerancePpm, e.found, wxString()));
        wxString note;
        if (e.leftCheck == AsLeftCheck::Skipped)
            note = _("Wartezeit uebersprungen");
        else if (e.leftCheck == AsLeftCheck::Failed)
            note = _("Messwert konnte nicht gelesen werden");
        // Once something was written the row appears even if no check was run, so the missing
        // verdict stays visible. It is left out only when there was neither a check nor a write.
        if (e.leftCheck != AsLeftCheck::NotRun || !o.writes.empty())
            rows.push_back(JudgedRow(_("Nach der Kalibration:"), e.leftReading, o.reference,
                                     e.tolerancePpm, e.left, note));
    }
    // Stands outside the evidence block, so the written words are shown for a calibration without
    // evidence too.
    if (!o.writes.empty() && o.asLeft.valid)
        // TRANSLATORS: result window: the correction words the transmitter now holds.
        rows.push_back(SplitRow(wxString::Format(_("Geschrieben:\tOffset %d ppm, Verstaerkung %d, "
                                                   "Kalibrationspunkte %d / %d ppm"),
                                                 o.asLeft.offset, o.asLeft.gain, o.asLeft.pointLow,
                                                 o.asLeft.pointHigh)));
    if (record.reportWritten)
        rows.push_back(SplitRow(wxString::Format(_("Bericht-Nr.:\t%s"), record.reportNumber)));
    return rows;
}

CalibrationResultDlg::CalibrationResultDlg(wxWindow* parent, const OperationOutcome& o,
                                           const ServiceRecordResult& record,
                                           std::function<bool(const wxString&)> opener)
    : wxDialog(parent, wxID_ANY,
               o.kind == OperationKind::Verification ? _("Ergebnis der Pruefung")
                                                     : _("Ergebnis der Kalibration"),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_headline(Headline(o)), m_reportPath(record.reportPath), m_opener(std::move(opener))
{
    if (wxMyApp* app = wxDynamicCast(wxApp::GetInstance(), wxMyApp))
        app->ApplyFontSize(this);
    // Has to come before BuildTable, which reads m_rows and not the outcome.
    m_rows = Rows(o, record);
    m_summary = m_headline;
    for (const Row& row : m_rows)
    {
        m_summary << wxT("\n") << row.label;
        // Empty cells are dropped here, unlike in the grid: a judged row without a reading becomes
        // label, "n/a" and verdict, so the position of a field in the text does not tell its
        // column.
        for (const wxString& cell : row.cells)
            if (!cell.empty())
                m_summary << wxT("\t") << cell;
    }

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_headlineCtrl = new wxStaticText(this, ID_HEADLINE, m_headline);
    m_headlineCtrl->SetFont(m_headlineCtrl->GetFont().Bold().Scaled(1.3f));
    top->Add(m_headlineCtrl, 0, wxALL, 10);
    top->Add(BuildTable(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* open = new wxButton(this, ID_OPEN_REPORT, _("Bericht oeffnen"));
    open->Enable(record.reportWritten);
    buttons->Add(open, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CLOSE, _("Schliessen")), 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    // Makes Escape act as the close button; by default wxDialog looks for a button with
    // wxID_CANCEL, which this window does not have.
    SetEscapeId(wxID_CLOSE);
    Bind(wxEVT_BUTTON, &CalibrationResultDlg::OnOpenReport, this, ID_OPEN_REPORT);
    // Destroy on a top-level window delays the deletion until pending events are handled, so it
    // may be called from the window's own handler.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    CentreOnParent();
}

// Fills the grid from m_rows. The line counter r runs apart from the row index, because the
// headings take up a line of their own. The caller adds the returned sizer to its own, which then
// owns it.
wxSizer* CalibrationResultDlg::BuildTable()
{
    // Labelled cells: a judged row fills the five columns under their headings; any other
    // row's value spans the four figure columns. No cell wraps.
    auto* table = new wxGridBagSizer(4, 12);
    auto cell = [this](const wxString& text)
    {
        // Without the escaping an ampersand in a gas id would be taken as a keyboard mnemonic and
        // vanish from the text.
        m_cells.push_back(new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(text)));
        return m_cells.back();
    };
    int r = 0;
    bool headed = false;
    for (const Row& row : m_rows)
    {
        // The headings go in once, directly above the first judged row; rows before it, such as
        // the reference value, stay above them.
        if (row.judged && !headed)
        {
            // TRANSLATORS: result window: headings of the columns of the judged readings.
            const wxString headings[] = {_("Messwert"), _("Abweichung"), _("zulaessig"),
                                         _("Ergebnis")};
            for (int c = 1; c < kColumns; ++c)
            {
                wxStaticText* heading = cell(headings[c - 1]);
                heading->SetFont(heading->GetFont().Bold());
                table->Add(heading, wxGBPosition(r, c), wxDefaultSpan, Align(c));
            }
            ++r;
            headed = true;
        }
        table->Add(cell(row.label), wxGBPosition(r, 0), wxDefaultSpan, wxALIGN_LEFT);
        // Column 0 holds the label, so cell c goes to column c + 1 and the verdict, cell 3, to
        // column 4. Other rows show just their first cell, stretched over columns 1 to 4.
        if (row.judged)
            for (size_t c = 0; c < row.cells.size(); ++c)
                table->Add(cell(row.cells[c]), wxGBPosition(r, static_cast<int>(c) + 1),
                           wxDefaultSpan, Align(static_cast<int>(c) + 1));
        else if (!row.cells.empty())
            table->Add(cell(row.cells[0]), wxGBPosition(r, 1), wxGBSpan(1, kColumns - 1),
                       wxALIGN_LEFT);
        ++r;
    }
    return table;
}

void CalibrationResultDlg::OnOpenReport(wxCommandEvent&)
{
    if (m_reportPath.empty())
        return;
    // An opener handed to the constructor replaces the default browser entirely; there is no
    // second attempt if it returns false, just the message.
    const bool opened =
        m_opener ? m_opener(m_reportPath) : wxLaunchDefaultBrowser(wxT("file://") + m_reportPath);
    if (!opened)
        wxMessageBox(
            wxString::Format(_("Der Bericht %s kann nicht geoeffnet werden!"), m_reportPath),
            GetTitle(), wxOK | wxICON_ERROR, this);
}
