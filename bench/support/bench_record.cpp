/*
 * Reads a service log from start to end, keeps the latest record and hands out its cells by column
 * name.
 */
#include "bench/support/bench_record.h"

#include <vector>

#include "record/service_log_reader.h"

std::map<std::string, std::string> LastServiceRecord(const std::string& path)
{
    ServiceLogReader reader;
    wxString error;
    std::map<std::string, std::string> record;
    if (!reader.Open(wxString::FromUTF8(path), &error))
        return record;
    std::vector<wxString> cells, last;
    // A read error ends the loop just as the end does; the last record before it is still
    // returned.
    for (ServiceLogReader::Item item = reader.Next(&cells, &error);
         item != ServiceLogReader::Item::End && item != ServiceLogReader::Item::Error;
         item = reader.Next(&cells, &error))
        if (item == ServiceLogReader::Item::Record)
            last = cells;
    const std::vector<wxString>& names = reader.Columns();
    // The shorter list decides: five names and three cells give three entries.
    for (size_t i = 0; i < names.size() && i < last.size(); ++i)
        record[names[i].utf8_string()] = last[i].utf8_string();
    return record;
}

std::string RecordCell(const std::map<std::string, std::string>& record, const std::string& name)
{
    const auto it = record.find(name);
    return it == record.end() || it->second.empty() ? "-" : it->second;
}
