#pragma once
// The service log as the tests look at it: one map per record, from column name to cell.
// Fails the calling test when the file cannot be read or has a damaged line.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <wx/string.h>

#include "record/service_log.h"

namespace testutil
{
inline std::vector<std::map<wxString, wxString>> ServiceLogRecords(const wxString& path)
{
    ServiceLogTable table;
    wxString error;
    EXPECT_TRUE(ReadServiceLog(path, &table, &error)) << error;
    EXPECT_EQ(table.damagedLines, 0);
    std::vector<std::map<wxString, wxString>> out;
    for (const auto& row : table.rows)
    {
        std::map<wxString, wxString> record;
        for (size_t i = 0; i < row.size(); ++i)
            record[table.columns[i]] = row[i];
        out.push_back(record);
    }
    return out;
}
}  // namespace testutil
