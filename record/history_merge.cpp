/*
 * Merges two record tables by indexing the local rows and looking up each fleet row in those
 * indexes, by id first and then by a key built from content. A match marks the local record as
 * Both and uses up its index entry, so a local line pairs with at most one fleet row; a fleet row
 * without a match is appended. Times become seconds since 1970 for the keys and the final sort.
 * LocalReportFile stands apart and turns a report cell into a path.
 */
#include "record/history_merge.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <wx/filename.h>

namespace
{

// Empty cells are left out, so Get answers the same for an empty and an absent one; a row shorter
// than the header is accepted.
std::map<wxString, wxString> CellsOf(const ServiceLogTable& table, const std::vector<wxString>& row)
{
    std::map<wxString, wxString> cells;
    for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i)
        if (!row[i].empty())
            cells[table.columns[i]] = row[i];
    return cells;
}

wxString Get(const std::map<wxString, wxString>& cells, const wxString& column)
{
    const auto it = cells.find(column);
    return it == cells.end() ? wxString() : it->second;
}

// Seconds since 1970 of a recorded time, "YYYY-MM-DDTHH:MM:SS+HH:MM" (or "Z"): the journal
// writes its local offset, the server its own; false when the text is no such time.
bool InstantOf(const wxString& text, long long* seconds)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char sign = 0;
    const std::string t(text.utf8_str());
    const int n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &y, &mo, &d, &h, &mi,
                              &s, &sign, &oh, &om);
    // "Z" ends the time at 7 fields; a signed offset needs all 9, so "+02" without minutes is
    // rejected.
    if (n < 7 || !(sign == 'Z' || ((sign == '+' || sign == '-') && n == 9)) || mo < 1 || mo > 12)
        return false;
    // Days from the civil date (proleptic Gregorian calendar).
    y -= mo <= 2;
    // Years start in March here, which puts the leap day last; the 399 makes the division round
    // down for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // 1970-01-01 counts as year 1969, giving era 4, yoe 369 and doy 306: 584388 + 134685 + 92 - 3
    // + 306 - 719468 = 0.
    const long long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    const long long offset = (sign == '-' ? -1 : 1) * (oh * 3600LL + om * 60LL);
    *seconds = days * 86400 + h * 3600LL + mi * 60LL + s - (sign == 'Z' ? 0 : offset);
    return true;
}

// The recorded time as an instant when it is one, else as written.
wxString TimeKey(const wxString& time)
{
    long long seconds = 0;
    // 01:00:00+01:00 and 00:00:00Z on 1970-01-01 both become "@0".
    return InstantOf(time, &seconds) ? wxString::Format(wxT("@%lld"), seconds) : time;
}

// What names a record of an older program that has no record_id.
wxString ContentKey(const std::map<wxString, wxString>& cells)
{
    wxString serial = Get(cells, wxT("serial_number"));
    serial.Trim(true).Trim(false);
    return TimeKey(Get(cells, wxT("time"))) + wxT("\t") + serial.Upper() + wxT("\t") +
           Get(cells, wxT("operation")) + wxT("\t") + Get(cells, wxT("result"));
}

// Oldest first: by the instants when both times are ones, else by the text.
bool EarlierRecord(const MergedRecord& a, const MergedRecord& b)
{
    long long x = 0, y = 0;
    const wxString ta = a.Cell(wxT("time")), tb = b.Cell(wxT("time"));
    if (InstantOf(ta, &x) && InstantOf(tb, &y))
        return x < y;
    return ta < tb;
}

wxString IdOf(const std::map<wxString, wxString>& cells)
{
    return Get(cells, wxT("record_id")).Lower();
}

}  // namespace

wxString MergedRecord::Cell(const wxString& column) const
{
    return Get(cells, column);
}

std::vector<MergedRecord> MergeHistories(const ServiceLogTable& local, const ServiceLogTable& fleet)
{
    std::vector<MergedRecord> out;
    // With a repeated id the first local line keeps the entry; later ones stay LocalOnly.
    std::map<wxString, size_t> byId;            // record_id -> index in out (local)
    std::multimap<wxString, size_t> byContent;  // content key -> local lines without id
    for (const std::vector<wxString>& row : local.rows)
    {
        MergedRecord r;
        r.cells = CellsOf(local, row);
        const wxString id = IdOf(r.cells);
        if (id.empty())
            byContent.emplace(ContentKey(r.cells), out.size());
        else
            byId.emplace(id, out.size());
        out.push_back(std::move(r));
    }
    for (const std::vector<wxString>& row : fleet.rows)
    {
        std::map<wxString, wxString> cells = CellsOf(fleet, row);
        // An empty id finds nothing here, as local rows without one go to byContent.
        auto id = byId.find(IdOf(cells));
        size_t match = out.size();
        if (id != byId.end())
        {
            match = id->second;
            byId.erase(id);
        }
        else if (auto c = byContent.find(ContentKey(cells)); c != byContent.end())
        {
            match = c->second;
            byContent.erase(c);
        }
        if (match < out.size())
        {
            out[match].place = RecordPlace::Both;
            out[match].cells[wxT("computer")] = Get(cells, wxT("computer"));
            continue;
        }
        MergedRecord r;
        r.place = RecordPlace::FleetOnly;
        r.cells = std::move(cells);
        out.push_back(std::move(r));
    }
    // Sorting must come last, because the indexes hold positions in the unsorted list.
    std::stable_sort(out.begin(), out.end(), EarlierRecord);
    return out;
}

wxString LocalReportFile(const wxString& serviceFolder, const wxString& reportCell)
{
    const wxString prefix = wxT("reports/");
    if (!reportCell.StartsWith(prefix))
        return wxString();
    const wxString name = reportCell.Mid(prefix.length());
    // "reports/a.html" passes, while a further separator, a colon or ".." gives "", so the name
    // cannot lead out of the reports folder.
    if (name.empty() || name.find_first_of(wxT("/\\:")) != wxString::npos ||
        name.find(wxT("..")) != wxString::npos)
        return wxString();
    return wxFileName(ServiceReportsFolder(serviceFolder), name).GetFullPath();
}
