#include "core/service_history.h"

#include <cstdio>
#include <string>

namespace
{

bool IsNumberColumn(const wxString& name)
{
    return name.EndsWith(wxT("_ppm")) || name.EndsWith(wxT("_s")) ||
           name.EndsWith(wxT("_offset")) || name.EndsWith(wxT("_gain"));
}

std::string JsonString(const wxString& text)
{
    std::string out = "\"";
    const wxScopedCharBuffer utf8 = text.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
            {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            }
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A cell of a number column as JSON: the number as the file holds it (the file's numbers are
// written by the program: "." separator, no exponent), else a string, so nothing is lost.
std::string JsonNumberCell(const wxString& cell)
{
    double value = 0;
    if (cell.ToCDouble(&value) && cell.find_first_not_of(wxT("-0123456789.")) == wxString::npos)
        return std::string(cell.utf8_str());
    return JsonString(cell);
}

}  // namespace

ServiceLogTable FilterBySerial(const ServiceLogTable& table, const wxString& serial)
{
    ServiceLogTable out;
    out.columns = table.columns;
    out.damagedLines = table.damagedLines;
    wxString wanted = serial;
    wanted.Trim(true).Trim(false);
    const int column = table.ColumnIndex(wxT("serial_number"));
    for (const auto& row : table.rows)
    {
        if (!wanted.empty())
        {
            if (column < 0)
                continue;
            wxString have = row[column];
            have.Trim(true).Trim(false);
            if (!have.IsSameAs(wanted, false))
                continue;
        }
        out.rows.push_back(row);
    }
    return out;
}

wxString ServiceHistoryText(const ServiceLogTable& table)
{
    static const wxChar* const kShown[] = {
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
    wxString text = wxT("#");
    for (const wxChar* name : kShown)
        text << (name == kShown[0] ? wxT(" ") : wxT("\t")) << name;
    text << wxT("\n");
    for (const auto& row : table.rows)
    {
        bool first = true;
        for (const wxChar* name : kShown)
        {
            const int i = table.ColumnIndex(name);
            wxString cell = i >= 0 ? row[i] : wxString();
            // A tab or line feed in outside text would break the columns.
            cell.Replace(wxT("\t"), wxT(" "));
            cell.Replace(wxT("\n"), wxT(" "));
            if (cell.empty())
                cell = wxT("-");
            text << (first ? wxT("") : wxT("\t")) << cell;
            first = false;
        }
        text << wxT("\n");
    }
    return text;
}

std::string ServiceHistoryJson(const ServiceLogTable& table)
{
    std::string json = "[";
    for (size_t r = 0; r < table.rows.size(); ++r)
    {
        json += r == 0 ? "\n  {" : ",\n  {";
        const auto& row = table.rows[r];
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i)
        {
            if (i > 0)
                json += ", ";
            json += JsonString(table.columns[i]) + ": ";
            if (row[i].empty())
                json += "null";
            else if (IsNumberColumn(table.columns[i]))
                json += JsonNumberCell(row[i]);
            else
                json += JsonString(row[i]);
        }
        json += "}";
    }
    json += table.rows.empty() ? "]\n" : "\n]\n";
    return json;
}
