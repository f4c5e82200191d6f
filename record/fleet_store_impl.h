#pragma once
// The connection behind FleetStore and its one way to run a statement with a deadline.
// Internal to the fleet store.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "record/fleet_store.h"

struct ResultDeleter
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// 8-4-4-4-12 hexadecimal digits.
bool IsUuidText(const std::string& s);

struct FleetStore::Impl
{
    PGconn* conn = nullptr;
    FleetConnection params;

    ~Impl() { Close(); }
    void Close()
    {
        if (conn)
            PQfinish(conn);
        conn = nullptr;
    }

    // Runs sql with text parameters (nullptr: NULL) and waits at most timeoutSeconds for
    // the answer. The last result when it succeeded, else null with *error; a stall or a
    // lost connection closes the connection.
    Result Exec(const std::string& sql, const std::vector<const char*>& values, int timeoutSeconds,
                FleetError* error);
    bool Wait(bool forWrite, std::chrono::steady_clock::time_point deadline, int timeoutSeconds,
              FleetError* error);
    bool Command(const char* sql, int timeoutSeconds, FleetError* error)
    {
        return Exec(sql, {}, timeoutSeconds, error) != nullptr;
    }
};
