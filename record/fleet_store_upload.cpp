// Adding records to the fleet database, and finding which it has.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "record/fleet_fault.h"
#include "record/fleet_schema.h"
#include "record/fleet_store_impl.h"

namespace
{

// Upload sorts record ids through this, because a UUID written in capitals is the same UUID to the
// server.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "2026-12-15T11:33:09+01:00" (or "Z"), the journal's time form.
bool IsJournalTime(const std::string& s)
{
    const char* shape = "dddd-dd-ddTdd:dd:dd";
    // The shape takes 19 characters and the zone at least one, so the indexing and substr(19)
    // below stay inside s.
    if (s.size() < 20)
        return false;
    for (size_t i = 0; shape[i]; ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i])
            return false;
    const std::string zone = s.substr(19);
    return zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
                           std::isdigit(static_cast<unsigned char>(zone[1])) &&
                           std::isdigit(static_cast<unsigned char>(zone[2])) && zone[3] == ':' &&
                           std::isdigit(static_cast<unsigned char>(zone[4])) &&
                           std::isdigit(static_cast<unsigned char>(zone[5])));
}

// from_chars ignores the locale and stops at the first character it cannot use, so the end is
// compared too: "1,5" parses as 1, stops at the comma and is refused.
bool IsNumber(const std::string& s)
{
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Whether the server can store v in column c (an empty cell is NULL).
bool CellFits(const FleetColumn& c, const std::string& v)
{
    if (v.empty())
        return true;
    switch (c.type)
    {
    case FleetColumnType::Number:
        return IsNumber(v);
    case FleetColumnType::Timestamp:
        return IsJournalTime(v);
    case FleetColumnType::Boolean:
        return v == "yes" || v == "no";
    case FleetColumnType::Uuid:
        return IsUuidText(v);
    case FleetColumnType::Text:
        return true;
    }
    return true;
}

// RecordInsert appends "[]" to the result, so Number becomes "::float8[]". The cast tells unnest
// the element type of an array that is sent as text.
const char* Cast(FleetColumnType t)
{
    switch (t)
    {
    case FleetColumnType::Number:
        return "::float8";
    case FleetColumnType::Timestamp:
        return "::timestamptz";
    case FleetColumnType::Boolean:
        return "::boolean";
    case FleetColumnType::Uuid:
        return "::uuid";
    case FleetColumnType::Text:
        return "::text";
    }
    return "";
}

}  // namespace

namespace
{

// INSERT of a batch as one array per column (one parameter each, however many records): the
// statement is parsed and planned once, whatever the batch size. The new ids come back.
// (unnest takes at most 100 arrays: the journal has fewer columns.)
std::string RecordInsert()
{
    // Placeholders count from $1 in column order, and the computer gets the last one. Two columns,
    // a Text a and a Number b, give unnest($1::text[], $2::float8[], $3::text[]). UploadBatch must
    // fill its arrays in this same order.
    const std::vector<FleetColumn>& cols = FleetRecordColumns();
    std::string names;
    std::string arrays;
    size_t n = 1;
    for (const FleetColumn& c : cols)
    {
        names += std::string("\"") + c.name + "\", ";
        arrays += "$" + std::to_string(n++) + Cast(c.type) + "[], ";
    }
    // A record already on the server is skipped without an error and is absent from RETURNING, so
    // the row count of the answer is the number of records really added.
    return "INSERT INTO service_record (" + names + "computer) SELECT * FROM unnest(" + arrays +
           "$" + std::to_string(n) +
           "::text[]) ON CONFLICT (record_id) DO NOTHING RETURNING record_id";
}

// An array literal's element: NULL for an empty cell, else quoted with \ and " escaped.
void AppendElement(std::string* array, const std::string& v)
{
    if (array->size() > 1)
        *array += ',';
    // NULL means null only without quotes; a cell whose text is NULL is quoted below and stays
    // text.
    if (v.empty())
    {
        *array += "NULL";
        return;
    }
    *array += '"';
    for (char c : v)
    {
        if (c == '"' || c == '\\')
            *array += '\\';
        *array += c;
    }
    *array += '"';
}

std::string ReportInsert(size_t rows)
{
    std::string sql = "INSERT INTO calibration_report (record_id, sha256, html) VALUES ";
    // Row 0 uses $1 to $3, row 1 uses $4 to $6. Zero rows would give invalid SQL, so the caller
    // must pass at least one.
    for (size_t r = 0; r < rows; ++r)
        sql += (r ? ", ($" : "($") + std::to_string(3 * r + 1) + "::uuid, $" +
               std::to_string(3 * r + 2) + ", $" + std::to_string(3 * r + 3) + ")";
    return sql + " ON CONFLICT (record_id) DO NOTHING";
}

// Deadlock or serialization failure: the batch is simply tried again.
bool Retryable(const FleetError& e)
{
    return e.sqlState == "40P01" || e.sqlState == "40001";
}

}  // namespace

namespace
{

// One batch (records sorted by record_id, so that two laptops sending overlapping batches
// take their row locks in the same order) in one transaction. *added: the new ones.
bool UploadBatch(FleetStore::Impl& db, const std::vector<const FleetRecord*>& batch,
                 const std::string& computer, int timeout, size_t* added, FleetError* error)
{
    const std::vector<FleetColumn>& cols = FleetRecordColumns();
    std::vector<std::string> arrays(cols.size() + 1, "{");
    std::vector<const FleetRecord*> withReport;
    for (const FleetRecord* r : batch)
    {
        // Each record adds exactly one element to each array, NULL for a cell it lacks. unnest
        // pairs elements by position, so skipping one would shift later values to the wrong
        // records.
        for (size_t i = 0; i < cols.size(); ++i)
        {
            const auto it = r->cells.find(cols[i].name);
            AppendElement(&arrays[i], it == r->cells.end() ? std::string() : it->second);
        }
        AppendElement(&arrays[cols.size()], computer);
        if (r->hasReport)
            withReport.push_back(r);
    }
    std::vector<const char*> values;
    // The brace is appended before c_str is taken, since appending may move the buffer. The
    // pointers stay good because arrays is not changed again.
    for (std::string& a : arrays)
        values.push_back((a += '}').c_str());
    if (!db.Command("BEGIN", timeout, error))
        return false;
    Result inserted = db.Exec(RecordInsert(), values, timeout, error);
    if (!inserted)
    {
        // The ROLLBACK gets its own error object so that the INSERT's error, whose sqlState
        // decides about a retry, reaches the caller. After a stall Exec has already closed the
        // connection.
        FleetError ignored;
        if (db.conn)
            db.Command("ROLLBACK", timeout, &ignored);
        return false;
    }
    // Reports go in the same transaction as the records, so a failure here also takes back the
    // records inserted above.
    if (!withReport.empty())
    {
        std::vector<const char*> rv;
        for (const FleetRecord* r : withReport)
        {
            rv.push_back(r->cells.at("record_id").c_str());
            rv.push_back(r->reportSha256.c_str());
            rv.push_back(r->reportHtml.c_str());
        }
        if (!db.Exec(ReportInsert(withReport.size()), rv, timeout, error))
        {
            FleetError ignored;
            if (db.conn)
                db.Command("ROLLBACK", timeout, &ignored);
            return false;
        }
    }
    // *added grows only after the COMMIT, so a batch that is rolled back and tried again is not
    // counted twice.
    if (!db.Command("COMMIT", timeout, error))
        return false;
    *added += static_cast<size_t>(PQntuples(inserted.get()));
    return true;
}

}  // namespace

// Checks the cells of all records first, then sends the fitting ones. Each batch commits on its
// own: when a later one fails, the earlier ones stay on the server and in *added. *rejected is
// appended to, not cleared.
bool FleetStore::Upload(const std::vector<FleetRecord>& records, const std::string& computer,
                        size_t* added, std::vector<std::string>* rejected, FleetError* error,
                        const std::function<void(size_t sent)>& progress, size_t batchSize)
{
    *added = 0;
    std::vector<const FleetRecord*> good;
    for (const FleetRecord& r : records)
    {
        // "<record_id>: <column> \"<cell>\"" for the first cell that does not fit.
        std::string problem;
        // Tested apart from the other columns because CellFits lets an empty cell pass, and a
        // record needs its id.
        const auto id = r.cells.find("record_id");
        if (id == r.cells.end() || !IsUuidText(id->second))
            problem = "record_id \"" + (id == r.cells.end() ? std::string() : id->second) + "\"";
        for (const FleetColumn& c : FleetRecordColumns())
        {
            const auto it = r.cells.find(c.name);
            if (problem.empty() && it != r.cells.end() && !CellFits(c, it->second))
                problem = std::string(c.name) + " \"" + it->second + "\"";
        }
        // One cell the server cannot cast would make the whole batch's INSERT fail, so such a
        // record is kept out of the batches.
        if (problem.empty())
            good.push_back(&r);
        else
            rejected->push_back((id == r.cells.end() ? std::string("?") : id->second) + ": " +
                                problem);
    }
    std::sort(good.begin(), good.end(),
              [](const FleetRecord* a, const FleetRecord* b)
              { return Lower(a->cells.at("record_id")) < Lower(b->cells.at("record_id")); });
    // Zero becomes 1, as the loop below would otherwise never advance, and 2000 becomes 500, which
    // holds ReportInsert to 1500 parameters where PostgreSQL's protocol allows 65535.
    batchSize = std::max<size_t>(1, std::min<size_t>(batchSize, 500));
    for (size_t start = 0; start < good.size(); start += batchSize)
    {
        const std::vector<const FleetRecord*> batch(
            good.begin() + static_cast<long>(start),
            good.begin() + static_cast<long>(std::min(good.size(), start + batchSize)));
        bool done = false;
        // Attempts run from 0 to 3, so a batch is sent at most four times. An error that is not
        // Retryable, or a closed connection, ends the upload at once.
        for (int attempt = 0; !done; ++attempt)
        {
            done = UploadBatch(*m_impl, batch, computer, m_timeoutSeconds, added, error);
            if (!done && (attempt == 3 || !Retryable(*error) || !m_impl->conn))
                return false;
        }
        if (progress)
            progress(start + batch.size());
    }
    return true;
}

// Adds to *known without clearing it. PostgreSQL writes a uuid in lower case, whatever case was
// asked for, so callers must compare with lower-case ids.
bool FleetStore::KnownIds(const std::vector<std::string>& ids, std::set<std::string>* known,
                          FleetError* error)
{
    // As arrays of a few thousand: one round trip each, the primary key's index does the rest.
    const size_t chunk = 5000;
    for (size_t start = 0; start < ids.size(); start += chunk)
    {
        std::string array = "{";
        for (size_t i = start; i < std::min(ids.size(), start + chunk); ++i)
        {
            if (!IsUuidText(ids[i]))
                continue;  // never on the server
            array += (array.size() > 1 ? "," : "") + ids[i];
        }
        array += "}";
        Result r = m_impl->Exec(
            "SELECT record_id::text FROM service_record WHERE record_id = ANY ($1::uuid[])",
            {array.c_str()}, m_timeoutSeconds, error);
        if (!r)
            return false;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            known->insert(PQgetvalue(r.get(), i, 0));
    }
    return true;
}
