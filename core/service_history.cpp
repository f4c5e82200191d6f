/*
 * Picks service log records by serial number and writes them as tab-separated text or JSON. The
 * text form looks its fixed set of columns up by name, so the column order in the log does not
 * matter; JSON follows the log's own columns and order. The whole-table functions call the
 * per-record ones for each row, so a record reads the same whether it is written alone or within a
 * table.
 */
#include "core/service_history.h"

#include "core/json_text.h"

namespace
{

bool IsNumberColumn(const wxString& name)
{
    return name.EndsWith(wxT("_ppm")) || name.EndsWith(wxT("_s")) ||
           name.EndsWith(wxT("_offset")) || name.EndsWith(wxT("_gain"));
}

// A cell of a number column as JSON: the number as the file holds it (the file's numbers are
// written by the program: "." separator, no exponent), else a string, so nothing is lost.
std::string JsonNumberCell(const wxString& cell)
{
    double value = 0;
    // Both tests are needed: "nan" can parse as a double but is not a JSON number, so its letters
    // send it to the string branch. "412.50" passes both and keeps its last zero.
    if (cell.ToCDouble(&value) && cell.find_first_not_of(wxT("-0123456789.")) == wxString::npos)
        return std::string(cell.utf8_str());
    return JsonString(cell);
}

// Sets the column order for the header and the record lines alike, which keeps the two aligned.
const wxChar* const kShown[] = {
    wxT("time"),
    wxT("serial_number"),
    wxT("transmitter_type"),
    wxT("operation"),
    wxT("result"),
    wxT("reference_ppm"),
    wxT("found_reading_ppm"),
    wxT("left_reading_ppm"),
    wxT("technician"),
    wxT("report"),
};

int IndexOf(const std::vector<wxString>& columns, const wxString& name)
{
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
    wanted.Trim(true).Trim(false);
    if (wanted.empty())
        return true;
    const int column = IndexOf(columns, wxT("serial_number"));
    // Without a serial column, or in a record too short to reach it, nothing can match a serial
    // that was asked for.
    if (column < 0 || static_cast<size_t>(column) >= cells.size())
        return false;
    wxString have = cells[column];
    have.Trim(true).Trim(false);
    return have.IsSameAs(wanted, false);
}

wxString ServiceHistoryTextHeader()
{
    wxString text = wxT("#");
    // Compares pointers, not text: only the first entry gets the blank after "#", the others a
    // tab.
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
        const int i = IndexOf(columns, name);
        // A column the log lacks and a cell the record lacks both end up as empty, and so as "-"
        // below; the line keeps its full number of fields.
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
    // Stops at the shorter of the two lists, so a short record leaves out its last keys.
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
    {
        if (i > 0)
            json += ", ";
        json += JsonString(columns[i]) + ": ";
        // Tested before the column kind, or an empty number cell would come out as an empty string
        // instead of null.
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
    // Carried over whole: damaged lines are only counted, so they cannot be assigned to a serial.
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

std::string ServiceHistoryJson(const ServiceLogTable& table)
{
    std::string json = "[";
    // The separator goes before each record, so no comma trails the last: two records give "[",
    // two indented lines with a comma after the first, then "]"; no records give "[]".
    for (size_t r = 0; r < table.rows.size(); ++r)
        json += (r == 0 ? "\n  " : ",\n  ") + ServiceHistoryJsonObject(table.columns, table.rows[r]);
    json += table.rows.empty() ? "]\n" : "\n]\n";
    return json;
}
