#pragma once
// The file of `values --csv FILE`: rows appended to what the file holds, never replacing it.
// An existing file takes rows only under the same header line; the service folder's files and
// the settings file are never written; every failed write or flush is noticed and told.
// Window-free.

#include <cstdio>
#include <string>

#include <wx/string.h>

// Whether FILE may be written at all, checked before anything is opened: not a file of the
// service folder (the log, a report) nor the settings file, by any name or link. Prints the
// reason and returns kExitUsage, else kExitDone.
int CheckValuesCsvTarget(const wxString& path, const wxString& serviceFolder,
                         const wxString& iniPath);

class ValuesCsvFile
{
public:
    ValuesCsvFile() = default;
    ~ValuesCsvFile();
    ValuesCsvFile(const ValuesCsvFile&) = delete;
    ValuesCsvFile& operator=(const ValuesCsvFile&) = delete;

    // Opens path for appending rows under header (one line, no line end): a new or empty file
    // gets the header first. Prints the reason and returns kExitUsage when the file begins
    // with another header, kExitFailed when it cannot be opened or written; else kExitDone.
    int Open(const wxString& path, const std::string& header);

    // Appends one row (no line end) and flushes it, so every row is complete on disk when
    // Ctrl+C comes. False, with the reason printed once, when the write or flush failed.
    bool WriteRow(const std::string& row);

    // Closes the file; false (reason printed) when the last flush or the close failed.
    bool Close();

private:
    bool Failed(int err);

    FILE* m_file = nullptr;
    wxString m_path;
};
