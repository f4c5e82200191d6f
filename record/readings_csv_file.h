#pragma once
// The one writer of readings CSV files (brenta-cli's `values --csv FILE` and the window's
// trend "Export..."): rows appended to what the file holds, never replacing it. An existing
// file takes rows only under the same header line; the service folder's files and the
// settings file are never written, by any name or link; every failed write or flush is
// noticed, and a row is in the file whole or not at all. Window-free; errors are texts for
// the user (the file name and the reason), never printed here.

#include <cstdio>
#include <string>

#include <wx/string.h>

#include "core/reading_series.h"

enum class ReadingsCsvStatus
{
    Ok,
    Refused,  // a file of the service record, the settings file, or one with other columns
    Failed,   // the file could not be opened or written
};

// Whether path may take readings at all, checked before anything is opened: not a file of
// serviceFolder (the log, a report) nor iniPath, by any name or link, and, when it has
// content, a header line that is one of ReadingsCsvHeader's. Refused with the reason.
ReadingsCsvStatus CheckReadingsCsvTarget(const wxString& path, const wxString& serviceFolder,
                                         const wxString& iniPath, wxString* error);

class ReadingsCsvFile
{
public:
    ReadingsCsvFile() = default;
    ~ReadingsCsvFile();
    ReadingsCsvFile(const ReadingsCsvFile&) = delete;
    ReadingsCsvFile& operator=(const ReadingsCsvFile&) = delete;

    // Opens path for appending rows under header (one line, no line end): a new or empty file
    // gets the header first. Refused when the file begins with another header, Failed when it
    // cannot be opened or written.
    ReadingsCsvStatus Open(const wxString& path, const std::string& header, wxString* error);

    // Appends one row (no line end) and flushes it, so every row is complete on disk when
    // the program is stopped. False with the reason when the write or flush failed; the file
    // is closed then and takes no further rows.
    bool WriteRow(const std::string& row, wxString* error);

    // Closes the file; false with the reason when the last flush or the close failed.
    bool Close(wxString* error);

private:
    bool Failed(int err, wxString* error);

    FILE* m_file = nullptr;
    wxString m_path;
};

// The whole series appended to path under its header (the columns the readings carry), after
// CheckReadingsCsvTarget: what the window's "Export..." writes.
ReadingsCsvStatus AppendReadingsCsv(const wxString& path, const ReadingSeries& series,
                                    const wxString& serviceFolder, const wxString& iniPath,
                                    wxString* error);
