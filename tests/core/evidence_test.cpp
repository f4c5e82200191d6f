// Tolerance verdicts, reference-gas expiry, calibration due dates and the settings object
// (window-free).

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "core/calibration_due.h"
#include "core/reference_gas.h"
#include "core/settings.h"
#include "core/tolerance_verdict.h"

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

wxDateTime Day(int y, int m, int d)
{
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d),
                      static_cast<wxDateTime::Month>(m - 1), y);
}

// A settings file held in memory.
struct MemoryConfig
{
    explicit MemoryConfig(const char* text)
    {
        wxStringInputStream in(wxString::FromUTF8(text));
        config = std::make_unique<wxFileConfig>(in);
    }
    std::unique_ptr<wxFileConfig> config;
};

}  // namespace

TEST(Tolerance, VerdictsAtAndJustBeyondTheEdges)
{
    // Defaults: 30 ppm + 3 % of the reference.
    const Tolerance t;
    struct Case
    {
        double reading, reference;
        CheckVerdict expected;
    } cases[] = {
        {1000, 1000, CheckVerdict::Pass},
        {1060, 1000, CheckVerdict::Pass},     // +60 = 30 + 30: at the edge
        {940, 1000, CheckVerdict::Pass},      // -60
        {1060.01, 1000, CheckVerdict::Fail},  // just beyond
        {939.99, 1000, CheckVerdict::Fail},
        {430, 400, CheckVerdict::Pass},  // 30 + 12 = 42
        {442, 400, CheckVerdict::Pass},
        {442.1, 400, CheckVerdict::Fail},
        {30, 0, CheckVerdict::Pass},  // zero gas: the absolute part alone
        {30.5, 0, CheckVerdict::Fail},
        {kNaN, 1000, CheckVerdict::None},  // no reading: not judged
        {1000, kNaN, CheckVerdict::None},
    };
    for (const Case& c : cases)
    {
        const double permitted = PermittedError(t, c.reference);
        EXPECT_EQ(JudgeReading(c.reading, c.reference, permitted), c.expected)
            << c.reading << " against " << c.reference << " +- " << permitted;
    }
    // A decimal tolerance is held exactly at its edge too: 0.1 + 0.2 % of 500 = 1.1.
    const Tolerance fine{0.1, 0.2};
    EXPECT_EQ(JudgeReading(501.1, 500, PermittedError(fine, 500)), CheckVerdict::Pass);
    EXPECT_EQ(JudgeReading(501.11, 500, PermittedError(fine, 500)), CheckVerdict::Fail);
    EXPECT_EQ(CheckVerdictName(CheckVerdict::Pass), wxT("pass"));
    EXPECT_EQ(CheckVerdictName(CheckVerdict::Fail), wxT("fail"));
    EXPECT_EQ(CheckVerdictName(CheckVerdict::None), wxString());
}

TEST(Tolerance, SettingsWithDefaults)
{
    MemoryConfig none("");
    const Tolerance d = LoadTolerance(none.config.get());
    EXPECT_EQ(d.absPpm, 30);
    EXPECT_EQ(d.relPercent, 3);
    // One measurement interval of the transmitter; 15 s when it is unknown.
    EXPECT_EQ(LoadVerifyDelay(none.config.get(), 600), 60);
    EXPECT_EQ(LoadVerifyDelay(none.config.get(), -1), 15);

    MemoryConfig set("[Calibration]\nToleranceAbs=12,5\nToleranceRel=1.5\nVerifyDelay=2\n");
    const Tolerance s = LoadTolerance(set.config.get());
    EXPECT_EQ(s.absPpm, 12.5);
    EXPECT_EQ(s.relPercent, 1.5);
    EXPECT_EQ(LoadVerifyDelay(set.config.get(), 600), 2);

    // Nonsense falls back to the defaults rather than to 0 (which would fail everything).
    MemoryConfig bad("[Calibration]\nToleranceAbs=-3\nToleranceRel=abc\nVerifyDelay=-1\n");
    EXPECT_EQ(LoadTolerance(bad.config.get()).absPpm, 30);
    EXPECT_EQ(LoadTolerance(bad.config.get()).relPercent, 3);
    EXPECT_EQ(LoadVerifyDelay(bad.config.get(), 150), 15);
}

TEST(ReferenceGas, ExpiryAndRememberedGas)
{
    ReferenceGas gas;
    gas.expiry = wxT("2026-12-15");
    EXPECT_FALSE(IsGasExpired(gas, Day(2026, 12, 15)));  // valid through its expiry day
    EXPECT_TRUE(IsGasExpired(gas, Day(2026, 12, 16)));
    gas.expiry = wxT("");
    EXPECT_FALSE(IsGasExpired(gas, Day(2030, 1, 1)));
    for (const wxChar* bad :
         {wxT("2026-02-30"), wxT("2026-13-01"), wxT("15.12.2026"), wxT("2026-1-5"), wxT("soon")})
    {
        wxDateTime d;
        EXPECT_FALSE(ParseIsoDate(bad, &d)) << bad;
    }

    MemoryConfig config("");
    ReferenceGas used;
    used.id = wxT("=cmd|' /C calc'!A0, \"lot\" 7");
    used.uncertaintyPpm = 12.5;
    used.expiry = wxT("2027-03-31");
    used.pressureHpa = 1013;
    SaveReferenceGas(config.config.get(), used);
    const ReferenceGas back = LoadReferenceGas(config.config.get());
    EXPECT_EQ(back.id, used.id);
    EXPECT_EQ(back.uncertaintyPpm, 12.5);
    EXPECT_EQ(back.expiry, used.expiry);
    EXPECT_TRUE(std::isnan(back.pressureHpa));  // conditions are not remembered
}

TEST(CalibrationDue, FromTheLastCustomerCalibration)
{
    struct Case
    {
        const wxChar* last;
        int months;
        bool known;
        const wxChar* date;
        bool overdue;
    } cases[] = {
        {wxT("2026-01-15"), 12, true, wxT("2027-01-15"), false},
        {wxT("2025-12-15"), 12, true, wxT("2026-12-15"), false},  // due today: not yet overdue
        {wxT("2025-12-14"), 12, true, wxT("2026-12-14"), true},
        {wxT("2026-01-31"), 1, true, wxT("2026-02-28"), true},  // month end kept
        {wxT("2023-11-30"), 3, true, wxT("2024-02-29"), true},  // leap year
        {wxT("2026-06-10"), 0, false, wxT(""), false},          // no interval set
        {wxT("factory"), 12, false, wxT(""), false},            // no customer calibration
        {wxT(""), 12, false, wxT(""), false},
    };
    for (const Case& c : cases)
    {
        const CalibrationDue due = ComputeCalibrationDue(c.last, c.months, Day(2026, 12, 15));
        EXPECT_EQ(due.known, c.known) << c.last;
        EXPECT_EQ(due.date, wxString(c.date)) << c.last;
        EXPECT_EQ(due.overdue, c.overdue) << c.last;
    }
    MemoryConfig set("[Service]\nCalibrationIntervalMonths=12\n");
    MemoryConfig bad("[Service]\nCalibrationIntervalMonths=1.5\n");
    EXPECT_EQ(CalibrationIntervalMonths(set.config.get()), 12);
    EXPECT_EQ(CalibrationIntervalMonths(bad.config.get()), 0);
}

// The settings object hands out what the per-subsystem readers make of its store: the same
// keys and defaults, nonsense falling back, the [Service] texts trimmed, the gas remembered.
TEST(Settings, TypedValuesFromOneStore)
{
    MemoryConfig set("[Calibration]\nToleranceAbs=12,5\nVerifyDelay=2\nStableBand=8\n"
                     "GasId=LOT-9\n[Service]\nCalibrationIntervalMonths=12\n"
                     "Technician=  Erika Muster \nLaboratory=Lab 1\nApprovedBy= A. B.\n");
    const Settings settings(set.config.get());
    EXPECT_EQ(settings.Store(), set.config.get());
    EXPECT_EQ(settings.GetTolerance().absPpm, 12.5);
    EXPECT_EQ(settings.GetTolerance().relPercent, 3);  // not set: the default
    EXPECT_EQ(settings.VerifyDelay(600), 2);
    EXPECT_EQ(settings.Stability().band, 8);
    EXPECT_EQ(settings.CalibrationInterval(), 12);
    const ServiceSettings service = settings.Service();
    EXPECT_EQ(service.technician, wxT("Erika Muster"));
    EXPECT_EQ(service.laboratory, wxT("Lab 1"));
    EXPECT_EQ(service.laboratoryAddress, wxString());
    EXPECT_EQ(service.approvedBy, wxT("A. B."));
    EXPECT_EQ(service.calibrationIntervalMonths, 12);
    EXPECT_EQ(settings.LastGas().id, wxT("LOT-9"));

    // What the window remembers is what the next dialog starts with.
    ReferenceGas gas;
    gas.id = wxT("LOT-10");
    gas.uncertaintyPpm = 7.5;
    gas.expiry = wxT("2027-01-31");
    settings.RememberGas(gas);
    EXPECT_EQ(settings.LastGas().id, wxT("LOT-10"));
    EXPECT_EQ(settings.LastGas().uncertaintyPpm, 7.5);
    EXPECT_EQ(settings.LastGas().expiry, wxT("2027-01-31"));

    // Nothing installed and none given: every value its default, nothing written anywhere.
    wxConfigBase* previous = wxConfigBase::Set(nullptr);
    const Settings none;
    EXPECT_EQ(none.Store(), nullptr);
    EXPECT_EQ(none.GetTolerance().absPpm, 30);
    EXPECT_EQ(none.CalibrationInterval(), 0);
    EXPECT_TRUE(none.Service().technician.empty());
    none.RememberGas(gas);
    EXPECT_TRUE(none.LastGas().id.empty());
    wxConfigBase::Set(previous);
}
