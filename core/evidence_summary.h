#pragma once
// The result of a calibration or verification against its tolerance as lines for a person:
// the gas, as found and as left with reading, deviation, permitted error and verdict. The
// command line prints them, the window program's result window shows them. Window-free.

#include <vector>

#include <wx/string.h>

#include "core/operation_outcome.h"

// "label:\tvalue" lines, translated; empty when the outcome carries no evidence.
std::vector<wxString> EvidenceSummaryLines(const OperationOutcome& outcome);
