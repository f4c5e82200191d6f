/*
 * Carries a service folder's journal to the fleet database and turns tables read from there into
 * log tables. A sync reads the journal into records, gives an id to lines that have none, asks the
 * store which ids it knows, loads the reports of the remaining records and uploads those. The ids
 * tie the steps together: they are lower case and unique within one reading before the store is
 * asked. Trouble with a single line, report or value becomes a note and the sync goes on, while an
 * unreadable journal or a failed query or upload ends it.
 */
#include "record/fleet_sync.h"

#include <cstdio>
#include <map>
#include <set>

#include <openssl/evp.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "record/record_file.h"
#include "record/service_log.h"

namespace
{

// This program's namespace for name-based record ids (a fixed random UUID).
const unsigned char kNamespace[16] = {0x6b, 0x1e, 0x0c, 0x52, 0x93, 0x4f, 0x4d, 0x2a,
                                      0xa4, 0x61, 0x0f, 0x7d, 0x35, 0xc8, 0x9e, 0x10};

// Two lower-case digits per byte, high half first: 0x5a gives "5a". The case matters, as a
// checksum made here is compared with lower-cased text.
std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i)
    {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Returns the raw digest bytes, not hex digits; the explicit size keeps zero bytes inside the
// string. With prefixSize 0, prefix may be null.
std::string Digest(const EVP_MD* md, const unsigned char* prefix, size_t prefixSize,
                   const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    if (prefixSize)
        EVP_DigestUpdate(ctx, prefix, prefixSize);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, out, &size);
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<char*>(out), size);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text a line's id is made from: its cells (UTF-8) without the empty ones at the end (a
// log read with more columns than its older lines had gives the same text), unit-separated.
std::string LineText(const std::vector<std::string>& cells)
{
    // The cells a, empty, b, empty give n = 3. The empty one in the middle stays, so that a value
    // in another column gives another text.
    size_t n = cells.size();
    while (n > 0 && cells[n - 1].empty())
        --n;
    std::string text;
    for (size_t i = 0; i < n; ++i)
    {
        if (i)
            text += '\x1f';
        text += cells[i];
    }
    return text;
}

std::string Utf8(const wxString& s)
{
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

// The report cell's file inside the service folder, or "" when it names none or another
// place than reports/<name>.html.
wxString ReportPath(const wxString& serviceFolder, const std::string& cell)
{
    const std::string prefix = "reports/";
    if (cell.compare(0, prefix.size(), prefix) != 0)
        return wxString();
    const std::string name = cell.substr(prefix.size());
    // After the prefix, "../x.html" would lead out of the reports folder and "a/b.html" below it,
    // hence a separator, colon or double dot yields an empty path.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
        name.find("..") != std::string::npos)
        return wxString();
    return wxFileName(ServiceReportsFolder(serviceFolder), wxString::FromUTF8(name)).GetFullPath();
}

}  // namespace

std::string NameBasedRecordId(const std::string& text)
{
    // Fetched once: an implicit fetch per line costs more than the hash.
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    // The namespace bytes go in front of the text. Changing them, or the form of LineText, would
    // give older lines new ids, and the next sync would add them a second time.
    std::string h = Digest(sha1, kNamespace, sizeof kNamespace, text);
    unsigned char b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = static_cast<unsigned char>(h[static_cast<size_t>(i)]);
    // Keeps the low four bits and sets the high ones: 0xc7 becomes 0x57. The next line keeps six
    // bits, so 0xff becomes 0xbf.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x50);  // version 5
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    const std::string x = Hex(b, 16);
    return x.substr(0, 8) + "-" + x.substr(8, 4) + "-" + x.substr(12, 4) + "-" + x.substr(16, 4) +
           "-" + x.substr(20);
}

bool ReadJournalForFleet(const wxString& serviceFolder, std::vector<FleetRecord>* records,
                         std::vector<wxString>* notes, wxString* error)
{
    ServiceLogTable table;
    if (!ReadServiceLog(ServiceLogFile(serviceFolder), &table, error))
        return false;
    if (table.damagedLines > 0)
        notes->push_back(
            wxString::Format(_("%d unvollstaendige Zeilen im Serviceprotokoll nicht uebertragen"),
                             table.damagedLines));
    std::vector<std::string> columns;
    for (const wxString& c : table.columns)
        columns.push_back(Utf8(c));
    const int idColumn = table.ColumnIndex(wxT("record_id"));
    std::map<std::string, int> seen;  // line text -> how often so far
    std::set<std::string> ids;
    std::vector<std::string> cells;
    for (const std::vector<wxString>& row : table.rows)
    {
        cells.clear();
        // Cells beyond the named columns are dropped, so columns[i] below stays in range. A short
        // row gives fewer cells, which is why idColumn is checked against their number.
        for (size_t i = 0; i < row.size() && i < columns.size(); ++i)
            cells.push_back(Utf8(row[i]));
        std::string id = idColumn >= 0 && static_cast<size_t>(idColumn) < cells.size()
                             ? Lower(cells[static_cast<size_t>(idColumn)])
                             : std::string();
        if (id.empty())
        {
            // Two identical older lines are two records: the repeat count keeps them apart.
            const std::string text = LineText(cells);
            // The first such line gets the id of the plain text, the second that of the text plus
            // \x1e and "1". The count follows file order, so a later sync gives the same ids
            // again.
            const int repeat = seen[text]++;
            id = NameBasedRecordId(repeat ? text + '\x1e' + std::to_string(repeat) : text);
        }
        if (!ids.insert(id).second)
        {
            notes->push_back(wxString::Format(
                _("Eintrag %s steht mehrfach im Serviceprotokoll; nur der erste wird uebertragen"),
                wxString::FromUTF8(id)));
            continue;
        }
        FleetRecord r;
        // Moves the texts out of cells, so it must come after LineText has read them.
        for (size_t i = 0; i < cells.size(); ++i)
            if (!cells[i].empty())  // an empty cell is NULL on the server either way
                r.cells.emplace(columns[i], std::move(cells[i]));
        // Replaces the cell by the lower-cased or derived id. The later at("record_id") calls rely
        // on its being present.
        r.cells["record_id"] = id;
        records->push_back(std::move(r));
    }
    return true;
}

// False costs the report, not the record, which is left as it was. True also covers a record that
// names no report.
bool LoadFleetReport(const wxString& serviceFolder, FleetRecord* record, wxString* note)
{
    const auto cell = record->cells.find("report");
    if (cell == record->cells.end() || cell->second.empty())
        return true;
    const wxString path = ReportPath(serviceFolder, cell->second);
    RecordFile file;
    uint64_t size = 0;
    wxString why;
    std::string html;
    bool ok = !path.empty() && file.Open(path, RecordFile::Mode::ReadExisting, &why) &&
              file.Size(&size, &why) && size < (64u << 20);
    if (ok)
    {
        html.resize(static_cast<size_t>(size));
        ok = size == 0 || file.ReadAt(0, &html[0], html.size(), &why);
    }
    if (!ok)
    {
        *note =
            wxString::Format(_("Bericht %s nicht lesbar, Eintrag ohne Bericht uebertragen: %s"),
                             wxString::FromUTF8(cell->second),
                             path.empty() ? wxString(_("kein Bericht im Ordner reports")) : why);
        return false;
    }
    // The string Digest returns lives until the end of the whole statement, so the pointer holds
    // while Hex reads its 32 bytes.
    const std::string sha = Hex(
        reinterpret_cast<const unsigned char*>(Digest(EVP_sha256(), nullptr, 0, html).data()), 32);
    // Without a recorded checksum there is nothing to compare, and the report goes out with the
    // one computed here.
    const auto recorded = record->cells.find("report_sha256");
    if (recorded != record->cells.end() && !recorded->second.empty() &&
        Lower(recorded->second) != sha)
    {
        *note = wxString::Format(_("Bericht %s wurde nach dem Eintrag veraendert (SHA-256 "
                                   "weicht ab); Eintrag ohne Bericht uebertragen"),
                                 wxString::FromUTF8(cell->second));
        return false;
    }
    record->hasReport = true;
    record->reportSha256 = sha;
    record->reportHtml = std::move(html);
    return true;
}

bool RecordsNotOnFleet(FleetStore& store, const wxString& serviceFolder,
                       std::vector<FleetRecord>* missing, size_t* local,
                       std::vector<wxString>* notes, FleetError* error)
{
    std::vector<FleetRecord> records;
    wxString why;
    if (!ReadJournalForFleet(serviceFolder, &records, notes, &why))
    {
        error->fault = FleetFault::LocalJournal;
        error->message = why;
        return false;
    }
    *local = records.size();
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const FleetRecord& r : records)
        ids.push_back(r.cells.at("record_id"));
    std::set<std::string> known;
    if (!store.KnownIds(ids, &known, error))
        return false;
    missing->clear();
    // The lookup compares plain text, which works because both sides are lower case. KnownIds
    // skips an id that is no UUID, so such a record lands in *missing and Upload rejects it.
    for (FleetRecord& r : records)
        if (!known.count(r.cells.at("record_id")))
            missing->push_back(std::move(r));
    return true;
}

ServiceLogTable FleetTableAsLog(const FleetTable& table)
{
    ServiceLogTable log;
    for (const std::string& c : table.columns)
        log.columns.push_back(wxString::FromUTF8(c));
    for (const std::vector<std::string>& row : table.rows)
    {
        std::vector<wxString> cells;
        for (const std::string& c : row)
            cells.push_back(wxString::FromUTF8(c));
        log.rows.push_back(std::move(cells));
    }
    return log;
}

bool SyncToFleet(FleetStore& store, const wxString& serviceFolder, const std::string& computer,
                 FleetSyncResult* result, FleetError* error,
                 const std::function<void(size_t sent)>& progress)
{
    *result = FleetSyncResult();
    std::vector<FleetRecord> missing;
    if (!RecordsNotOnFleet(store, serviceFolder, &missing, &result->local, &result->notes, error))
        return false;
    // Runs after the query, so that report files are read just for records the server lacks. The
    // loaded reports stay in memory until the upload ends.
    for (FleetRecord& r : missing)
    {
        wxString note;
        if (!LoadFleetReport(serviceFolder, &r, &note))
            result->notes.push_back(note);
    }
    result->missing = missing.size();
    std::vector<std::string> rejected;
    // The result is filled in either way: after a failure added holds what earlier batches
    // committed, and rejected records still become notes before ok is returned.
    const bool ok = store.Upload(missing, computer, &result->added, &rejected, error, progress);
    for (const std::string& r : rejected)
        result->notes.push_back(wxString::Format(
            _("Eintrag nicht uebertragen, ein Wert passt nicht zu seiner Spalte: %s"),
            wxString::FromUTF8(r)));
    return ok;
}
