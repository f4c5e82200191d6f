// Why libpq said "certificate verify failed": the server's certificate chain fetched by a TLS
// handshake that stops before the server asks for a password, and verified here against the
// same CA file, which gives OpenSSL's precise reason (expired, unknown CA, ...).
#include <chrono>
#include <cstdlib>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "record/fleet_fault.h"
#include "record/fleet_socket.h"

namespace
{

const char* const kNoFile = "brenta-no-root-certificate.crt";

std::string RootCertFile(const FleetConnection& params)
{
    for (size_t i = 0; i < params.keys.size(); ++i)
        if (params.keys[i] == "sslrootcert")
            return params.values[i];
    if (const char* env = std::getenv("PGSSLROOTCERT"))
        return env;
    return FleetDefaultRootCertFile();
}

// The verification of the peer's chain (leaf first) against caFile.
long VerifyChain(SSL* ssl, const std::string& caFile)
{
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    if (!chain || sk_X509_num(chain) == 0)
        return -1;
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    long result = -1;
    if (store && ctx && X509_STORE_load_file(store, caFile.c_str()) == 1 &&
        X509_STORE_CTX_init(ctx, store, sk_X509_value(chain, 0), chain) == 1)
    {
        result = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
    }
    else if (store && ctx)
    {
        // No readable CA file: every server is of an unknown CA.
        result = X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    }
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return result;
}

}  // namespace

long ProbeServerCertificate(const FleetConnection& params, int timeoutMs)
{
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (size_t i = 0; i < params.keys.size(); ++i)
    {
        // Encrypted but unverified: this connection only fetches the certificate.
        if (params.keys[i] == "sslmode" || params.keys[i] == "sslcert" ||
            params.keys[i] == "sslkey" || params.keys[i] == "sslrootcert")
            continue;
        keys.push_back(params.keys[i].c_str());
        values.push_back(params.values[i].c_str());
    }
    keys.push_back("sslmode");
    values.push_back("require");
    // With a root certificate file, libpq verifies even under "require": name one that does
    // not exist, so that the handshake completes and the chain can be examined here.
    keys.push_back("sslrootcert");
    values.push_back(kNoFile);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    long result = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
    while (conn && PQstatus(conn) != CONNECTION_BAD)
    {
        SSL* ssl = static_cast<SSL*>(PQsslStruct(conn, "OpenSSL"));
        if (ssl && SSL_is_init_finished(ssl))
        {
            result = VerifyChain(ssl, RootCertFile(params));
            break;
        }
        if (poll == PGRES_POLLING_OK || poll == PGRES_POLLING_FAILED)
            break;
        const long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                deadline - std::chrono::steady_clock::now())
                                                .count());
        if (left <= 0 || FleetWaitSocket(PQsocket(conn), poll == PGRES_POLLING_WRITING,
                                         static_cast<int>(left)) <= 0)
            break;
        poll = PQconnectPoll(conn);
    }
    PQfinish(conn);
    return result;
}
