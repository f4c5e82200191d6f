// What the fleet's records tell: a transmitter's history and the calibrations due.
#include <cctype>

#include "record/fleet_fault.h"
#include "record/fleet_schema.h"
#include "record/fleet_store_impl.h"

namespace
{

// NULL becomes the empty string, the reverse of the upload, which sends empty cells as NULL. The
// text is copied and so outlives the PGresult.
std::string Cell(const PGresult* r, int row, int col)
{
    return PQgetisnull(r, row, col) ? std::string() : std::string(PQgetvalue(r, row, col));
}

}  // namespace

bool FleetStore::History(const std::string& serial, FleetTable* out, FleetError* error)
{
    *out = FleetTable();
    std::string sql = "SELECT ";
    // The names and the select list grow in the same loop, so columns[j] names cell j of a row.
    // After a failed query *out has its columns but no rows.
    for (const FleetColumn& c : FleetRecordColumns())
    {
        sql += FleetColumnAsText(c) + ", ";
        out->columns.push_back(c.name);
    }
    sql += "computer FROM service_record";
    out->columns.push_back("computer");
    std::vector<const char*> values;
    // An empty serial leaves out the WHERE and gives the records of all transmitters.
    if (!serial.empty())
    {
        // Both sides are trimmed and lower-cased, so " ab-12 " finds "AB-12".
        sql += " WHERE lower(btrim(serial_number)) = lower(btrim($1))";
        values.push_back(serial.c_str());
    }
    // record_id settles the order of records with the same time, so that repeated calls list them
    // alike.
    sql += " ORDER BY \"time\", record_id";
    Result r = m_impl->Exec(sql, values, m_timeoutSeconds, error);
    if (!r)
        return false;
    const int rows = PQntuples(r.get());
    const int cols = PQnfields(r.get());
    out->rows.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
    {
        std::vector<std::string> row;
        row.reserve(static_cast<size_t>(cols));
        for (int j = 0; j < cols; ++j)
            row.push_back(Cell(r.get(), i, j));
        out->rows.push_back(std::move(row));
    }
    return true;
}

// Adds the interval to the time of each row in latest_calibration and keeps those due up to
// withinDays from today, overdue ones included. The LEFT JOIN with ON true keeps a transmitter
// whose records name no customer or location; both are then empty.
bool FleetStore::Due(int intervalMonths, int withinDays, std::vector<FleetDueItem>* out,
                     FleetError* error)
{
    out->clear();
    // The customer and location come from the transmitter's last record naming either.
    static const char* const sql =
        "SELECT l.serial_number, to_char(l.\"time\", 'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM'),\n"
        "    to_char(d.due, 'YYYY-MM-DD'), d.due - current_date, l.technician,\n"
        "    site.customer, site.location\n"
        "FROM latest_calibration l\n"
        "CROSS JOIN LATERAL (SELECT (l.\"time\" + make_interval(months => $1::int))::date\n"
        "    AS due) d\n"
        "LEFT JOIN LATERAL (SELECT r.customer, r.location FROM service_record r\n"
        "    WHERE lower(btrim(r.serial_number)) = l.serial_key\n"
        "        AND (coalesce(r.customer, '') <> '' OR coalesce(r.location, '') <> '')\n"
        "    ORDER BY r.\"time\" DESC, r.record_id LIMIT 1) site ON true\n"
        "WHERE d.due <= current_date + $2::int\n"
        "ORDER BY d.due, l.serial_key";
    // Exec takes bare pointers, so the numbers need named strings that live until it returns.
    const std::string months = std::to_string(intervalMonths);
    const std::string days = std::to_string(withinDays);
    Result r = m_impl->Exec(sql, {months.c_str(), days.c_str()}, m_timeoutSeconds, error);
    if (!r)
        return false;
    for (int i = 0; i < PQntuples(r.get()); ++i)
    {
        FleetDueItem item;
        item.serialNumber = Cell(r.get(), i, 0);
        item.lastCalibration = Cell(r.get(), i, 1);
        item.dueDate = Cell(r.get(), i, 2);
        // There is always a number to parse: the WHERE drops rows whose due date is NULL, and a
        // date minus a date is a whole number. A calibration due five days ago gives -5.
        item.daysLeft = std::stoi(Cell(r.get(), i, 3));
        item.technician = Cell(r.get(), i, 4);
        item.customer = Cell(r.get(), i, 5);
        item.location = Cell(r.get(), i, 6);
        out->push_back(std::move(item));
    }
    return true;
}

// True with *found false means that the query worked and no calibration matched; false is kept for
// a failed query.
bool FleetStore::LastCalibration(const std::string& serial, int intervalMonths, bool* found,
                                 FleetLastCalibration* out, FleetError* error)
{
    *found = false;
    *out = FleetLastCalibration();
    static const char* const sql =
        "SELECT to_char(l.\"time\", 'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM'), l.technician,\n"
        "    l.computer, l.operation, l.found_verdict, l.left_verdict,\n"
        "    CASE WHEN $2::int > 0 THEN to_char(d.due, 'YYYY-MM-DD') END,\n"
        "    CASE WHEN $2::int > 0 THEN d.due - current_date END\n"
        "FROM latest_calibration l\n"
        "CROSS JOIN LATERAL (SELECT (l.\"time\" + make_interval(months => $2::int))::date\n"
        "    AS due) d\n"
        "WHERE l.serial_key = lower(btrim($1))";
    // Zero or less switches the due date off: both CASE expressions give NULL, so dueDate is empty
    // and daysLeft 0. As 0 also means due today, callers must look at dueDate to tell the two
    // apart.
    const std::string months = std::to_string(intervalMonths > 0 ? intervalMonths : 0);
    Result r = m_impl->Exec(sql, {serial.c_str(), months.c_str()}, m_timeoutSeconds, error);
    if (!r)
        return false;
    if (PQntuples(r.get()) == 0)
        return true;
    *found = true;
    out->time = Cell(r.get(), 0, 0);
    out->technician = Cell(r.get(), 0, 1);
    out->computer = Cell(r.get(), 0, 2);
    out->operation = Cell(r.get(), 0, 3);
    out->foundVerdict = Cell(r.get(), 0, 4);
    out->leftVerdict = Cell(r.get(), 0, 5);
    out->dueDate = Cell(r.get(), 0, 6);
    const std::string days = Cell(r.get(), 0, 7);
    // stoi throws on an empty string, which is what a switched-off interval yields.
    out->daysLeft = days.empty() ? 0 : std::stoi(days);
    return true;
}

bool FleetStore::Report(const std::string& recordId, bool* found, std::string* html,
                        FleetError* error)
{
    *found = false;
    html->clear();
    // Only a UUID can name a record; anything else has no report (and no cast error).
    if (!IsUuidText(recordId))
        return true;
    static const char* const sql = "SELECT html FROM calibration_report WHERE record_id = $1::uuid";
    Result r = m_impl->Exec(sql, {recordId.c_str()}, m_timeoutSeconds, error);
    if (!r)
        return false;
    // A record without a report ends like a malformed id: true, with *found false and *html empty.
    if (PQntuples(r.get()) == 0)
        return true;
    *found = true;
    *html = Cell(r.get(), 0, 0);
    return true;
}
