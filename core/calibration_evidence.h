#pragma once
// What a calibration or verification adds to its outcome for the auditor: the reference gas
// and conditions, the tolerance and the verdicts as found and as left, the readings the plot
// of the report shows. Carried on OperationOutcome; window-free.

#include <cmath>
#include <vector>

#include <wx/string.h>

#include "core/reference_gas.h"
#include "core/tolerance_verdict.h"

// How the as-left check after the writes ended.
enum class AsLeftCheck
{
    NotRun,   // no writes were made (a verification, a refusal, a failed write)
    Done,     // waited, read and judged
    Skipped,  // the user skipped the wait
    Failed,   // the read after the wait failed
};

// One CO2 reading for the plot: seconds since the as-found reading, averaged ppm.
struct EvidenceReading
{
    double seconds = 0;
    double ppm = NAN;
    bool asLeft = false;  // read during or at the end of the as-left check
};

// Whose transmitter it is and where it is installed, as the technician gave them (outside
// text); the report names both and the record keeps them per transmitter.
struct ServiceSite
{
    wxString customer;
    wxString location;
};

struct CalibrationEvidence
{
    bool present = false;  // false: the operation has no evidence (a factory reset)
    ReferenceGas gas;
    ServiceSite site;
    Tolerance tolerance;        // the rule the permitted error came from
    double tolerancePpm = NAN;  // permitted error at the reference
    CheckVerdict found = CheckVerdict::None;
    AsLeftCheck leftCheck = AsLeftCheck::NotRun;
    double leftReading = NAN;  // ppm, the reading the as-left verdict judged
    CheckVerdict left = CheckVerdict::None;
    std::vector<EvidenceReading> readings;
};
