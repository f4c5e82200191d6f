#pragma once
// The program's settings as typed values, behind one object: each program makes it once at
// its start (Settings::Load) and hands it to what needs it: the connection, the session
// (stability, tolerance, the as-left delay, the calibration interval), the window (the last
// reference gas) and the record (the service fields). The keys and defaults are those of the
// INI file; a value missing, not a number or out of its range falls back to its default, as
// the Load* functions of each subsystem define. Window-free.
//
// The object reads the store when asked, so that what the window writes into it while the
// program runs (the remembered gas) counts at the next operation.

#include <memory>
#include <vector>

#include <wx/string.h>

#include "core/reference_gas.h"
#include "core/stability.h"
#include "core/tolerance_verdict.h"

class wxConfigBase;

// [Service]: who signs the records and reports, and how often a transmitter is due.
struct ServiceSettings
{
    wxString technician;  // Technician, trimmed; "" when not set
    wxString laboratory;  // Laboratory, LaboratoryAddress, ApprovedBy, trimmed
    wxString laboratoryAddress;
    wxString approvedBy;
    int calibrationIntervalMonths = 0;  // CalibrationIntervalMonths; 0: no due dates
};

class Settings
{
public:
    // store: not owned, must outlive the object; null: the store the program installed,
    // looked up at each read (none installed: every value its default).
    explicit Settings(wxConfigBase* store = nullptr) : m_store(store) {}
    // The settings of this run: the store the program installed at its start.
    static Settings Load();

    wxConfigBase* Store() const;

    // The same settings from a private copy of the store as it is now, for a worker thread
    // (a store has no lock; the owning thread keeps using the original). Later changes of the
    // original are not seen, and what is remembered into the copy (RememberGas) stays there.
    // Each worker takes its own: copies of the returned object share its store. Call it on the
    // thread that owns the store.
    Settings Snapshot() const;

    // [Calibration] StableWindow, StableBand, StableDrift, PollInterval, StableRule.
    StabilitySettings Stability() const;
    // [Calibration] ToleranceAbs, ToleranceRel.
    Tolerance GetTolerance() const;
    // [Calibration] VerifyDelay, seconds; default one measurement interval (rateTenths).
    double VerifyDelay(int rateTenths) const;
    // [Service] CalibrationIntervalMonths (0: none).
    int CalibrationInterval() const;
    ServiceSettings Service() const;
    // [Calibration] GasId, GasUncertainty, GasExpiry: the last gas used, and remembering it.
    ReferenceGas LastGas() const;
    void RememberGas(const ReferenceGas& gas) const;
    // [Batch] Ports: the ports chosen in the window for several transmitters, as a comma list
    // ("COM3,COM4"; blanks around a name and empty entries dropped), and remembering them
    // (written at once).
    std::vector<wxString> BatchPorts() const;
    void RememberBatchPorts(const std::vector<wxString>& ports) const;
    // [Batch] Timeout: seconds each transmitter of a batch may take to settle before it is
    // left unwritten; default 900, at least 1.
    double BatchTimeout() const;
    // [Fleet] Database: the shared service record's libpq connection URI or string, trimmed;
    // "" when the laptop keeps its record to itself.
    wxString FleetDatabase() const;

private:
    wxConfigBase* m_store;
    std::shared_ptr<wxConfigBase> m_copy;  // the store of a snapshot (m_store points to it)
};

// A number setting under either decimal separator; fallback when the store is null, the
// entry missing or not a finite number. The one reader of numbers from the settings.
double ReadSettingNumber(wxConfigBase* config, const wxString& path, double fallback);
