#pragma once
// The batch summary: one HTML page for a calibration or check of several transmitters in one
// gas ("BATCH_<yyyy-mm-dd>_<hhmmss>.html" in the reports folder), one line per transmitter with
// its port, serial number, as found, as left, the verdicts and a link to its own report. The
// transmitters' own records and reports are written as for one transmitter; this page only
// gathers them. Outside text is escaped, as in the calibration report. Window-free.

#include <ctime>
#include <vector>

#include <wx/string.h>

#include "core/operation_outcome.h"
#include "record/service_record.h"
#include "record/service_store.h"

// One transmitter of the batch.
struct BatchReportRow
{
    wxString port;       // "COM7", as the technician chose it
    bool ended = false;  // an operation ran and ended: outcome and record hold it
    OperationOutcome outcome{};
    ServiceRecordResult record;
    // Why the row has no operation, or what the technician should know beside its result (the
    // port failed, the reading did not settle and nothing was written), in the user's language.
    wxString note;
};

// The row's result in the technician's words ("kalibriert", "abgelehnt", "nicht ausgefuehrt").
wxString BatchResultText(const BatchReportRow& row);

// "BATCH_<yyyy-mm-dd>_<hhmmss>.html" in local time.
wxString BatchReportFileName(time_t when);

// The whole page. reportNumber goes into the header of every printed page.
wxString BuildBatchReport(const std::vector<BatchReportRow>& rows, const ServiceContext& context,
                          const wxString& reportNumber = wxString());

// Writes the page into reportsFolder (created when missing) under BatchReportFileName, or with
// "_2", "_3", ... before ".html" when that name is taken; never overwrites a file. The file is
// on the disk when this returns true; one that could not be written whole is removed.
bool WriteBatchReport(const wxString& reportsFolder, const std::vector<BatchReportRow>& rows,
                      const ServiceContext& context, wxString* path, wxString* error);
