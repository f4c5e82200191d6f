#pragma once
// A report page written once into the reports folder: under its name, or with "_2", "_3", ...
// before ".html" when that name is taken; never over another file. Window-free.

#include <functional>

#include <wx/string.h>

// Makes reportsFolder when missing, takes the first free name from fileName, builds the page
// for its report number (the name without ".html") and writes it whole. True when the file is
// on the disk; one that could not be written whole is removed. sha256: when not null, the
// SHA-256 of the file's bytes (64 lower-case hex digits).
bool WriteReportFile(const wxString& reportsFolder, const wxString& fileName,
                     const std::function<wxString(const wxString& reportNumber)>& page,
                     wxString* path, wxString* error, wxString* sha256 = nullptr);
