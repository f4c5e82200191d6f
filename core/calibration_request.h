#pragma once
// A calibration or check as a front end asks for it, and the one validator both front ends
// use: the window program checks its fields with it before its dialog closes, brenta-cli's
// answers and the window's pass it again in the core once the measuring range is known.
// Window-free. Texts are translated into the run's language when a problem is named.

#include <cmath>
#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "core/reference_gas.h"

// How a calibration or check treats the stability of the reading it uses.
enum class StabilityPolicy
{
    NotAssessed,  // take the reading as it is; the record says it was not assessed
    Ask,          // judge the reading taken after the reference was entered; ask when unsettled
    Wait,         // read every PollInterval until settled (or the time-out: refused)
};

enum class CalibrationMode
{
    Calibrate,  // correct the transmitter (writes)
    Verify,     // compare the reading with the reference and record it, write nothing
};

// One gas applied to the transmitter: its reference value and its certificate, with the
// conditions of the visit (pressure and temperature).
struct CalibrationPoint
{
    double referencePpm = NAN;
    ReferenceGas gas;
};

struct CalibrationRequest
{
    CalibrationMode mode = CalibrationMode::Calibrate;
    // In the order they are applied: one point, or gas 1 (low) and gas 2 (high).
    std::vector<CalibrationPoint> points;
    ServiceSite site;
    StabilityPolicy policy = StabilityPolicy::NotAssessed;
    double timeoutSeconds = 900;  // how long a Wait may last
};

// The limits of the gas fields (the same as brenta-cli's options).
constexpr double kMaxGasUncertaintyPpm = 1e6;
constexpr double kMinPressureHpa = 1;
constexpr double kMaxPressureHpa = 2000;
constexpr double kMinAmbientTemperatureC = -100;
constexpr double kMaxAmbientTemperatureC = 200;
// A calibration through more points than this has no write plan.
constexpr size_t kMaxCalibrationPoints = 2;

enum class RequestField
{
    Points,  // how many points for the mode
    Reference,
    GasUncertainty,
    GasExpiry,
    Pressure,
    Temperature,
};

struct RequestProblem
{
    RequestField field;
    size_t point = 0;  // index into CalibrationRequest::points
    wxString text;     // translated, for a message box or stderr
};

// Every problem of the request, in the order of its points and fields; empty: valid. A
// reference must be a positive number, inside rangeLow..rangeHigh when both are finite (the
// range is known once the transmitter was read). Optional gas figures left NaN and an empty
// expiry are fine. An expired certificate is no problem here: the operation asks about it.
std::vector<RequestProblem> ValidateCalibrationRequest(const CalibrationRequest& request,
                                                       double rangeLow = NAN,
                                                       double rangeHigh = NAN);

// The text of one field's problem.
wxString RequestProblemText(RequestField field);

// A point's fields as typed in the window (reference and gas), read by the typed-number
// grammar: an empty optional field stays NaN (""), text that is no number is a problem of
// its field. Fills *point with what could be read; appends the problems (also those of
// ValidateCalibrationRequest on the point) and returns true when there are none.
struct CalibrationPointText
{
    wxString reference;
    wxString gasId, uncertainty, expiry, pressure, temperature;
};
bool ReadCalibrationPointText(const CalibrationPointText& text, double rangeLow, double rangeHigh,
                              CalibrationPoint* point, std::vector<RequestProblem>* problems);
