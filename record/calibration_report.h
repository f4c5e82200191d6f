#pragma once
// The calibration report: one self-contained HTML page per calibration that was done (inline
// style, nothing loaded from elsewhere, laid out for A4 paper), for the technician's records
// and signature. Texts in the user-interface language through the catalogues; numbers under
// the current C locale, as on screen. Everything that came from outside the program (serial
// number, type, names, paths) is escaped. Window-free.

#include <wx/string.h>

#include "core/operation_outcome.h"
#include "record/service_record.h"

// Text made safe for HTML element content and attribute values: & < > " ' as entities, control
// characters other than tab and line feed as U+FFFD.
wxString EscapeHtml(const wxString& text);

// A file-name part made from outside text: letters A-Z a-z, digits, "-" and "." are kept,
// everything else becomes "_", and so does a leading "-" or "." (never read as an option by a
// command given the name, never a hidden file); at most 32 characters; "unknown" when nothing
// is left.
wxString SafeFileNamePart(const wxString& text);

// "<serial>_<YYYY-MM-DD>_<HHMMSS>.html" in local time.
wxString CalibrationReportFileName(const wxString& serialNumber, time_t when);

// The whole page, for a calibration or a check without adjustment. reportNumber goes into the
// header of every printed page.
wxString BuildCalibrationReport(const OperationOutcome& outcome, const ServiceContext& context,
                                const wxString& reportNumber = wxString());

// Writes the page into reportsFolder (created when missing) under CalibrationReportFileName,
// or with "_2", "_3", ... before ".html" when that name is taken; never overwrites a file. The
// name without ".html" is the report number (ReportNumberOf).
// The file is on the disk when this returns true; a file that could not be written whole is
// removed.
// sha256: when not null, the SHA-256 of the file's bytes (64 lower-case hex digits).
bool WriteCalibrationReport(const wxString& reportsFolder, const OperationOutcome& outcome,
                            const ServiceContext& context, wxString* path, wxString* error,
                            wxString* sha256 = nullptr);
