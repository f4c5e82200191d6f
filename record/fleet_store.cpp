/*
 * Opens a PostgreSQL connection and runs SQL on it through libpq's asynchronous calls, so that no
 * statement can wait longer than its deadline. Connect derives the parameters, opens the
 * connection and hands it to the shared Impl, whose conn and params the other methods read. Exec
 * sends a statement and collects its results, and calls Wait whenever the socket is not ready. A
 * stall or broken connection closes the connection, so Connect must be called again before the
 * next statement.
 */
#include "record/fleet_store.h"

#include <chrono>
#include <cctype>
#include <cstring>

#include <libpq-fe.h>
#include <wx/intl.h>

#include "record/fleet_fault.h"
#include "record/fleet_store_impl.h"
#include "record/fleet_schema.h"
#include "record/fleet_socket.h"

// Checks the form only: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. The empty string fails on its size.
bool IsUuidText(const std::string& s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

bool FleetStore::Impl::Wait(bool forWrite, std::chrono::steady_clock::time_point deadline,
                            int timeoutSeconds, FleetError* error)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // The deadline is absolute, so repeated waits share one budget: 12 s into a 30 s limit, 18000
    // ms are left here. Once nothing is left, the socket is not asked again and the result is a
    // stall.
    const int r = left > 0 ? FleetWaitSocket(PQsocket(conn), forWrite, static_cast<int>(left)) : 0;
    if (r > 0)
        return true;
    *error = r == 0 ? StallFailure(timeoutSeconds) : StatementFailure(nullptr, conn);
    // After a timeout the answer could still arrive and be taken for that of the next statement,
    // so the connection is given up. The error is built first because libpq's message belongs to
    // the connection.
    Close();
    return false;
}

Result FleetStore::Impl::Exec(const std::string& sql, const std::vector<const char*>& values,
                              int timeoutSeconds, FleetError* error)
{
    if (!conn)
    {
        *error = StatementFailure(nullptr, nullptr);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Without parameters the simple protocol, which also takes a script (the schema).
    const int sent = values.empty()
                         ? PQsendQuery(conn, sql.c_str())
                         : PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()),
                                             nullptr, values.data(), nullptr, nullptr, 0);
    if (!sent)
    {
        *error = StatementFailure(nullptr, conn);
        Close();
        return nullptr;
    }
    int flush;
    while ((flush = PQflush(conn)) == 1)
    {
        if (!Wait(true, deadline, timeoutSeconds, error))
            return nullptr;
        // The server may answer (an error) before it has read everything.
        if (!PQconsumeInput(conn))
        {
            flush = -1;
            break;
        }
    }
    // PQgetResult must be called until it returns null, or libpq refuses the next statement. A
    // script yields one result per statement: a later success replaces an earlier one, but a
    // failure stays, so OK, OK, error ends as the error.
    Result last;
    while (flush == 0)
    {
        while (PQisBusy(conn))
        {
            if (!Wait(false, deadline, timeoutSeconds, error))
                return nullptr;
            if (!PQconsumeInput(conn))
            {
                flush = -1;
                break;
            }
        }
        if (flush != 0)
            break;
        Result r(PQgetResult(conn));
        if (!r)
            break;
        const ExecStatusType st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !last)
            last = std::move(r);  // the first failure is the cause
        else if (!last || PQresultStatus(last.get()) == PGRES_COMMAND_OK ||
                 PQresultStatus(last.get()) == PGRES_TUPLES_OK)
            last = std::move(r);
    }
    const bool ok = last && (PQresultStatus(last.get()) == PGRES_COMMAND_OK ||
                             PQresultStatus(last.get()) == PGRES_TUPLES_OK);
    // A statement the server merely refused leaves the connection open for further use. No result
    // at all also counts as failure.
    if (!ok)
    {
        *error = StatementFailure(last.get(), conn);
        // A connection whose input could not be read is of no further use.
        if (flush != 0 || PQstatus(conn) == CONNECTION_BAD)
            Close();
        return nullptr;
    }
    return last;
}

FleetStore::FleetStore() : m_impl(new Impl) {}
FleetStore::~FleetStore() = default;

bool FleetStore::Connected() const
{
    // Tells that a connection is held, not that the server still answers; a break shows only at
    // the next statement.
    return m_impl->conn != nullptr;
}

const std::string& FleetStore::Shown() const
{
    return m_impl->params.shown;
}

void FleetStore::Disconnect()
{
    m_impl->Close();
}

int FleetStore::ServerProcessId() const
{
    return m_impl->conn ? PQbackendPID(m_impl->conn) : 0;
}

bool FleetStore::Connect(const std::string& setting, FleetError* error)
{
    m_impl->Close();
    wxString why;
    if (!PrepareFleetConnection(setting, &m_impl->params, &why))
    {
        error->fault = FleetFault::Settings;
        error->message = why;
        return false;
    }
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (size_t i = 0; i < m_impl->params.keys.size(); ++i)
    {
        keys.push_back(m_impl->params.keys[i].c_str());
        values.push_back(m_impl->params.values[i].c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The arrays point into the strings of params, which must stay unchanged during the call. The
    // 0 keeps libpq from expanding a dbname as a further connection string, which would bypass
    // PrepareFleetConnection's rules.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
    {
        *error = ConnectFailure(conn, m_impl->params);
        PQfinish(conn);
        return false;
    }
    m_impl->conn = conn;
    // Sending never blocks either: a large batch to a stalled network meets the deadline.
    PQsetnonblocking(conn, 1);
    // The server's notices ("already exists, skipping") are not for the technician.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // The server ends a statement that runs longer than our own deadline.
    const std::string timeout =
        "SET statement_timeout = " + std::to_string(m_timeoutSeconds * 1000);
    // The server counts in milliseconds, so 30 s is sent as 30000. A later SetStatementTimeout
    // does not change this server limit until the next Connect.
    return m_impl->Command(timeout.c_str(), m_timeoutSeconds, error);
}

bool FleetStore::InitSchema(FleetError* error)
{
    // The schema is many statements in one text, which libpq accepts only when sent without
    // parameters.
    return m_impl->Command(FleetSchemaSql().c_str(), m_timeoutSeconds, error);
}
