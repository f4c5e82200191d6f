#include "record/history_merge.h"

#include <algorithm>

#include <wx/filename.h>

namespace
{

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

// What names a record of an older program that has no record_id.
wxString ContentKey(const std::map<wxString, wxString>& cells)
{
    wxString serial = Get(cells, wxT("serial_number"));
    serial.Trim(true).Trim(false);
    return Get(cells, wxT("time")) + wxT("\t") + serial.Upper() + wxT("\t") +
           Get(cells, wxT("operation")) + wxT("\t") + Get(cells, wxT("result"));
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
    std::stable_sort(out.begin(), out.end(),
                     [](const MergedRecord& a, const MergedRecord& b)
                     { return a.Cell(wxT("time")) < b.Cell(wxT("time")); });
    return out;
}

wxString LocalReportFile(const wxString& serviceFolder, const wxString& reportCell)
{
    const wxString prefix = wxT("reports/");
    if (!reportCell.StartsWith(prefix))
        return wxString();
    const wxString name = reportCell.Mid(prefix.length());
    if (name.empty() || name.find_first_of(wxT("/\\:")) != wxString::npos ||
        name.find(wxT("..")) != wxString::npos)
        return wxString();
    return wxFileName(ServiceReportsFolder(serviceFolder), name).GetFullPath();
}
