#pragma once
// The fleet store: the service records of every laptop of a service team in one PostgreSQL
// database, through libpq. Records are only ever added (idempotent on record_id) and read;
// the schema refuses changes (fleet_schema.h). Every outside text reaches SQL as a query
// parameter. Every wait on the server has a deadline, so a stalled network or server ends in
// a fault instead of a hang. Window-free; one connection per object, used by one thread.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/string.h>

// Why an operation on the fleet database failed.
enum class FleetFault
{
    None,
    Settings,            // [Fleet] Database missing, malformed, holds a password, or no TLS
    Unreachable,         // no server at that address, or no answer within connect_timeout
    WrongPassword,       // password authentication failed (or no password for the role)
    UnknownCa,           // the server's certificate is from a CA the laptop does not trust
    ExpiredCertificate,  // the server's certificate has expired (or is not valid yet)
    HostMismatch,        // the certificate is for another host name
    Tls,                 // any other TLS failure
    RoleRefused,         // the server refuses the role (pg_hba, no LOGIN, no such role)
    ConnectionLost,      // the server stopped or the connection broke mid-way
    Stalled,             // no answer within the deadline
    NoSchema,            // the database has no fleet schema (or a newer one)
    NotPermitted,        // the role may not do this (e.g. an auditor uploading)
    Server,              // any other error the server reported
    LocalJournal,        // the laptop's own journal could not be read
};

struct FleetError
{
    FleetFault fault = FleetFault::None;
    wxString message;      // names the cause; translated; never holds a password
    std::string sqlState;  // the server's SQLSTATE of a failed statement, when it sent one
};

// The connection parameters derived from a [Fleet] Database setting (a libpq URI or
// key=value string) under the laptop's rules: no password in it; a network host without an
// sslmode gets verify-full and may not go without TLS; connect_timeout 5 s unless given;
// keepalives so that a dead peer is noticed.
struct FleetConnection
{
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::string shown;  // the setting as key=value pairs for messages, without any password
};
bool PrepareFleetConnection(const std::string& setting, FleetConnection* out, wxString* error);

// One journal line for the server: cells by column name (UTF-8; "" is NULL), record_id a
// UUID. The report, when the line has one, with the SHA-256 (hex) of its bytes.
struct FleetRecord
{
    std::map<std::string, std::string> cells;
    bool hasReport = false;
    std::string reportHtml;
    std::string reportSha256;
};

// Rows as text in the journal's own form (FleetColumnAsText), plus "computer".
struct FleetTable
{
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

// A transmitter whose next calibration is due.
struct FleetDueItem
{
    std::string serialNumber;
    std::string lastCalibration;  // the record's time, "2026-12-15T11:33:09+01:00"
    std::string dueDate;          // "YYYY-MM-DD"
    int daysLeft = 0;             // negative: overdue by that many days
    std::string technician;
    std::string customer;  // of the transmitter's last record that names a customer/location
    std::string location;
};

// A transmitter's last calibration that was done, anywhere in the fleet.
struct FleetLastCalibration
{
    std::string time;  // the record's time, "2026-12-15T11:33:09+01:00"
    std::string technician;
    std::string computer;      // the laptop that uploaded it
    std::string operation;     // "calibration", "two-point-calibration"
    std::string foundVerdict;  // "pass", "fail", "" (not checked)
    std::string leftVerdict;
    std::string dueDate;  // "YYYY-MM-DD" when an interval was given, else ""
    int daysLeft = 0;     // with dueDate: negative when overdue
};

class FleetStore
{
public:
    FleetStore();
    ~FleetStore();
    FleetStore(const FleetStore&) = delete;
    FleetStore& operator=(const FleetStore&) = delete;

    // Connects under PrepareFleetConnection's rules (blocks at most connect_timeout).
    bool Connect(const std::string& setting, FleetError* error);
    bool Connected() const;
    // The connection for messages, without any password ("" before Connect, or when the
    // setting was refused).
    const std::string& Shown() const;
    void Disconnect();
    // Deadline of each statement's answer, seconds (default 30).
    void SetStatementTimeout(int seconds) { m_timeoutSeconds = seconds; }
    // The server process of this connection (0 when not connected).
    int ServerProcessId() const;

    bool InitSchema(FleetError* error);

    // Adds the records the server does not have yet, in transactions of batchSize records,
    // each with its report; computer names the uploading laptop. *added: how many were new.
    // progress (may be empty) is called after each committed batch with the records sent so
    // far. Records whose cells the server could not store (not a number, not a time, no
    // record_id) are not sent: *rejected gets "<record_id>: <column> \"<cell>\"" for each.
    bool Upload(const std::vector<FleetRecord>& records, const std::string& computer, size_t* added,
                std::vector<std::string>* rejected, FleetError* error,
                const std::function<void(size_t sent)>& progress = {}, size_t batchSize = 250);

    // Of ids (UUID text), those the server has.
    bool KnownIds(const std::vector<std::string>& ids, std::set<std::string>* known,
                  FleetError* error);

    // Every record, or a transmitter's (serial compared without case and outer blanks),
    // oldest first.
    bool History(const std::string& serial, FleetTable* out, FleetError* error);

    // Transmitters whose last calibration (anywhere in the fleet) plus intervalMonths lies
    // within withinDays from today or before it; the most overdue first.
    bool Due(int intervalMonths, int withinDays, std::vector<FleetDueItem>* out, FleetError* error);

    // The transmitter's last calibration that was done (serial compared as in History);
    // *found false when the fleet has none. intervalMonths > 0: with its due date.
    bool LastCalibration(const std::string& serial, int intervalMonths, bool* found,
                         FleetLastCalibration* out, FleetError* error);

    // The report uploaded with the record recordId (UUID text); *found false when the server
    // has none (or recordId is no UUID).
    bool Report(const std::string& recordId, bool* found, std::string* html, FleetError* error);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    int m_timeoutSeconds = 30;
};
