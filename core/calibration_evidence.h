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

// A two-point calibration's low gas (gas 1); the fields of CalibrationEvidence around it hold
// the high gas (gas 2).
struct LowGasEvidence
{
    bool present = false;    // false: not a two-point calibration (or its low point not taken)
    double reference = NAN;  // ppm
    ReferenceGas gas;
    double tolerancePpm = NAN;  // permitted error at the low reference
    double foundReading = NAN;  // ppm, the reading the low point was taken with
    CheckVerdict found = CheckVerdict::None;
    AsLeftCheck leftCheck = AsLeftCheck::NotRun;  // Done only after gas 1 was checked again
    double leftReading = NAN;                     // ppm
    CheckVerdict left = CheckVerdict::None;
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
    // Both gases' readings for a two-point calibration, seconds counted from gas 2's as-found
    // reading (gas 1's plateau lies before it).
    std::vector<EvidenceReading> readings;
    LowGasEvidence low;
};
