#include "record/csv_service_journal.h"

#include <string>

#include <wx/filename.h>
#include <wx/intl.h>

#include "record/calibration_report.h"
#include "record/csv_text.h"
#include "record/record_chain.h"
#include "record/record_digest.h"
#include "record/service_history.h"
#include "record/service_log_reader.h"

namespace
{
// Bytes beyond the records' own size that a file system may take for a new block of the file.
constexpr uint64_t kCompletionSlackBytes = 8192;

size_t Utf8Size(const wxString& text)
{
    return text.utf8_str().length();
}

std::string Utf8Of(const wxString& text)
{
    const wxScopedCharBuffer buf = text.utf8_str();
    return std::string(buf.data(), buf.length());
}

// For a completion that could not be recorded after its start was: what the operation did.
wxString CompletionMissingText(const OperationOutcome& outcome)
{
    const wxString writes = FormatWrites(outcome.writes);
    // TRANSLATORS: the completion of an operation could not be recorded; the log holds only its
    // start, which reads as interrupted. %1: result (done, failed, ...), %2: the writes with
    // their states.
    return wxString::Format(_("Der Vorgang ist beendet (%s), im Serviceprotokoll steht aber nur "
                              "sein Beginn. Schreibvorgaenge: %s"),
                            OperationResultName(outcome.result),
                            writes.empty() ? wxString(wxT("-")) : writes);
}

wxString CellOf(const std::vector<wxString>& columns, const std::vector<wxString>& cells,
                const wxChar* name)
{
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
        if (columns[i] == name)
            return cells[i];
    return wxString();
}

// Keeps, per transmitter, its last calibration that was done.
class LastCalibrationSink : public ServiceHistorySink
{
public:
    void OnRecord(const std::vector<wxString>& columns, const std::vector<wxString>& cells) override
    {
        const wxString operation = CellOf(columns, cells, wxT("operation"));
        if ((operation != wxT("calibration") && operation != wxT("two-point-calibration")) ||
            CellOf(columns, cells, wxT("result")) != wxT("done"))
            return;
        LastCalibration c;
        c.serialNumber =
            wxString(CellOf(columns, cells, wxT("serial_number"))).Trim(true).Trim(false);
        if (c.serialNumber.empty())
            return;
        c.transmitterType = CellOf(columns, cells, wxT("transmitter_type"));
        c.time = CellOf(columns, cells, wxT("time"));
        c.technician = CellOf(columns, cells, wxT("technician"));
        c.customer = CellOf(columns, cells, wxT("customer"));
        c.location = CellOf(columns, cells, wxT("location"));
        c.reportNumber = CellOf(columns, cells, wxT("report_number"));
        const wxString key = c.serialNumber.Upper();
        // In the order of the last calibrations: an earlier entry of the transmitter goes.
        for (auto it = calibrations.begin(); it != calibrations.end(); ++it)
            if (it->serialNumber.Upper() == key)
            {
                calibrations.erase(it);
                break;
            }
        calibrations.push_back(c);
    }
    std::vector<LastCalibration> calibrations;
};

// Notices only.
class NoticeSink : public ServiceHistorySink
{
public:
    void OnRecord(const std::vector<wxString>&, const std::vector<wxString>&) override {}
    void OnInterrupted(const std::vector<wxString>& found) override { notices = found; }
    std::vector<wxString> notices;
};
}  // namespace

CsvServiceJournal::CsvServiceJournal(const wxString& serviceFolder) : m_folder(serviceFolder) {}

ServiceRecordResult CsvServiceJournal::Record(const OperationOutcome& outcome,
                                              const ServiceContext& context, uint64_t roomAfter)
{
    ServiceRecordResult result;
    wxString reportName;  // as the record names it, relative to the service folder
    // A calibration or a check without adjustment that was done gets its report.
    const bool onReading = WorksOnReading(outcome.kind);
    if (onReading && outcome.result == OperationResult::Done)
    {
        result.reportWanted = true;
        result.reportWritten =
            WriteCalibrationReport(ServiceReportsFolder(m_folder), outcome, context,
                                   &result.reportPath, &result.reportError, &result.reportSha256);
        if (result.reportWritten)
        {
            reportName = wxT("reports/") + wxFileName(result.reportPath).GetFullName();
            result.reportNumber = ReportNumberOf(reportName);
        }
    }
    // Every line is chained to the one before it, as the file holds it when it is locked.
    RecordChainCells chain;
    chain.recordId = NewRecordId();
    chain.reportSha256 = result.reportSha256;
    auto makeRecord = [&](const std::string& lastLine)
    {
        chain.previousHash = PreviousHashAfter(lastLine);
        chain.recordHash.clear();
        const wxString canonical = FormatServiceRecord(outcome, context, reportName, chain);
        chain.recordHash = wxString::FromAscii(Sha256Hex(Utf8Of(canonical)).c_str());
        return FormatServiceRecord(outcome, context, reportName, chain);
    };
    if (chain.recordId.empty())
        // TRANSLATORS: the system gave no random numbers for a record's id.
        result.recordError = LogFile() + wxT(": ") +
                             _("keine Zufallszahlen fuer die Kennung des Eintrags verfuegbar");
    else
        result.recordWritten = MakeFolder(m_folder, &result.recordError) &&
                               AppendCsvRecordAfter(LogFile(), ServiceLogHeaderLine(), makeRecord,
                                                    &result.recordError, true, roomAfter);
    return result;
}

ServiceRecordResult CsvServiceJournal::AppendStarted(const OperationOutcome& outcome,
                                                     const ServiceContext& context)
{
    // The completion is about as long as the start (its writes carry a state instead of
    // "planned", the as-left values are added): room for a few such records, and for the
    // blocks a file system allocates, must stay free after the start.
    const uint64_t recordBytes = Utf8Size(FormatServiceRecord(outcome, context, wxString()));
    const TransmitterSnapshot& id = outcome.asFound.valid ? outcome.asFound : outcome.asLeft;
    m_startSerial = id.valid ? id.serialNumber : wxString();
    m_startTime = IsoLocalTime(context.when);
    return Record(outcome, context, 4 * recordBytes + kCompletionSlackBytes);
}

ServiceRecordResult CsvServiceJournal::Complete(const OperationOutcome& outcome,
                                                const ServiceContext& context,
                                                const ServiceRecordResult& started)
{
    ServiceRecordResult result = Record(outcome, context);
    if (started.recordWritten && !result.recordWritten)
    {
        // The log shows the start only: say plainly that the operation ended and what it wrote,
        // and note it beside the log where that is still possible.
        result.recordError += wxT("\n") + CompletionMissingText(outcome);
        wxString unused;
        AppendCsvRecord(UnrecordedCompletionsFile(m_folder),
                        wxT("serial_number,started,result,writes"),
                        CsvTextCell(m_startSerial) + wxT(",") + m_startTime + wxT(",") +
                            OperationResultName(outcome.result) + wxT(",") +
                            QuoteCsvCell(FormatWrites(outcome.writes)),
                        &unused);
    }
    return result;
}

HistoryRead CsvServiceJournal::StreamHistory(const wxString& serial, ServiceHistorySink* sink,
                                             wxString* error)
{
    const wxString path = LogFile();
    ServiceLogReader reader;
    if (!reader.Open(path, error))
        return HistoryRead::Failed;
    if (!IsServiceLogHeader(reader.Columns()))
    {
        // TRANSLATORS: the file in the service log's place begins with another header.
        *error = path + wxT(": ") +
                 _("die erste Zeile ist nicht die Kopfzeile dieses Protokolls; es wird nichts "
                   "angehaengt");
        return HistoryRead::NotAServiceLog;
    }
    sink->OnColumns(reader.Columns());
    UnrecordedCompletions notes;
    notes.Load(m_folder);
    InterruptedOperations interrupted;
    interrupted.SetNotes(&notes);
    std::vector<wxString> cells;
    for (;;)
    {
        switch (reader.Next(&cells, error))
        {
        case ServiceLogReader::Item::Record:
            if (RecordHasSerial(reader.Columns(), cells, serial))
            {
                interrupted.Add(reader.Columns(), cells);
                sink->OnRecord(reader.Columns(), cells);
            }
            break;
        case ServiceLogReader::Item::Skipped:
            sink->OnSkipped(reader.LineNumber(), reader.Reason());
            break;
        case ServiceLogReader::Item::End:
            sink->OnInterrupted(interrupted.Notices());
            return HistoryRead::Read;
        case ServiceLogReader::Item::Error:
            return HistoryRead::Failed;
        }
    }
}

wxString CsvServiceJournal::InterruptedOperation(const wxString& serial)
{
    if (wxString(serial).Trim(true).Trim(false).empty())
        return wxString();
    NoticeSink sink;
    wxString error;
    if (StreamHistory(serial, &sink, &error) != HistoryRead::Read || sink.notices.empty())
        return wxString();
    return sink.notices.back();
}

bool CsvServiceJournal::LastCalibrations(std::vector<LastCalibration>* calibrations,
                                         wxString* error)
{
    LastCalibrationSink sink;
    const bool read = StreamHistory(wxString(), &sink, error) == HistoryRead::Read;
    *calibrations = std::move(sink.calibrations);
    return read;
}
