/*
 * Lists the service records of a serial number, merged from the local store and the fleet, and
 * opens their reports. ShowSerial() fills the table from the local store at once and then asks the
 * fleet, whose answer fills it a second time. Fleet answers may come after the dialog has closed,
 * so their callbacks hold a weak reference and test it first. Row i of the list is m_records[i],
 * which is how a selected row leads to its report. The store is not owned and must outlive the
 * dialog.
 */
#include "ui/history_dlg.h"

#include <algorithm>
#include <set>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "core/tolerance_verdict.h"
#include "record/record_digest.h"
#include "record/service_store.h"
#include "ui/my_app.h"
#include "ui/window_fleet.h"

// clang-format off
wxBEGIN_EVENT_TABLE(HistoryDlg, wxDialog)
    EVT_BUTTON(HistoryDlg::ID_SHOW, HistoryDlg::OnShow)
    EVT_TEXT_ENTER(HistoryDlg::ID_SERIAL, HistoryDlg::OnShow)
    EVT_COMBOBOX(HistoryDlg::ID_SERIAL, HistoryDlg::OnShow)
    EVT_BUTTON(HistoryDlg::ID_OPEN_REPORT, HistoryDlg::OnOpenReport)
    EVT_LIST_ITEM_ACTIVATED(HistoryDlg::ID_LIST, HistoryDlg::OnActivated)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{

// The records a store streams, as a table.
class TableSink : public ServiceHistorySink
{
public:
    // The table is borrowed: it has to exist until the store has finished streaming into it.
    explicit TableSink(ServiceLogTable* table) : m_table(table) {}
    void OnColumns(const std::vector<wxString>& columns) override { m_table->columns = columns; }
    void OnRecord(const std::vector<wxString>&, const std::vector<wxString>& cells) override
    {
        m_table->rows.push_back(cells);
    }

private:
    ServiceLogTable* m_table;
};

// Turns the stored name into the shown text; an empty or unknown name becomes a dash.
wxString VerdictCell(const wxString& name)
{
    if (name == wxT("pass"))
        return CheckVerdictText(CheckVerdict::Pass);
    if (name == wxT("fail"))
        return CheckVerdictText(CheckVerdict::Fail);
    return wxT("-");
}

wxString PlaceText(RecordPlace place)
{
    switch (place)
    {
    case RecordPlace::LocalOnly:
        // TRANSLATORS: history window: the record is only in this laptop's journal.
        return _("nur lokal");
    case RecordPlace::FleetOnly:
        // TRANSLATORS: history window: the record is only in the fleet database.
        return _("nur Flotte");
    // Leaves the switch for the common return below, which also gives the function a value for the
    // compiler on every path.
    case RecordPlace::Both:
        break;
    }
    return _("lokal und Flotte");
}

wxString Dash(const wxString& s)
{
    return s.empty() ? wxString(wxT("-")) : s;
}

}  // namespace

HistoryDlg::HistoryDlg(wxWindow* parent, ServiceStore* store, const wxString& serviceFolder,
                       std::function<bool(const wxString&)> open, const wxString& serial)
    : wxDialog(parent, wxID_ANY, _("Historie"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_store(store), m_serviceFolder(serviceFolder), m_open(std::move(open))
{
    // The controls must exist first, as ShowSerial() writes to the combo box, the note and the
    // list.
    BuildControls(serial);
    if (!serial.empty())
        ShowSerial(serial);
}

void HistoryDlg::BuildControls(const wxString& serial)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("Seriennummer:")), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    wxArrayString serials;
    for (const wxString& s : LocalSerials())
        serials.Add(s);
    // Without wxTE_PROCESS_ENTER the box sends no EVT_TEXT_ENTER, and the Enter key would not
    // start the search.
    m_serial = new wxComboBox(this, ID_SERIAL, serial, wxDefaultPosition, wxSize(160, -1), serials,
                              wxTE_PROCESS_ENTER);
    row->Add(m_serial, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(new wxButton(this, ID_SHOW, _("&Anzeigen")), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 5);

    m_list = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxSize(760, 260),
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    // TRANSLATORS: column heads of the history window.
    const wxString heads[] = {_("Zeit"),     _("Vorgang"), _("Ergebnis"),
                              _("vorher"),   _("nachher"), _("Techniker"),
                              _("Computer"), _("Bericht"), _("Ablage")};
    // The order of the heads has to match the cells array in Fill(), which sets the columns by
    // number.
    for (const wxString& h : heads)
        m_list->AppendColumn(h);
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);

    m_note = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_note, 0, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_openButton = new wxButton(this, ID_OPEN_REPORT, _("&Bericht oeffnen"));
    buttons->Add(m_openButton, 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_CLOSE, _("&Schliessen")), 0);
    // Makes Escape act like the close button; by default wxWidgets looks for a wxID_CANCEL button,
    // which this dialog does not have.
    SetEscapeId(wxID_CLOSE);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizerAndFit(top);
}

// Streams the store without a serial number and picks the distinct ones for the combo box. A
// missing store or a failed read gives an empty list; the field can still be typed into.
std::vector<wxString> HistoryDlg::LocalSerials() const
{
    ServiceLogTable all;
    TableSink sink(&all);
    wxString error;
    std::vector<wxString> out;
    if (!m_store || m_store->StreamHistory(wxString(), &sink, &error) != HistoryRead::Read)
        return out;
    const int col = all.ColumnIndex(wxT("serial_number"));
    std::set<wxString> seen;
    for (const std::vector<wxString>& row : all.rows)
    {
        // A negative column means the table has no serial numbers, and a row may be shorter than
        // the heads. Both are tested before row[col] is touched.
        if (col < 0 || static_cast<size_t>(col) >= row.size() || row[col].empty())
            continue;
        // Compared in upper case but kept as first met: "ab12" followed by "AB12" gives the single
        // entry "ab12".
        if (seen.insert(row[col].Upper()).second)
            out.push_back(row[col]);
    }
    return out;
}

ServiceLogTable HistoryDlg::ReadLocal(const wxString& serial)
{
    ServiceLogTable table;
    TableSink sink(&table);
    wxString error;
    // A failed read is the one result that sets the note; the table returned is then whatever had
    // arrived.
    if (m_store && m_store->StreamHistory(serial, &sink, &error) == HistoryRead::Failed)
        SetNote(error);
    return table;
}

void HistoryDlg::ShowSerial(const wxString& serial)
{
    m_serial->SetValue(serial);
    // Cleared before ReadLocal(), which may put its error here.
    SetNote(wxEmptyString);
    m_local = ReadLocal(serial);
    // Drops the fleet's records of the previous serial number, which Fill() would otherwise merge
    // with the new local ones.
    m_fleet = ServiceLogTable();
    // Numbers this query. If 5 has been started when the answer to 4 arrives, the callback finds
    // that its number no longer matches and leaves the table alone.
    const unsigned query = ++m_query;
    WindowFleet* fleet = wxGetApp().GetFleet();
    m_fleetPending = fleet != nullptr && !serial.empty();
    // Shows the local records without waiting for the fleet, which may be slow or out of reach.
    Fill();
    if (!m_fleetPending)
        return;
    SetNote(_("Flotte: wird abgefragt..."));
    wxWeakRef<HistoryDlg> self(this);
    fleet->History(serial,
                   [self, query](bool ok, const ServiceLogTable& table, const wxString&)
                   {
                       if (!self || self->m_query != query)
                           return;
                       self->m_fleetPending = false;
                       self->SetNote(ok ? wxString() : _("Flotte: nicht erreichbar"));
                       // After a failed query m_fleet stays empty, so the local records remain in
                       // the table under the note.
                       if (ok)
                           self->m_fleet = table;
                       self->Fill();
                   });
}

void HistoryDlg::Fill()
{
    // Rebuilds everything from the two tables, so it can run once for the local records and again
    // when the fleet has answered.
    m_records = MergeHistories(m_local, m_fleet);
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        const MergedRecord& r = m_records[i];
        const wxString cells[] = {r.Cell(wxT("time")),
                                  r.Cell(wxT("operation")),
                                  r.Cell(wxT("result")),
                                  VerdictCell(r.Cell(wxT("found_verdict"))),
                                  VerdictCell(r.Cell(wxT("left_verdict"))),
                                  Dash(r.Cell(wxT("technician"))),
                                  Dash(r.Cell(wxT("computer"))),
                                  Dash(r.Cell(wxT("report_number"))),
                                  PlaceText(r.place)};
        // Inserted at its own index, so that list and m_records stay in step; OpenReport() depends
        // on it.
        const long item = m_list->InsertItem(static_cast<long>(i), cells[0]);
        for (int c = 1; c < static_cast<int>(sizeof cells / sizeof cells[0]); ++c)
            m_list->SetItem(item, c, cells[c]);
    }
    int width = 0;
    for (int c = 0; c < m_list->GetColumnCount(); ++c)
    {
        m_list->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
        width += m_list->GetColumnWidth(c);
    }
    // Every column in sight, as far as the screen allows.
    const int most = wxGetDisplaySize().x - 80;
    const int wanted = std::min(width + 30, most);
    // The list only ever grows: columns of 900 on a screen 1920 wide want min(930, 1840) = 930,
    // more than the initial 760. Narrower contents leave the window at its size.
    if (wanted > m_list->GetSize().x)
    {
        // Fit() goes by the minimum sizes, so the new one must be set before it.
        m_list->SetMinSize(wxSize(wanted, m_list->GetMinSize().y));
        Fit();
    }
}

wxString HistoryDlg::Note() const
{
    return m_note->GetLabel();
}

void HistoryDlg::SetNote(const wxString& text)
{
    m_note->SetLabel(text);
}

// Prefers the local file and turns to the fleet when there is none. True means that the file was
// opened or that the fleet was asked; how the fetch ends shows up later in the note.
bool HistoryDlg::OpenReport(size_t index)
{
    if (index >= m_records.size())
        return false;
    const MergedRecord& r = m_records[index];
    const wxString report = r.Cell(wxT("report"));
    const wxString file = LocalReportFile(m_serviceFolder, report);
    // A record held in both places whose local file is gone passes this test by and is fetched
    // from the fleet below.
    if (r.place != RecordPlace::FleetOnly && !file.empty() && wxFileName::FileExists(file))
    {
        if (m_open(file))
            return true;
        // The file exists but could not be opened, so the fleet is not tried as well.
        SetNote(wxString::Format(_("Der Bericht %s kann nicht geoeffnet werden!"), file));
        return false;
    }
    if (r.place != RecordPlace::LocalOnly && !report.empty() && wxGetApp().GetFleet())
    {
        OpenFleetReport(r);
        return true;
    }
    // TRANSLATORS: history window: the record has no report (or its file is gone).
    SetNote(_("Zu diesem Eintrag gibt es keinen Bericht."));
    return false;
}

void HistoryDlg::OpenFleetReport(const MergedRecord& record)
{
    // Copied now, because record refers into m_records, which a new search may replace before the
    // answer comes. The caller has already checked that there is a fleet.
    const wxString id = record.Cell(wxT("record_id"));
    // The record's own hash of its report: a copy that differs is not shown as its report.
    const std::string sha256(record.Cell(wxT("report_sha256")).Lower().utf8_str());
    SetNote(_("Flotte: Bericht wird geholt..."));
    wxWeakRef<HistoryDlg> self(this);
    wxGetApp().GetFleet()->Report(
        id,
        [self, id, sha256](bool ok, bool found, const std::string& html, const wxString&)
        {
            if (!self)
                return;
            // The first step that fails decides the note, and the steps after it are not run. The
            // hash is compared when the record has one; the copy is written after that, and opened
            // last.
            wxString path, error;
            if (!ok)
                self->SetNote(_("Flotte: nicht erreichbar"));
            else if (!found)
                self->SetNote(_("Zu diesem Eintrag gibt es keinen Bericht."));
            else if (!sha256.empty() && Sha256Hex(html) != sha256)
                // TRANSLATORS: history window: the fleet's report is not the one its record
                // names (its SHA-256 differs); it is not opened.
                self->SetNote(_("Der Bericht der Flotte passt nicht zu seinem Eintrag (SHA-256); "
                                "er wird nicht geoeffnet."));
            else if (!WriteReportCopy(wxFileName::GetTempDir(), id, html, &path, &error))
                self->SetNote(error);
            else if (!self->m_open(path))
                self->SetNote(
                    wxString::Format(_("Der Bericht %s kann nicht geoeffnet werden!"), path));
            else
                self->SetNote(wxEmptyString);
        });
}

// Writes the report to a new file in the folder and returns its name in path. On failure error is
// set and path must not be used, since it may name a file that does not exist.
bool HistoryDlg::WriteReportCopy(const wxString& folder, const wxString& recordId,
                                 const std::string& html, wxString* path, wxString* error)
{
    // Keeps ASCII letters, digits and hyphens, so no separator from the id gets into the file
    // name: "a/b:7-x" becomes "ab7-x". An id with nothing left is fine, as the temporary name is
    // unique anyway.
    wxString name;
    for (wxUniChar c : recordId)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
            name += c;
    // A new file of its own (never one that was there), then the name a browser opens as HTML.
    wxFFile file;
    const wxString temp = wxFileName::CreateTempFileName(
        wxFileName(folder, wxT("brenta-report-") + name + wxT("-")).GetFullPath(), &file);
    // A short write, as on a full disk, counts as a failure, and so does Close(), which writes out
    // what is still buffered. It also has to come before the renaming, because Windows does not
    // rename a file held open like this.
    const bool written = !temp.empty() && file.IsOpened() &&
                         file.Write(html.data(), html.size()) == html.size() && file.Close();
    *path = temp + wxT(".html");
    // false forbids overwriting: if the .html name is already taken, the renaming fails and the
    // temporary file is removed.
    if (written && wxRenameFile(temp, *path, false))
        return true;
    if (!temp.empty())
        wxRemoveFile(temp);
    // TRANSLATORS: history window: the fleet's report could not be written to a temporary file.
    *error = wxString::Format(_("Der Bericht kann nicht in %s gespeichert werden!"), folder);
    return false;
}

void HistoryDlg::OnShow(wxCommandEvent&)
{
    wxString serial = m_serial->GetValue();
    // Blanks around a typed or pasted number would keep it from matching. An empty field is passed
    // on too; ShowSerial() then reads the local store and leaves the fleet out.
    serial.Trim(true).Trim(false);
    ShowSerial(serial);
}

void HistoryDlg::OnOpenReport(wxCommandEvent&)
{
    // Gives -1 when nothing is selected, which must be caught before the cast to size_t. The list
    // allows a single selection, so the first hit is the one.
    const long selected = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (selected < 0)
        SetNote(_("Bitte einen Eintrag waehlen."));
    else
        OpenReport(static_cast<size_t>(selected));
}

void HistoryDlg::OnActivated(wxListEvent& event)
{
    // A double click or Enter on a row takes the same way as the button, with the row taken from
    // the event instead of the selection.
    OpenReport(static_cast<size_t>(event.GetIndex()));
}
