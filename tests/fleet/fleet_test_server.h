#pragma once
// The throwaway PostgreSQL server of the fleet tests (pg_test_server.sh, started once by the
// CTest fixture): its folders and ports, a fresh database per test, connection strings for
// each role, and plain SQL as a given role for what the store itself never does.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "record/fleet_store.h"

class FleetTestServer
{
public:
    static FleetTestServer& Get()
    {
        static FleetTestServer server;
        return server;
    }

    // KEY=value of the server's env file ("" when missing).
    std::string operator[](const std::string& key) const
    {
        const auto it = m_env.find(key);
        return it == m_env.end() ? std::string() : it->second;
    }
    bool Running() const { return !m_env.empty(); }

    // Runs pg_test_server.sh with a command (stop-spare, start-spare); true on success.
    bool Script(const std::string& command) const
    {
        const std::string cmd = std::string("bash '") + BRENTA_FLEET_SERVER_SCRIPT + "' " +
                                command + " '" + BRENTA_FLEET_ENV + "' >/dev/null";
        return std::system(cmd.c_str()) == 0;
    }

    // A new empty database owned by brenta_owner on the main (or spare) server; its name.
    std::string NewDatabase(bool spare = false) const
    {
        static std::atomic<int> counter{0};
        const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        Superuser(spare, "DROP DATABASE IF EXISTS " + name);
        EXPECT_EQ("", Superuser(spare, "CREATE DATABASE " + name + " OWNER brenta_owner"));
        return name;
    }

    // Connection string of a role over TLS to localhost (verify-full against the test CA).
    std::string Tls(const std::string& db, const std::string& user, bool spare = false) const
    {
        return "host=localhost port=" + (*this)[spare ? "SPARE_PORT" : "PORT"] + " dbname=" + db +
               " user=" + user + " sslmode=verify-full sslrootcert=" + (*this)["CA"] +
               " passfile=" + (*this)["PGPASS"];
    }
    // The owner over the socket folder (trust: no TLS and no password needed).
    std::string Socket(const std::string& db, const std::string& user, bool spare = false) const
    {
        return "host=" + (*this)["SOCKET_DIR"] + " port=" + (*this)[spare ? "SPARE_PORT" : "PORT"] +
               " dbname=" + db + " user=" + user;
    }

    // Runs sql as the superuser over the socket; "" or the SQLSTATE of the failure.
    std::string Superuser(bool spare, const std::string& sql,
                          const std::string& db = "postgres") const
    {
        return Sql(Socket(db, "postgres", spare), sql);
    }

    // Runs sql with the connection string; "" when it succeeded, else its SQLSTATE (or
    // "connect: <message>").
    static std::string Sql(const std::string& conninfo, const std::string& sql,
                           std::string* firstValue = nullptr)
    {
        PGconn* c = PQconnectdb(conninfo.c_str());
        if (PQstatus(c) != CONNECTION_OK)
        {
            const std::string m = std::string("connect: ") + PQerrorMessage(c);
            PQfinish(c);
            return m;
        }
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        std::string state;
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        {
            const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            state = s ? s : "?";
        }
        else if (firstValue && PQntuples(r) > 0)
            *firstValue = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQfinish(c);
        return state;
    }

private:
    FleetTestServer()
    {
        std::ifstream in(BRENTA_FLEET_ENV);
        std::string line;
        while (std::getline(in, line))
        {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                m_env[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    std::map<std::string, std::string> m_env;
};

// Skips nothing: without the fixture's server the test fails with this message.
#define REQUIRE_FLEET_SERVER()                                                                     \
    ASSERT_TRUE(FleetTestServer::Get().Running())                                                  \
        << "no test server: run through ctest (fixture fleet_server) or "                          \
           "tests/fleet/pg_test_server.sh start " BRENTA_FLEET_ENV

// A record as the store takes it: id, time, serial, a calibration's figures.
inline FleetRecord MakeFleetRecord(const std::string& id, const std::string& time,
                                   const std::string& serial,
                                   const std::string& operation = "calibration",
                                   const std::string& result = "done")
{
    FleetRecord r;
    r.cells["record_id"] = id;
    r.cells["time"] = time;
    r.cells["serial_number"] = serial;
    r.cells["operation"] = operation;
    r.cells["result"] = result;
    r.cells["technician"] = "Tech";
    r.cells["found_reading_ppm"] = "412.5";
    r.cells["left_reading_ppm"] = "400";
    r.cells["found_verdict"] = "pass";
    r.cells["left_verdict"] = "pass";
    r.cells["gas_expired_confirmed"] = "no";
    return r;
}

// A UUID made of a number (for many distinct records).
inline std::string NumberedId(unsigned long long n, unsigned prefix = 0xabcd)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012llx", prefix, n);
    return buf;
}
