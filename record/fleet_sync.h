#pragma once
// A laptop's service journal brought to the fleet database: every local line the server lacks,
// with its report. The journal is only read; the server only gains records, so a sync may be
// repeated, interrupted (the next one resumes) or run from two laptops at once.

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "record/fleet_store.h"
#include "record/service_log.h"

// The journal of serviceFolder as fleet records, in file order, without their reports.
// Lines without a record_id (written by an older program) get NameBasedRecordId of their
// cells, so that every sync gives them the same id. *notes: lines left out and why.
bool ReadJournalForFleet(const wxString& serviceFolder, std::vector<FleetRecord>* records,
                         std::vector<wxString>* notes, wxString* error);

// A name-based UUID (version 5, SHA-1) of text in this program's own namespace, lower case.
std::string NameBasedRecordId(const std::string& text);

// Reads the report the record names ("reports/<name>.html" in serviceFolder) into it. False
// with *note when the record names one that cannot be read or whose SHA-256 differs from the
// record's report_sha256 (the record is then sent without it).
bool LoadFleetReport(const wxString& serviceFolder, FleetRecord* record, wxString* note);

// The records of serviceFolder's journal the server lacks, in file order, without their
// reports; *local: how many the journal holds. False when the journal (fault LocalJournal) or
// the server cannot be read.
bool RecordsNotOnFleet(FleetStore& store, const wxString& serviceFolder,
                       std::vector<FleetRecord>* missing, size_t* local,
                       std::vector<wxString>* notes, FleetError* error);

// A table read from the fleet (UTF-8 cells) as a table of the service log.
ServiceLogTable FleetTableAsLog(const FleetTable& table);

struct FleetSyncResult
{
    size_t local = 0;    // records in the journal
    size_t missing = 0;  // of them, not on the server before this sync
    size_t added = 0;    // added by this sync (less than missing when another laptop was quicker)
    std::vector<wxString> notes;  // lines, reports or records left out, and why
};

// Uploads every record of the journal the server lacks. computer names this laptop.
// progress (may be empty): records sent so far, of result->missing.
bool SyncToFleet(FleetStore& store, const wxString& serviceFolder, const std::string& computer,
                 FleetSyncResult* result, FleetError* error,
                 const std::function<void(size_t sent)>& progress = {});
