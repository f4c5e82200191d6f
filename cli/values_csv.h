#pragma once
// The file of `values --csv FILE`: the shared readings CSV writer (readings_csv_file.h) with
// brenta-cli's exit statuses, its reasons told on stderr. Window-free.

#include <string>

#include <wx/string.h>

#include "record/readings_csv_file.h"

// Whether FILE may be written at all, checked before anything is opened
// (CheckReadingsCsvTarget). Prints the reason and returns kExitUsage, else kExitDone.
int CheckValuesCsvTarget(const wxString& path, const wxString& serviceFolder,
                         const wxString& iniPath);

class ValuesCsvFile
{
public:
    // ReadingsCsvFile::Open: kExitDone, kExitUsage (other columns) or kExitFailed, the reason
    // printed.
    int Open(const wxString& path, const std::string& header);
    // False, with the reason printed once, when the write or flush failed.
    bool WriteRow(const std::string& row);
    // False (reason printed) when the last flush or the close failed.
    bool Close();

private:
    ReadingsCsvFile m_file;
};
