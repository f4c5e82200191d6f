#pragma once
// How the fleet store names the cause of a failure: libpq's message and the server's SQLSTATE
// sorted into FleetFault with a message for the technician, libpq's own text kept as detail.
// Internal to the fleet store.

#include <libpq-fe.h>

#include "record/fleet_store.h"

// A failed connection attempt (conn as PQconnectdbParams left it), made with params.
FleetError ConnectFailure(PGconn* conn, const FleetConnection& params);
// A failed statement: res its result (null when there was none), conn the connection.
FleetError StatementFailure(const PGresult* res, PGconn* conn);
// No answer within seconds.
FleetError StallFailure(int seconds);

// The server's certificate checked against the CA file the connection trusts, by a TLS
// handshake that ends before any authentication: OpenSSL's X509_V_* result, -1 when it could
// not be found out.
long ProbeServerCertificate(const FleetConnection& params, int timeoutMs);
