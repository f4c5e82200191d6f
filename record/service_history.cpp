/*
 * Turns service log tables into tab-separated text or JSON, and answers questions about one
 * transmitter from its records. Cells are found by column name, so column order does not matter to
 * the output of the text form, and an absent column reads as empty. Questions about the latest
 * state rely on rows standing oldest first: table functions search from the end, while
 * InterruptedOperations takes records in log order and keeps just the operations still open. Both
 * ways share NoticeForLastRecord, which consults the side notes of UnrecordedCompletions, when
 * given, before calling an operation interrupted.
 */
#include "record/service_history.h"

#include <algorithm>

#include <cstdio>
#include <map>
#include <string>
#include "record/json_text.h"

#include <wx/intl.h>

namespace
{

// Decides by name alone; the cell's content is checked later, in JsonNumberCell. A new numeric
// column with another ending comes out as JSON strings until it is added here.
bool IsNumberColumn(const wxString& name)
{
    return name.EndsWith(wxT("_ppm")) || name.EndsWith(wxT("_s")) ||
           name.EndsWith(wxT("_offset")) || name.EndsWith(wxT("_gain")) ||
           name.EndsWith(wxT("_per_min")) || name == wxT("window_readings");
}

// A cell of a number column as JSON: the number as the file holds it (the file's numbers are
// written by the program: "." separator, no exponent), else a string, so nothing is lost.
std::string JsonNumberCell(const wxString& cell)
{
    double value = 0;
    // Both tests are needed: "1e5" parses as a number but its "e" fails the character test, and
    // "1-2" passes the characters but does not parse. Both become strings. The cell's own text is
    // output, so "2.50" keeps its last zero.
    if (cell.ToCDouble(&value) && cell.find_first_not_of(wxT("-0123456789.")) == wxString::npos)
        return std::string(cell.utf8_str());
    return JsonString(cell);
}

// The columns of the text form, in output order. Header and lines both walk this array, so they
// stay aligned when it changes.
const wxChar* const kShown[] = {
    wxT("time"),
    wxT("serial_number"),
    wxT("transmitter_type"),
    wxT("operation"),
    wxT("result"),
    wxT("reference_ppm"),
    wxT("found_reading_ppm"),
    wxT("found_verdict"),
    wxT("left_reading_ppm"),
    wxT("left_verdict"),
    wxT("technician"),
    wxT("report"),
};

int IndexOf(const std::vector<wxString>& columns, const wxString& name)
{
    // The first match wins if a name occurs twice; -1 means the column is absent, which callers
    // must test before indexing.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

bool RecordHasSerial(const std::vector<wxString>& columns, const std::vector<wxString>& cells,
                     const wxString& serial)
{
    wxString wanted = serial;
    // Trim(true) strips the right end, Trim(false) the left. Trim changes the string in place,
    // hence the copies.
    wanted.Trim(true).Trim(false);
    if (wanted.empty())
        return true;
    const int column = IndexOf(columns, wxT("serial_number"));
    // A log without the column, or a record too short to reach it, matches no serial that was
    // asked for.
    if (column < 0 || static_cast<size_t>(column) >= cells.size())
        return false;
    wxString have = cells[column];
    have.Trim(true).Trim(false);
    return have.IsSameAs(wanted, false);
}

wxString ServiceHistoryTextHeader()
{
    wxString text = wxT("#");
    // Compares pointers, not text: this is true just for the first entry, which follows "# "
    // instead of a tab.
    for (const wxChar* name : kShown)
        text << (name == kShown[0] ? wxT(" ") : wxT("\t")) << name;
    return text;
}

wxString ServiceHistoryTextLine(const std::vector<wxString>& columns,
                                const std::vector<wxString>& cells)
{
    wxString text;
    for (const wxChar* name : kShown)
    {
        // An absent column and a short record both give an empty cell, shown as "-", so each line
        // has the same number of fields.
        const int i = IndexOf(columns, name);
        wxString cell = i >= 0 && static_cast<size_t>(i) < cells.size() ? cells[i] : wxString();
        // A tab or line feed in outside text would break the columns.
        cell.Replace(wxT("\t"), wxT(" "));
        cell.Replace(wxT("\n"), wxT(" "));
        if (cell.empty())
            cell = wxT("-");
        text << (name == kShown[0] ? wxT("") : wxT("\t")) << cell;
    }
    return text;
}

std::string ServiceHistoryJsonObject(const std::vector<wxString>& columns,
                                     const std::vector<wxString>& cells)
{
    std::string json = "{";
    // Stops at the shorter of the two: columns a record does not reach are left out of its object,
    // not written as null.
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
    {
        if (i > 0)
            json += ", ";
        json += JsonString(columns[i]) + ": ";
        // Tested before the column type, so an empty number cell becomes null rather than an empty
        // string.
        if (cells[i].empty())
            json += "null";
        else if (IsNumberColumn(columns[i]))
            json += JsonNumberCell(cells[i]);
        else
            json += JsonString(cells[i]);
    }
    return json + "}";
}

ServiceLogTable FilterBySerial(const ServiceLogTable& table, const wxString& serial)
{
    ServiceLogTable out;
    out.columns = table.columns;
    // Carried over unchanged: it describes the table that was read, not the rows selected here.
    out.damagedLines = table.damagedLines;
    for (const auto& row : table.rows)
        if (RecordHasSerial(table.columns, row, serial))
            out.rows.push_back(row);
    return out;
}

wxString ServiceHistoryText(const ServiceLogTable& table)
{
    wxString text = ServiceHistoryTextHeader() + wxT("\n");
    for (const auto& row : table.rows)
        text << ServiceHistoryTextLine(table.columns, row) << wxT("\n");
    return text;
}

ServiceSite LastServiceSite(const ServiceLogTable& table, const wxString& serial)
{
    ServiceSite site;
    // RecordHasSerial accepts every record for an empty serial, so without this return the site of
    // some other transmitter would be found.
    if (wxString(serial).Trim(true).Trim(false).empty())
        return site;
    const int customer = IndexOf(table.columns, wxT("customer"));
    const int location = IndexOf(table.columns, wxT("location"));
    if (customer < 0 && location < 0)
        return site;  // a log from before the columns
    // Newest first. Both values come from the same record: if the last one names only a location,
    // the customer stays empty and is not filled in from an older record, which might be another
    // site.
    for (auto row = table.rows.rbegin(); row != table.rows.rend(); ++row)
    {
        if (!RecordHasSerial(table.columns, *row, serial))
            continue;
        auto cell = [&](int i)
        {
            // The reader has undone the spreadsheet rule already.
            return i >= 0 && static_cast<size_t>(i) < row->size() ? (*row)[i] : wxString();
        };
        site.customer = cell(customer);
        site.location = cell(location);
        if (!site.customer.empty() || !site.location.empty())
            return site;
    }
    return ServiceSite{};
}

std::string ServiceHistoryJson(const ServiceLogTable& table)
{
    std::string json = "[";
    for (size_t r = 0; r < table.rows.size(); ++r)
        json +=
            (r == 0 ? "\n  " : ",\n  ") + ServiceHistoryJsonObject(table.columns, table.rows[r]);
    // No rows give "[]"; otherwise the closing bracket gets its own line.
    json += table.rows.empty() ? "]\n" : "\n]\n";
    return json;
}

namespace
{
// Takes its argument by value, so trimming leaves the caller's string alone.
wxString Trimmed(wxString text)
{
    return text.Trim(true).Trim(false);
}

wxString Cell(const std::vector<wxString>& columns, const std::vector<wxString>& row,
              const wxChar* name)
{
    for (size_t i = 0; i < columns.size() && i < row.size(); ++i)
        if (columns[i] == name)
            return row[i];
    return wxString();
}

// The notice for row, the last record of serial: "" unless it is a started one.
wxString NoticeForLastRecord(const std::vector<wxString>& columns, const std::vector<wxString>& row,
                             const wxString& serial, const UnrecordedCompletions* notes)
{
    // Any other result means the operation ended, and "" tells the callers that nothing is open.
    if (Cell(columns, row, wxT("result")) != wxT("started"))
        return wxString();
    // The started record's time cell is part of the key, so a note for an earlier operation of the
    // same transmitter does not match.
    const wxString ended =
        notes ? notes->Find(serial, Cell(columns, row, wxT("time"))) : wxString();
    if (!ended.empty())
        // TRANSLATORS: the transmitter's last operation ended, but its completion could not be
        // written to the service log (it was noted beside it). %1: serial number, %2:
        // operation, %3: time, %4: result and the writes.
        return wxString::Format(_("%s: letzte Operation abgeschlossen, Eintrag fehlt (%s, %s), "
                                  "%s"),
                                serial, Cell(columns, row, wxT("operation")),
                                Cell(columns, row, wxT("time")), ended);
    wxString planned = Cell(columns, row, wxT("writes"));
    // The message already says "geplant war", so a cell "zero planned" is shown as "zero".
    planned.Replace(wxT(" planned"), wxEmptyString);
    // TRANSLATORS: the transmitter's last operation was started (and recorded as such) but
    // never completed: a kill or a power cut in the middle. %1: serial number, %2:
    // operation, %3: time, %4: the writes that were planned.
    return wxString::Format(_("%s: letzte Operation unterbrochen (%s, %s), geplant war: %s"),
                            serial, Cell(columns, row, wxT("operation")),
                            Cell(columns, row, wxT("time")),
                            planned.empty() ? wxString(wxT("-")) : planned);
}

}  // namespace

wxString InterruptedOperationNotice(const ServiceLogTable& table, const wxString& serial,
                                    const UnrecordedCompletions* notes)
{
    const wxString wanted = Trimmed(serial);
    const int column = table.ColumnIndex(wxT("serial_number"));
    if (wanted.empty() || column < 0)
        return wxString();
    // The newest record of the serial decides alone: if it is not a started one the result is "",
    // even when an older started record was never completed.
    for (auto it = table.rows.rbegin(); it != table.rows.rend(); ++it)
        if (Trimmed((*it)[column]).IsSameAs(wanted, false))
            return NoticeForLastRecord(table.columns, *it, wanted, notes);
    return wxString();
}

// Records must come in log order, since each one replaces what was known of its transmitter.
// SetNotes belongs before the first call: the notice is composed here and kept, so notes set later
// do not change it.
void InterruptedOperations::Add(const std::vector<wxString>& columns,
                                const std::vector<wxString>& cells)
{
    const wxString serial = Trimmed(Cell(columns, cells, wxT("serial_number")));
    if (serial.empty())
        return;
    // Only transmitters whose last record so far is a started one are kept: memory grows with
    // the operations left open, not with the transmitters in the log.
    const wxString key = serial.Upper();
    const wxString notice = NoticeForLastRecord(columns, cells, serial, m_notes);
    auto it = m_open.find(key);
    if (notice.empty())
    {
        // A later record that ended closes the operation; a new start after it gets a new place in
        // the order.
        if (it != m_open.end())
            m_open.erase(it);
        return;
    }
    if (it == m_open.end())
        it = m_open.emplace(key, Open{m_seen, wxString()}).first;
    it->second.notice = notice;
    ++m_seen;
}

std::vector<wxString> InterruptedOperations::Notices() const
{
    // The map is sorted by serial, so the entries are sorted again by the order they were read.
    // Pointers avoid copying and stay valid because m_open does not change here.
    std::vector<const Open*> open;
    for (const auto& entry : m_open)
        open.push_back(&entry.second);
    std::sort(open.begin(), open.end(),
              [](const Open* a, const Open* b) { return a->order < b->order; });
    std::vector<wxString> notices;
    for (const Open* o : open)
        notices.push_back(o->notice);
    return notices;
}

std::vector<wxString> InterruptedOperationNotices(const ServiceLogTable& table)
{
    // No notes are set, so an operation whose completion was only noted beside the log is reported
    // as interrupted here.
    InterruptedOperations operations;
    for (const auto& row : table.rows)
        operations.Add(table.columns, row);
    return operations.Notices();
}

void UnrecordedCompletions::Load(const wxString& serviceFolder)
{
    // Cleared before reading, so a failed load leaves no notes from an earlier folder.
    m_notes.clear();
    ServiceLogTable table;
    wxString error;
    if (!ReadServiceLog(UnrecordedCompletionsFile(serviceFolder), &table, &error))
        return;
    const int serial = table.ColumnIndex(wxT("serial_number"));
    const int started = table.ColumnIndex(wxT("started"));
    const int result = table.ColumnIndex(wxT("result"));
    const int writes = table.ColumnIndex(wxT("writes"));
    // All four columns are needed for a key and its text; without one the notes stay empty.
    if (serial < 0 || started < 0 || result < 0 || writes < 0)
        return;
    for (const auto& row : table.rows)
        // The reader has restored the serial number (outside text) already.
        m_notes[Trimmed(row[serial]).Upper() + wxT("\t") + row[started]] =
            row[result] + wxT(": ") + row[writes];
}

wxString UnrecordedCompletions::Find(const wxString& serial, const wxString& time) const
{
    // The key must be built exactly as in Load. The serial may differ in case and outer blanks,
    // but the time must match the started record's cell character for character.
    const auto it = m_notes.find(Trimmed(serial).Upper() + wxT("\t") + time);
    return it == m_notes.end() ? wxString() : it->second;
}
