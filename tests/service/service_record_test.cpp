// One record of the service log: time with its offset, columns, values, writes, hostile text.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include <wx/config.h>
#include <wx/memconf.h>

#include "record/csv_text.h"
#include "record/service_record.h"
#include "tests/service/service_test_util.h"

using namespace svctest;

namespace
{

// The record split back into cells under the header's names.
std::map<wxString, wxString> Cells(const wxString& record)
{
    std::vector<wxString> cells;
    // EXPECT_ rather than ASSERT_ here and below: the fatal macros return without a value, which a
    // function returning a map cannot do. A failed split or a wrong cell count is reported and the
    // caller still gets a map.
    EXPECT_TRUE(SplitCsvLine(record, &cells));
    const std::vector<wxString>& names = ServiceLogColumns();
    EXPECT_EQ(cells.size(), names.size());
    std::map<wxString, wxString> byName;
    // Stops at the shorter of the two lists, so a record with too many or too few cells is
    // reported above without reading past the end of either vector.
    for (size_t i = 0; i < cells.size() && i < names.size(); ++i)
        byName[names[i]] = cells[i];
    return byName;
}

TEST(ServiceRecordTest, LocalTimeCarriesItsOffsetFromUtc)
{
    // POSIX TZ strings count the offset westwards, the opposite sign of the text: "CET-1CEST" lies
    // one hour east and gives +01:00, "<-0330>3:30" lies west and gives -03:30. The M rules switch
    // to summer time on the last Sunday of March and back on the last Sunday of October, so the
    // July time shows +02:00 and the December one +01:00.
    const struct
    {
        const char* tz;
        time_t when;
        const char* text;
    } cases[] = {
        {"UTC0", 1797334389, "2026-12-15T11:33:09+00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1797334389, "2026-12-15T12:33:09+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1783942389, "2026-07-13T13:33:09+02:00"},
        {"<-0330>3:30", 1797334389, "2026-12-15T08:03:09-03:30"},
        // Already the next year locally, still the old one in UTC.
        {"<+1345>-13:45", 1798720200, "2027-01-01T02:15:00+13:45"},
    };
    for (const auto& c : cases)
    {
        // Built inside the loop, so the destructor puts the former zone back before the next case
        // sets its own.
        TimeZone tz(c.tz);
        EXPECT_EQ(IsoLocalTime(c.when), wxString(c.text)) << c.tz;
    }
}

TEST(ServiceRecordTest, HeaderAndRecordHaveTheSameColumns)
{
    std::vector<wxString> header;
    ASSERT_TRUE(SplitCsvLine(ServiceLogHeaderLine(), &header));
    // Vector equality also fixes the order: the header line has to list the names just as
    // ServiceLogColumns() does, since Cells() pairs names and values by position.
    EXPECT_EQ(header, ServiceLogColumns());
    EXPECT_EQ(header.front(), wxT("time"));
    TimeZone tz("UTC0");
    const std::map<wxString, wxString> cells =
        Cells(FormatServiceRecord(CalibrationDone(), TestContext(), wxT("reports/x.html")));
    // The map keeps one entry per name, so its size reaches the header's only if no column name
    // occurs twice.
    EXPECT_EQ(cells.size(), header.size());
}

TEST(ServiceRecordTest, CalibrationDoneHoldsWhoWhenWhatAndAsFoundAsLeft)
{
    // The expected time cell ends in +00:00, so the zone is fixed and the result does not depend
    // on the machine's own setting.
    TimeZone tz("UTC0");
    OperationOutcome done = CalibrationDone();
    // CalibrationDone() leaves the stability part at its defaults. The numbers show the rounding:
    // the mean 1040.123 becomes 1040.12, while 1.5 and -0.25 keep no trailing zeros.
    done.stability.verdict = StabilityVerdict::Stable;
    done.stability.window = 180;
    done.stability.mean = 1040.123;
    done.stability.sd = 1.5;
    done.stability.slope = -0.25;
    done.stability.readings = 90;
    // Customer and location are outside text: a leading "=" must not become a formula.
    done.evidence.site.customer = wxT("=Stadtwerke, \"Kiel\"");
    done.evidence.site.location = wxT("Pumpwerk 3");
    std::map<wxString, wxString> c =
        Cells(FormatServiceRecord(done, TestContext(), wxT("reports/SN.html")));
    // The whole record is listed, empty cells included, so a new, renamed or dropped column must
    // be entered here too. Some cells are derived: the interval 15 comes from 150 tenths of a
    // second, and the report number SN is the report's file name without folder and extension. In
    // writes the addresses are lower-case hex and the data bytes upper-case, so 26, 12, 15 appears
    // as 1A 0C 0F. The gain 31508 is 0x7B14, sent low byte first as 14 7B.
    const std::map<wxString, wxString> expected = {
        {wxT("time"), wxT("2026-12-15T11:33:09+00:00")},
        {wxT("program_version"), wxT("V1.00.000.0001")},
        {wxT("computer_user"), wxT("tech1")},
        {wxT("technician"), wxT("Erika Muster")},
        {wxT("port"), wxT("COM7")},
        {wxT("device"), wxT("/tmp/brenta-com7")},
        {wxT("interface_firmware"), wxT("4.1")},
        {wxT("transmitter_type"), wxT("ZT123-FT")},
        {wxT("serial_number"), wxT("SN123456")},
        {wxT("range_low_ppm"), wxT("0")},
        {wxT("range_high_ppm"), wxT("2000")},
        {wxT("operation"), wxT("calibration")},
        {wxT("result"), wxT("done")},
        {wxT("reason"), wxT("")},
        {wxT("found_reading_ppm"), wxT("1040")},
        {wxT("found_offset"), wxT("0")},
        {wxT("found_gain"), wxT("32768")},
        {wxT("found_point_low_ppm"), wxT("0")},
        {wxT("found_point_high_ppm"), wxT("2000")},
        {wxT("found_last_calibration"), wxT("2010-03-05")},
        {wxT("found_interval_s"), wxT("15")},
        {wxT("reference_ppm"), wxT("1000")},
        {wxT("new_interval_s"), wxT("")},
        {wxT("left_reading_ppm"), wxT("1000")},
        {wxT("left_offset"), wxT("0")},
        {wxT("left_gain"), wxT("31508")},
        {wxT("left_point_low_ppm"), wxT("0")},
        {wxT("left_point_high_ppm"), wxT("1000")},
        {wxT("left_last_calibration"), wxT("2026-12-15")},
        {wxT("left_interval_s"), wxT("15")},
        {wxT("writes"), wxT("customer 0x58: 00 00 14 7B ok; customer 0x5e: E8 03 ok; "
                            "customer 0x80: 1A 0C 0F ok; customer 0x8c: 1A 0C 0F ok")},
        {wxT("report"), wxT("reports/SN.html")},
        {wxT("stability"), wxT("stable")},
        {wxT("window_s"), wxT("180")},
        {wxT("window_mean_ppm"), wxT("1040.12")},
        {wxT("window_sd_ppm"), wxT("1.5")},
        {wxT("window_slope_ppm_per_min"), wxT("-0.25")},
        {wxT("window_readings"), wxT("90")},
        {wxT("gas_id"), wxT("CO2-1000-LOT7")},
        {wxT("gas_uncertainty_ppm"), wxT("10")},
        {wxT("gas_expiry"), wxT("2027-06-30")},
        {wxT("gas_expired_confirmed"), wxT("no")},
        {wxT("pressure_hpa"), wxT("1013.2")},
        {wxT("temperature_c"), wxT("22.5")},
        {wxT("tolerance_ppm"), wxT("60")},
        {wxT("found_verdict"), wxT("pass")},
        {wxT("left_verdict"), wxT("pass")},
        {wxT("report_number"), wxT("SN")},
        // The low gas of a two-point calibration: none here.
        {wxT("low_reference_ppm"), wxT("")},
        {wxT("low_found_reading_ppm"), wxT("")},
        {wxT("low_found_verdict"), wxT("")},
        {wxT("low_left_reading_ppm"), wxT("")},
        {wxT("low_left_verdict"), wxT("")},
        {wxT("low_gas_id"), wxT("")},
        {wxT("customer"), wxT("'=Stadtwerke, \"Kiel\"")},
        {wxT("location"), wxT("Pumpwerk 3")},
        {wxT("stability_rule"), wxT("window")},
        {wxT("predicted_final_ppm"), wxT("")},
        {wxT("remaining_ppm"), wxT("")},
        {wxT("seconds_to_stable"), wxT("")},
        // The hash chain's cells are the journal's (record_chain.h): none from the formatter.
        {wxT("record_id"), wxT("")},
        {wxT("previous_hash"), wxT("")},
        {wxT("record_hash"), wxT("")},
        {wxT("report_sha256"), wxT("")},
    };
    // Map equality compares names and values together, so an unexpected extra column fails as
    // surely as a wrong value.
    EXPECT_EQ(c, expected);
}

// A two-point calibration: the columns of a calibration hold gas 2, the low_ columns after
// report_number gas 1.
TEST(ServiceRecordTest, TwoPointCalibrationKeepsGasOneInTheLowColumns)
{
    TimeZone tz("UTC0");
    const std::vector<wxString>& columns = ServiceLogColumns();
    const auto number = std::find(columns.begin(), columns.end(), wxT("report_number"));
    // Fatal, because the distance and the range below are computed from this iterator and would be
    // meaningless at end().
    ASSERT_NE(number, columns.end());
    const std::vector<wxString> low = {wxT("low_reference_ppm"), wxT("low_found_reading_ppm"),
                                       wxT("low_found_verdict"), wxT("low_left_reading_ppm"),
                                       wxT("low_left_verdict"),  wxT("low_gas_id")};
    // The distance counts report_number itself, hence the one added to the six low_ names. With
    // fewer than seven columns left, the range built next would run past the end.
    ASSERT_GE(static_cast<size_t>(columns.end() - number), low.size() + 1);
    // Compares a slice of the column list, so the six names must follow report_number directly and
    // in this order, not just exist somewhere.
    EXPECT_EQ(std::vector<wxString>(number + 1, number + 1 + low.size()), low);

    const std::map<wxString, wxString> c =
        Cells(FormatServiceRecord(TwoPointDone(), TestContext(), wxT("reports/SN.html")));
    // Only the cells that tell the two gases apart are listed. The first write carries four 16-bit
    // values, low byte first: E5 FF is the offset -27, 5D 74 the gain 29789 (0x745D), 90 01 the
    // lower point 400 and 40 06 the upper point 1600.
    const std::map<wxString, wxString> expected = {
        {wxT("operation"), wxT("two-point-calibration")},
        {wxT("reference_ppm"), wxT("1600")},
        {wxT("found_reading_ppm"), wxT("1790")},
        {wxT("found_verdict"), wxT("fail")},
        {wxT("left_reading_ppm"), wxT("1600")},
        {wxT("left_verdict"), wxT("pass")},
        {wxT("gas_id"), wxT("CO2-1600-LOT8")},
        {wxT("writes"), wxT("customer 0x58: E5 FF 5D 74 90 01 40 06 ok; customer 0x80: 1A 0C 0F "
                            "ok; customer 0x8c: 1A 0C 0F ok")},
        {wxT("low_reference_ppm"), wxT("400")},
        {wxT("low_found_reading_ppm"), wxT("470")},
        {wxT("low_found_verdict"), wxT("fail")},
        {wxT("low_left_reading_ppm"), wxT("401")},
        {wxT("low_left_verdict"), wxT("pass")},
        {wxT("low_gas_id"), wxT("N2-LOT3")},
    };
    // at() throws for a name that is not a column, whereas operator[] would add an empty cell; the
    // map is const, so only at() is possible here.
    for (const auto& [column, value] : expected)
        EXPECT_EQ(c.at(column), value) << column;
}

TEST(ServiceRecordTest, StabilityRuleColumns)
{
    TimeZone tz("UTC0");
    // NaN marks a number that does not exist. Its cell is expected to be empty, and so is that of
    // an infinite value, as the third case shows for the remaining ppm.
    const double nan = NAN;
    // The inputs are chosen to show the decimals: ppm values keep two at most (1000.234 gives
    // 1000.23, 1.875 gives 1.88) and seconds one (93.44 gives 93.4), with whole numbers written
    // plainly. In the last case the rule is set to Approach but the verdict is NotAssessed, and
    // the rule's cell stays empty: the verdict decides whether a rule is named.
    const struct
    {
        StabilityVerdict verdict;
        StabilityRule rule;
        double final, remaining, seconds;
        const wxChar *ruleCell, *finalCell, *remainingCell, *secondsCell;
    } cases[] = {
        {StabilityVerdict::Stable, StabilityRule::Approach, 1000.234, 1.875, 93.44, wxT("approach"),
         wxT("1000.23"), wxT("1.88"), wxT("93.4")},
        {StabilityVerdict::Stable, StabilityRule::Window, nan, nan, 180, wxT("window"), wxT(""),
         wxT(""), wxT("180")},
        // Refused after the time-out: the final value in sight, no time to stable.
        {StabilityVerdict::Unstable, StabilityRule::Approach, 1010, INFINITY, nan, wxT("approach"),
         wxT("1010"), wxT(""), wxT("")},
        {StabilityVerdict::NotAssessed, StabilityRule::Approach, nan, nan, nan, wxT(""), wxT(""),
         wxT(""), wxT("")},
    };
    for (const auto& k : cases)
    {
        // A fresh outcome for each case, so that no value of the previous one can fill a cell
        // expected to be empty.
        OperationOutcome o = CalibrationDone();
        o.stability.verdict = k.verdict;
        o.stability.rule = k.rule;
        o.stability.predictedFinal = k.final;
        o.stability.remaining = k.remaining;
        o.stability.secondsToStable = k.seconds;
        std::map<wxString, wxString> c = Cells(FormatServiceRecord(o, TestContext(), ""));
        // The streamed cells name the failing case; the table has no label of its own.
        EXPECT_EQ(c[wxT("stability_rule")], k.ruleCell) << k.ruleCell << k.finalCell;
        EXPECT_EQ(c[wxT("predicted_final_ppm")], k.finalCell) << k.ruleCell;
        EXPECT_EQ(c[wxT("remaining_ppm")], k.remainingCell) << k.ruleCell;
        EXPECT_EQ(c[wxT("seconds_to_stable")], k.secondsCell) << k.ruleCell;
    }
}

TEST(ServiceRecordTest, RefusalsAndFailuresKeepReasonWritesAndMissingValues)
{
    TimeZone tz("UTC0");
    // A refused calibration: the reason spans two lines on screen, nothing was written.
    OperationOutcome refused = CalibrationDone();
    refused.result = OperationResult::Refused;
    refused.reason = wxT("Die aktuelle Kalibration weicht zu stark ab!\nBitte pruefen!");
    // A default snapshot stands for a transmitter that was not read afterwards. Its cells must
    // come out empty rather than as zeros, which would look like real readings.
    refused.asLeft = TransmitterSnapshot();
    refused.writes.clear();
    std::map<wxString, wxString> c = Cells(FormatServiceRecord(refused, TestContext(), ""));
    EXPECT_EQ(c[wxT("result")], wxT("refused"));
    // The line break becomes a single space, which keeps the record on one line of the log.
    EXPECT_EQ(c[wxT("reason")], wxT("Die aktuelle Kalibration weicht zu stark ab! Bitte pruefen!"));
    EXPECT_EQ(c[wxT("writes")], wxT(""));
    EXPECT_EQ(c[wxT("left_gain")], wxT(""));
    EXPECT_EQ(c[wxT("left_reading_ppm")], wxT(""));
    // What was found before the refusal is still recorded; only the as-left side is blank.
    EXPECT_EQ(c[wxT("found_gain")], wxT("32768"));
    EXPECT_EQ(c[wxT("found_verdict")], wxT("pass"));
    EXPECT_EQ(c[wxT("report_number")], wxT(""));  // no report of a refusal

    // A calibration that failed at a write: no as-left check, so no as-left verdict.
    OperationOutcome broken = CalibrationDone();
    broken.result = OperationResult::Failed;
    // The as-left snapshot of CalibrationDone() stays filled in here; only the check and its
    // verdict are taken back, and the verdict's cell alone is expected to be empty.
    broken.evidence.leftCheck = AsLeftCheck::NotRun;
    broken.evidence.left = CheckVerdict::None;
    broken.evidence.found = CheckVerdict::Fail;
    // The other side of the flag: a calibration without this confirmation writes "no", as the full
    // record above shows.
    broken.evidence.gas.expiredConfirmed = true;
    c = Cells(FormatServiceRecord(broken, TestContext(), ""));
    EXPECT_EQ(c[wxT("found_verdict")], wxT("fail"));
    EXPECT_EQ(c[wxT("left_verdict")], wxT(""));
    EXPECT_EQ(c[wxT("gas_expired_confirmed")], wxT("yes"));
    EXPECT_EQ(c[wxT("gas_id")], wxT("CO2-1000-LOT7"));

    // A reset that failed at its second write: the first took effect, the second did not.
    OperationOutcome failed;
    // Built from an empty outcome and not from CalibrationDone(), so no calibration evidence is
    // present and the gas cells checked further down have nothing to show.
    failed.kind = OperationKind::FactoryReset;
    failed.result = OperationResult::Failed;
    failed.reason = wxT("Kommunikationsfehler, Daten wurden nicht vollstaendig uebertragen!");
    failed.asFound = FactorySnapshot(wxT("SN1"));
    failed.asFound.offset = -25;
    failed.asFound.reading = NAN;  // not read by a reset
    // The eight bytes are the factory values, low byte first: offset 0, gain 0x8000 = 32768, lower
    // point 0 and upper point 0x07D0 = 2000. The failed write stays in the list, so the log shows
    // how far the reset came.
    failed.writes = {
        {MemoryArea::Customer, 0x58, {0, 0, 0, 0x80, 0, 0, 0xd0, 0x07}, WriteState::Ok},
        {MemoryArea::Customer, 0x80, {1, 1, 1}, WriteState::Failed}};
    c = Cells(FormatServiceRecord(failed, TestContext(), ""));
    EXPECT_EQ(c[wxT("operation")], wxT("factory-reset"));
    EXPECT_EQ(c[wxT("result")], wxT("failed"));
    EXPECT_EQ(c[wxT("found_offset")], wxT("-25"));  // a number of ours: not neutralised
    EXPECT_EQ(c[wxT("found_reading_ppm")], wxT(""));
    EXPECT_EQ(c[wxT("writes")],
              wxT("customer 0x58: 00 00 00 80 00 00 D0 07 ok; customer 0x80: 01 01 01 FAILED"));
    // These cells are blank and not "no" or "0": blank says that the question did not arise for
    // this operation.
    for (const wxChar* column : {wxT("gas_id"), wxT("tolerance_ppm"), wxT("found_verdict"),
                                 wxT("gas_expired_confirmed"), wxT("report_number")})
        EXPECT_EQ(c[column], wxT("")) << column;  // a reset has no reference gas

    // Rate and auto-calibration.
    OperationOutcome rate;
    rate.kind = OperationKind::MeasurementRate;
    rate.result = OperationResult::Done;
    // Written with one decimal, so 15.05 appears as 15.1.
    rate.newRateSeconds = 15.05;
    rate.writes = {{MemoryArea::Customer, 0xc6, {0x96, 0x00}, WriteState::Ok}};
    c = Cells(FormatServiceRecord(rate, TestContext(), ""));
    EXPECT_EQ(c[wxT("operation")], wxT("measurement-rate"));
    EXPECT_EQ(c[wxT("new_interval_s")], wxT("15.1"));
    EXPECT_EQ(c[wxT("serial_number")], wxT(""));  // nothing read

    OperationOutcome autoCal;
    autoCal.kind = OperationKind::AutoCalibration;
    autoCal.result = OperationResult::Done;
    // The other memory area: the name in front of the address changes from customer to register,
    // and a single byte is printed without a trailing blank.
    autoCal.writes = {{MemoryArea::Register, 0xd9, {0x01}, WriteState::Ok}};
    c = Cells(FormatServiceRecord(autoCal, TestContext(), ""));
    EXPECT_EQ(c[wxT("operation")], wxT("auto-calibration"));
    EXPECT_EQ(c[wxT("writes")], wxT("register 0xd9: 01 ok"));
}

TEST(ServiceRecordTest, HostileSerialNumbersCannotActAsFormulaOrBreakTheLine)
{
    TimeZone tz("UTC0");
    // Text starting with =, - or @ gets an apostrophe in front, so that a spreadsheet shows it
    // instead of calculating it. Quotes and commas survive the split unchanged, a line break
    // becomes a blank, and markup passes as it is, since it means nothing in CSV.
    const struct
    {
        const char* serial;
        const char* cell;  // as the split line holds it (before restoring)
    } cases[] = {
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"SN\"12,34\"", "SN\"12,34\""},
        {"-2+3", "'-2+3"},
        {"@A1\nX", "'@A1 X"},
        {"<script>alert(1)</script>", "<script>alert(1)</script>"},
    };
    for (const auto& k : cases)
    {
        OperationOutcome o = CalibrationDone(wxString::FromUTF8(k.serial));
        // Covers the plus sign, the remaining formula start that the serial numbers in the table
        // do not have.
        o.asFound.typeText = wxT("+ZT");
        // The same text as the gas identifier and its expiry (both typed by a person).
        o.evidence.gas.id = wxString::FromUTF8(k.serial);
        o.evidence.gas.expiry = wxString::FromUTF8(k.serial);
        const wxString record = FormatServiceRecord(o, TestContext(), "");
        // Checked on the raw record, before splitting: one record must stay one physical line of
        // the log.
        EXPECT_EQ(record.find(wxT('\n')), wxString::npos) << k.serial;
        std::map<wxString, wxString> c = Cells(record);
        EXPECT_EQ(c[wxT("serial_number")], wxString::FromUTF8(k.cell)) << k.serial;
        EXPECT_EQ(c[wxT("gas_id")], wxString::FromUTF8(k.cell)) << k.serial;
        EXPECT_EQ(c[wxT("gas_expiry")], wxString::FromUTF8(k.cell)) << k.serial;
        EXPECT_EQ(c[wxT("report_number")], wxT(""));
        EXPECT_EQ(c[wxT("transmitter_type")], wxT("'+ZT"));
        EXPECT_EQ(c[wxT("operation")], wxT("calibration"));  // the columns did not shift
    }
}

TEST(ServiceRecordTest, TechnicianComesFromTheSettingElseTheLoginName)
{
    // Keeps the settings in memory, so neither the user's real configuration is read nor anything
    // written to disk.
    wxMemoryConfig* config = new wxMemoryConfig;
    // Set() hands back the previous configuration object, which then belongs to the caller; the
    // new one now belongs to the global slot and must not be deleted through this pointer.
    delete wxConfigBase::Set(config);
    ServiceContext c = MakeServiceContext(wxT("V1"));
    EXPECT_FALSE(c.user.empty());
    // The new configuration has no technician entry yet, so the login name stands in.
    EXPECT_EQ(c.technician, c.user);
    EXPECT_EQ(c.programVersion, wxT("V1"));
    EXPECT_NE(c.when, 0);

    config->Write(wxT("/Service/Technician"), wxT("  Erika Muster "));
    c = MakeServiceContext(wxT("V1"));
    // The blanks around the stored name are trimmed, the one inside it is kept.
    EXPECT_EQ(c.technician, wxT("Erika Muster"));
    // Takes the memory configuration out of the global slot and frees it, so later tests do not
    // see its technician. The config pointer is dangling from here on.
    delete wxConfigBase::Set(nullptr);
}

}  // namespace
