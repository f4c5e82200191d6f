#pragma once
// A transmitter's records from two places, the laptop's journal and the fleet database, as
// one list for the history window: each record once, marked where it is kept. Window-free and
// pure.
//
// Records are the same when their record_id is; a journal line of an older program (without a
// record_id) is the same as the fleet's record with its time, serial number, operation and
// result (the fleet gave it a name-based id when it was uploaded). Times compare as instants:
// the journal writes its own offset, the server its session's.

#include <map>
#include <vector>

#include <wx/string.h>

#include "record/service_log.h"

enum class RecordPlace
{
    LocalOnly,
    FleetOnly,
    Both,
};

struct MergedRecord
{
    RecordPlace place = RecordPlace::LocalOnly;
    // Cells by column name (the journal's, for a record in both, plus the fleet's "computer").
    std::map<wxString, wxString> cells;

    // The cell of column, "" when it has none.
    wxString Cell(const wxString& column) const;
};

// Every record of local and fleet, oldest first (by the recorded instant; equal times keep
// the journal's order, then the fleet's).
std::vector<MergedRecord> MergeHistories(const ServiceLogTable& local,
                                         const ServiceLogTable& fleet);

// The report file a journal's report cell names inside serviceFolder ("reports/<name>.html"),
// or "" when it names none or any other place.
wxString LocalReportFile(const wxString& serviceFolder, const wxString& reportCell);
