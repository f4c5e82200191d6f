/*
 * Turns the outcome of one operation on a transmitter into one CSV line of the service log, and
 * supplies the column names that line is written and read back under. The table kColumns drives
 * it: header line, name list and text flags are derived from it, and FormatServiceRecord pushes
 * its cells in the same order, matched by position alone. MakeServiceContext gathers the time,
 * user and settings beforehand, and the chain cells are passed in ready made. The enum-to-word
 * functions give the fixed, untranslated words stored in the file. Nothing here opens or writes a
 * file.
 */
#include "record/service_record.h"

#include <algorithm>

#include <cmath>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/utils.h>

#include "core/calibration_due.h"
#include "record/csv_text.h"

namespace
{

// One entry per cell of a record. The order is part of the file format: IsServiceLogHeader and
// ServiceLogReader::Open accept an older header only when it is the start of this list, so a new
// column goes at the end, together with its push at the end of FormatServiceRecord.
struct Column
{
    // Goes into the header line unquoted, so it must hold no comma, quote or line break.
    const wxChar* name;
    bool text;  // outside text: neutralised
};

// File order. Units: ppm, seconds; offset and gain are the words as stored (gain 32768 = 1).
const Column kColumns[] = {
    {wxT("time"), false},
    {wxT("program_version"), true},
    {wxT("computer_user"), true},
    {wxT("technician"), true},
    {wxT("port"), true},
    {wxT("device"), true},
    {wxT("interface_firmware"), true},
    {wxT("transmitter_type"), true},
    {wxT("serial_number"), true},
    {wxT("range_low_ppm"), false},
    {wxT("range_high_ppm"), false},
    {wxT("operation"), false},
    {wxT("result"), false},
    {wxT("reason"), true},
    {wxT("found_reading_ppm"), false},
    {wxT("found_offset"), false},
    {wxT("found_gain"), false},
    {wxT("found_point_low_ppm"), false},
    {wxT("found_point_high_ppm"), false},
    {wxT("found_last_calibration"), true},
    {wxT("found_interval_s"), false},
    {wxT("reference_ppm"), false},
    {wxT("new_interval_s"), false},
    {wxT("left_reading_ppm"), false},
    {wxT("left_offset"), false},
    {wxT("left_gain"), false},
    {wxT("left_point_low_ppm"), false},
    {wxT("left_point_high_ppm"), false},
    {wxT("left_last_calibration"), true},
    {wxT("left_interval_s"), false},
    {wxT("writes"), false},
    {wxT("report"), true},
    // How settled the reading of a calibration or verification was, over which window.
    {wxT("stability"), false},
    {wxT("window_s"), false},
    {wxT("window_mean_ppm"), false},
    {wxT("window_sd_ppm"), false},
    {wxT("window_slope_ppm_per_min"), false},
    {wxT("window_readings"), false},
    // The reference gas, the conditions and the verdicts against the tolerance.
    {wxT("gas_id"), true},
    {wxT("gas_uncertainty_ppm"), false},
    {wxT("gas_expiry"), true},
    {wxT("gas_expired_confirmed"), false},
    {wxT("pressure_hpa"), false},
    {wxT("temperature_c"), false},
    {wxT("tolerance_ppm"), false},
    {wxT("found_verdict"), false},
    {wxT("left_verdict"), false},
    {wxT("report_number"), true},
    // A two-point calibration's low gas (gas 1); the columns above hold its high gas.
    {wxT("low_reference_ppm"), false},
    {wxT("low_found_reading_ppm"), false},
    {wxT("low_found_verdict"), false},
    {wxT("low_left_reading_ppm"), false},
    {wxT("low_left_verdict"), false},
    {wxT("low_gas_id"), true},
    // Whose transmitter and where it is installed (calibration and verification).
    {wxT("customer"), true},
    {wxT("location"), true},
    // Which stability rule decided, and the approach rule's figures.
    {wxT("stability_rule"), false},
    {wxT("predicted_final_ppm"), false},
    {wxT("remaining_ppm"), false},
    {wxT("seconds_to_stable"), false},
    // The hash chain (record_chain.h) and the report's SHA-256 (hex).
    {wxT("record_id"), false},
    {wxT("previous_hash"), false},
    {wxT("record_hash"), false},
    {wxT("report_sha256"), false},
};
// Bounds the lookup in IsServiceLogTextColumn. Nothing compares it with the number of cells
// FormatServiceRecord pushes; the two have to be kept equal by hand.
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, so that a leap day is its last day: January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so a negative year is shifted first to round down: -1 gives
    // -400 / 400 = era -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 0 = 1 March; 1 January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day 0 to 1970-01-01. That date
    // has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Counts the broken-down time as if it were UTC, with no time zone applied. That suits
// IsoLocalTime, which needs only the difference of two such counts. The month in tm starts at 0,
// hence the + 1.
long long SecondsOf(const wxDateTime::Tm& tm)
{
    return DaysFromCivil(tm.year, static_cast<unsigned>(tm.mon) + 1, tm.mday) * 86400LL +
           tm.hour * 3600LL + tm.min * 60LL + tm.sec;
}

// The snapshot's cells in column order from found_reading_ppm on (reading .. interval).
void AddSnapshot(std::vector<wxString>* cells, const TransmitterSnapshot& s)
{
    if (!s.valid)
    {
        // Seven empty cells, one for each value pushed below: with fewer, every later cell of the
        // record would slide under the wrong column.
        cells->insert(cells->end(), 7, wxString());
        return;
    }
    cells->push_back(FormatFileNumber(s.reading, 2));
    cells->push_back(wxString::Format(wxT("%d"), s.offset));
    cells->push_back(wxString::Format(wxT("%d"), s.gain));
    cells->push_back(wxString::Format(wxT("%d"), s.pointLow));
    cells->push_back(wxString::Format(wxT("%d"), s.pointHigh));
    cells->push_back(s.lastCalibration);
    // A negative rate means there is no value and leaves the cell empty. The field counts tenths
    // of a second, so 600 is written as 60 seconds.
    cells->push_back(s.measRateTenths >= 0 ? FormatFileNumber(s.measRateTenths / 10.0, 1)
                                           : wxString());
}

// The evidence's cells from gas_id to report_number; empty for an operation without one.
void AddEvidence(std::vector<wxString>* cells, const CalibrationEvidence& e,
                 const wxString& reportFile)
{
    if (!e.present)
    {
        // Stands for gas_id to left_verdict only. The report number below comes from the file name
        // and is pushed in either case.
        cells->insert(cells->end(), 9, wxString());
    }
    else
    {
        cells->push_back(e.gas.id);
        cells->push_back(FormatFileNumber(e.gas.uncertaintyPpm, 2));
        cells->push_back(e.gas.expiry);
        cells->push_back(e.gas.expiredConfirmed ? wxT("yes") : wxT("no"));
        cells->push_back(FormatFileNumber(e.gas.pressureHpa, 1));
        cells->push_back(FormatFileNumber(e.gas.temperatureC, 1));
        cells->push_back(FormatFileNumber(e.tolerancePpm, 2));
        cells->push_back(CheckVerdictName(e.found));
        cells->push_back(CheckVerdictName(e.left));
    }
    cells->push_back(ReportNumberOf(reportFile));
}

// The low gas of a two-point calibration, from low_reference_ppm to low_gas_id; empty for every
// other operation.
void AddLowGas(std::vector<wxString>* cells, const LowGasEvidence& low)
{
    if (!low.present)
    {
        // One empty cell for each of the six pushes below, to keep the columns after them in
        // place.
        cells->insert(cells->end(), 6, wxString());
        return;
    }
    cells->push_back(FormatFileNumber(low.reference, 2));
    cells->push_back(FormatFileNumber(low.foundReading, 2));
    cells->push_back(CheckVerdictName(low.found));
    cells->push_back(FormatFileNumber(low.leftReading, 2));
    // The verdict is written only when the as-left check was done, while the reading before it is
    // written without that condition.
    cells->push_back(low.leftCheck == AsLeftCheck::Done ? CheckVerdictName(low.left) : wxString());
    cells->push_back(low.gas.id);
}

}  // namespace

// Cuts the folders, with either kind of slash, and then the ending: "reports/A-12.html" gives
// "A-12". A name without ".html" in lower case keeps its ending, since EndsWith changes number
// only on a match; an empty path gives an empty number.
wxString ReportNumberOf(const wxString& reportFile)
{
    wxString number = reportFile.AfterLast(wxT('/')).AfterLast(wxT('\\'));
    number.EndsWith(wxT(".html"), &number);
    return number;
}

namespace
{
// The login name, looked up once: the system's lookup (getpwuid) hands every caller the same
// buffer, so threads recording at once (several transmitters) must not each ask.
wxString LoginName()
{
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait for it. The name then stays the same until the program ends.
    static const wxString name = wxGetUserId();
    return name;
}
}  // namespace

ServiceContext MakeServiceContext(const wxString& programVersion, const Settings& settings)
{
    ServiceContext context;
    context.when = std::time(nullptr);
    context.programVersion = programVersion;
    context.user = LoginName();
    const ServiceSettings service = settings.Service();
    // Without a technician in the settings, the login name stands in, so the two cells then hold
    // the same text.
    context.technician = service.technician.empty() ? context.user : service.technician;
    context.calibrationIntervalMonths = service.calibrationIntervalMonths;
    // The same instant as when, not a second look at the clock, so the two cannot differ by a
    // tick.
    context.issued = context.when;
    context.laboratory = service.laboratory;
    context.laboratoryAddress = service.laboratoryAddress;
    context.approvedBy = service.approvedBy;
    return context;
}

// Local time with its distance from UTC, such as 2025-01-01T00:30:00+01:00. Both broken-down times
// are turned into full second counts because they may fall on different days or years: here UTC is
// still at 23:30 on 31 December, and the difference is 3600 s, or 60 minutes.
wxString IsoLocalTime(time_t when)
{
    const wxDateTime t(when);
    const wxDateTime::Tm local = t.GetTm(wxDateTime::Local);
    const wxDateTime::Tm utc = t.GetTm(wxDateTime::UTC);
    // The offset is whatever separates the two broken-down times, daylight saving included.
    const long long offsetMin = (SecondsOf(local) - SecondsOf(utc)) / 60;
    // The sign is printed on its own, so hours and minutes must be positive: -210 minutes gives
    // 210 / 60 = 3 and 210 % 60 = 30, written as -03:30.
    const long long absMin = offsetMin < 0 ? -offsetMin : offsetMin;
    return wxString::Format(wxT("%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld"), local.year,
                            local.mon + 1, local.mday, local.hour, local.min, local.sec,
                            offsetMin < 0 ? '-' : '+', absMin / 60, absMin % 60);
}

// The word for the operation column. Lines already in a log keep the word they were written with,
// so renaming one splits old and new records. A value outside the listed ones gives "unknown"
// rather than an empty cell.
wxString OperationKindName(OperationKind kind)
{
    switch (kind)
    {
    case OperationKind::Calibration:
        return wxT("calibration");
    case OperationKind::FactoryReset:
        return wxT("factory-reset");
    case OperationKind::MeasurementRate:
        return wxT("measurement-rate");
    case OperationKind::AutoCalibration:
        return wxT("auto-calibration");
    case OperationKind::Verification:
        return wxT("verification");
    case OperationKind::TwoPointCalibration:
        return wxT("two-point-calibration");
    }
    return wxT("unknown");
}

wxString OperationResultName(OperationResult result)
{
    switch (result)
    {
    case OperationResult::Done:
        return wxT("done");
    case OperationResult::Refused:
        return wxT("refused");
    case OperationResult::Failed:
        return wxT("failed");
    case OperationResult::Unverified:
        return wxT("unverified");
    case OperationResult::Started:
        return wxT("started");
    case OperationResult::Interrupted:
        return wxT("interrupted");
    }
    return wxT("unknown");
}

// The word that closes each entry of the writes cell. "FAILED" is in capitals here, unlike the
// "failed" of OperationResultName, so a search that minds case has to tell them apart.
wxString WriteStateName(WriteState state)
{
    switch (state)
    {
    case WriteState::Ok:
        return wxT("ok");
    case WriteState::Failed:
        return wxT("FAILED");
    case WriteState::Unverified:
        return wxT("unverified");
    case WriteState::NotSent:
        return wxT("not-sent");
    case WriteState::Planned:
        return wxT("planned");
    }
    return wxT("unknown");
}

// Puts all writes into one cell, in the order given: bytes 01 and FF at address 0x10 of the
// customer area, written well, become "customer 0x10: 01 FF ok". Entries are parted by "; ", and
// an empty list gives an empty cell.
wxString FormatWrites(const std::vector<TransmitterWrite>& writes)
{
    wxString out;
    for (const TransmitterWrite& w : writes)
    {
        if (!out.empty())
            out += wxT("; ");
        switch (w.area)
        {
        case MemoryArea::Customer:
            out += wxT("customer");
            break;
        case MemoryArea::Factory:
            out += wxT("factory");
            break;
        case MemoryArea::Register:
            out += wxT("register");
            break;
        }
        // Two digits are the least, not the limit: 0x5 is shown as 0x05, and 0x123 keeps its
        // three.
        out += wxString::Format(wxT(" 0x%02x:"), static_cast<unsigned>(w.address));
        for (const uint8_t b : w.bytes)
            out += wxString::Format(wxT(" %02X"), static_cast<unsigned>(b));
        out += wxT(" ") + WriteStateName(w.state);
    }
    return out;
}

// Built from kColumns on the first call and kept until the program ends, so the returned reference
// stays valid and repeated calls, as in the loop of ServiceLogReader::Open, copy nothing.
const std::vector<wxString>& ServiceLogColumns()
{
    static const std::vector<wxString> names = []
    {
        std::vector<wxString> v;
        for (const Column& c : kColumns)
            v.push_back(c.name);
        return v;
    }();
    return names;
}

// True for the full header and for an older one that is its start; a changed order or an extra
// column fails. An empty list passes too, so a caller that must tell a missing header apart has to
// test for that itself. The size is compared first because std::equal would otherwise read past
// the end of ours.
bool IsServiceLogHeader(const std::vector<wxString>& columns)
{
    const std::vector<wxString>& ours = ServiceLogColumns();
    return columns.size() <= ours.size() &&
           std::equal(columns.begin(), columns.end(), ours.begin());
}

// The same flag picks CsvTextCell when a record is written and RestoreFormulaText when
// ServiceLogReader reads it. Changing it for a column also changes how the lines already in a log
// are read. An index past the table gives false.
bool IsServiceLogTextColumn(size_t column)
{
    return column < kColumnCount && kColumns[column].text;
}

// Comes without a line end, which AppendCsvRecordAfter adds. An existing file's first line is
// compared with this text byte for byte, so even a changed space would make a log count as
// foreign.
wxString ServiceLogHeaderLine()
{
    wxString line;
    for (const Column& c : kColumns)
    {
        if (!line.empty())
            line += wxT(',');
        line += c.name;
    }
    return line;
}

// Pushes one cell for each entry of kColumns, in that order, empty where there is no value. The
// count has to match exactly: the closing loop indexes kColumns by cell, and the reader skips a
// line with the wrong number of cells.
wxString FormatServiceRecord(const OperationOutcome& o, const ServiceContext& context,
                             const wxString& reportFile, const RecordChainCells& chain)
{
    // Identity from the read before the operation, else from the read after it.
    const TransmitterSnapshot& id = o.asFound.valid ? o.asFound : o.asLeft;
    wxString type;
    // When neither read succeeded, id is the invalid asLeft, and type, serial number and range
    // stay empty. Otherwise the type's text is preferred, then its number; a negative number
    // leaves the cell empty.
    if (id.valid)
    {
        if (!id.typeText.empty())
            type = id.typeText;
        else if (id.deviceType >= 0)
            type = wxString::Format(wxT("%d"), id.deviceType);
    }

    std::vector<wxString> cells;
    cells.reserve(kColumnCount);
    cells.push_back(IsoLocalTime(context.when));
    cells.push_back(context.programVersion);
    cells.push_back(context.user);
    cells.push_back(context.technician);
    cells.push_back(o.portName);
    cells.push_back(o.devicePath);
    cells.push_back(o.interfaceVersion);
    cells.push_back(type);
    cells.push_back(id.valid ? id.serialNumber : wxString());
    cells.push_back(id.valid ? FormatFileNumber(id.rangeLow) : wxString());
    cells.push_back(id.valid ? FormatFileNumber(id.rangeHigh) : wxString());
    cells.push_back(OperationKindName(o.kind));
    cells.push_back(OperationResultName(o.result));
    cells.push_back(o.reason);
    AddSnapshot(&cells, o.asFound);
    cells.push_back(FormatFileNumber(o.reference, 2));
    cells.push_back(FormatFileNumber(o.newRateSeconds, 1));
    AddSnapshot(&cells, o.asLeft);
    cells.push_back(FormatWrites(o.writes));
    cells.push_back(reportFile);
    // Only the operations that work on a reading judge its stability.
    const bool onReading = WorksOnReading(o.kind);
    const StabilityRecord& st = o.stability;
    // A reading that was not assessed still gets its verdict word, but its figures stay empty, so
    // that a default value is not taken for a measured one. Other kinds of operation leave the
    // verdict empty as well.
    const bool figures = onReading && st.verdict != StabilityVerdict::NotAssessed;
    cells.push_back(onReading ? StabilityVerdictName(st.verdict) : wxString());
    cells.push_back(figures ? FormatFileNumber(st.window, 1) : wxString());
    cells.push_back(figures ? FormatFileNumber(st.mean, 2) : wxString());
    cells.push_back(figures ? FormatFileNumber(st.sd, 2) : wxString());
    cells.push_back(figures ? FormatFileNumber(st.slope, 2) : wxString());
    cells.push_back(figures ? wxString::Format(wxT("%zu"), st.readings) : wxString());
    AddEvidence(&cells, o.evidence, reportFile);
    AddLowGas(&cells, o.evidence.low);
    cells.push_back(o.evidence.present ? o.evidence.site.customer : wxString());
    cells.push_back(o.evidence.present ? o.evidence.site.location : wxString());
    // The approach rule's figures may be NaN or infinite; such a value becomes an empty cell, not
    // a word in a number column.
    auto finite = [&](double v, int decimals)
    { return figures && std::isfinite(v) ? FormatFileNumber(v, decimals) : wxString(); };
    cells.push_back(figures ? StabilityRuleName(st.rule) : wxString());
    cells.push_back(finite(st.predictedFinal, 2));
    cells.push_back(finite(st.remaining, 2));
    cells.push_back(finite(st.secondsToStable, 1));
    // Taken as given: no hash is computed or checked here.
    cells.push_back(chain.recordId);
    cells.push_back(chain.previousHash);
    cells.push_back(chain.recordHash);
    cells.push_back(chain.reportSha256);

    wxString line;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        if (i > 0)
            line += wxT(',');
        // Cells that are not text have their line breaks flattened before quoting, because
        // ServiceLogReader::ReadLine ends a line at every line feed, even one inside quotes.
        line +=
            kColumns[i].text ? CsvTextCell(cells[i]) : QuoteCsvCell(FlattenLineBreaks(cells[i]));
    }
    return line;
}
