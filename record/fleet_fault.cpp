/*
 * Turns failures reported by libpq, the server or OpenSSL into a FleetError: a fault to act on, a
 * message for the technician and, where there is one, the original text in brackets.
 * ConnectFailure sorts by phrases in libpq's message and starts a separate probe of the server
 * when the certificate did not verify. StatementFailure sorts by SQLSTATE and by the state of the
 * connection. In both, the first match wins and the general cases stand last, so the order of the
 * checks matters.
 */
#include "record/fleet_fault.h"

#include <cstring>

#include <openssl/x509_vfy.h>
#include <wx/intl.h>

namespace
{

// libpq's text without its trailing line end, lines joined.
wxString Detail(const char* text)
{
    // A null text becomes an empty string, and for an empty detail Make leaves the brackets out.
    wxString d = wxString::FromUTF8(text ? text : "");
    d.Trim(true).Trim(false);
    d.Replace(wxT("\n"), wxT(" "));
    return d;
}

bool Has(const char* text, const char* part)
{
    return text && std::strstr(text, part);
}

// A key that is not set gives an empty string, the same as a key set to nothing.
std::string Param(const FleetConnection& params, const char* key)
{
    for (size_t i = 0; i < params.keys.size(); ++i)
        if (params.keys[i] == key)
            return params.values[i];
    return std::string();
}

FleetError Make(FleetFault fault, const wxString& cause, const wxString& detail)
{
    FleetError e;
    e.fault = fault;
    // Cause "A" with detail "B" gives "A (B)"; without a detail it stays "A".
    e.message = detail.empty() ? cause : cause + wxT(" (") + detail + wxT(")");
    return e;
}

// The certificate fault behind "certificate verify failed".
FleetError CertificateFault(const FleetConnection& params, const wxString& detail)
{
    // The probe is a connection of its own with a limit of 5000 ms, so naming this fault can take
    // longer than the failed attempt alone.
    const long v = ProbeServerCertificate(params, 5000);
    if (v == X509_V_ERR_CERT_HAS_EXPIRED)
        return Make(FleetFault::ExpiredCertificate, _("Das Zertifikat des Servers ist abgelaufen"),
                    detail);
    // Shares its fault with the expired case; only the message differs, since here a wrong clock
    // on the laptop is a likely cause.
    if (v == X509_V_ERR_CERT_NOT_YET_VALID)
        return Make(FleetFault::ExpiredCertificate,
                    _("Das Zertifikat des Servers ist noch nicht gueltig (Uhrzeit pruefen)"),
                    detail);
    // Either no chain to a CA in the trusted file could be built, or a signature in the chain does
    // not fit.
    if (v == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
        v == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT || v == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
        v == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN || v == X509_V_ERR_CERT_SIGNATURE_FAILURE)
        return Make(FleetFault::UnknownCa,
                    _("Das Zertifikat des Servers stammt von einer unbekannten "
                      "Zertifizierungsstelle (sslrootcert bzw. root.crt pruefen)"),
                    detail);
    // X509_V_OK is 0 and a probe without a result gives -1; both fall through to the message
    // without a reason.
    if (v > 0)
        return Make(FleetFault::Tls,
                    wxString::Format(_("Das Zertifikat des Servers wird nicht anerkannt: %s"),
                                     wxString::FromUTF8(X509_verify_cert_error_string(v))),
                    detail);
    return Make(FleetFault::Tls, _("Das Zertifikat des Servers wird nicht anerkannt"), detail);
}

}  // namespace

FleetError ConnectFailure(PGconn* conn, const FleetConnection& params)
{
    // PQconnectdbParams returns null when it cannot allocate the connection object, and then there
    // is no message to read.
    const char* m = conn ? PQerrorMessage(conn) : "out of memory";
    const wxString detail = Detail(m);
    const wxString user = wxString::FromUTF8(Param(params, "user"));
    if (Has(m, "password authentication failed") || Has(m, "no password supplied"))
        return Make(FleetFault::WrongPassword,
                    wxString::Format(_("Anmeldung abgelehnt: falsches oder fehlendes Passwort "
                                       "der Rolle %s (Passwortdatei von libpq pruefen)"),
                                     user),
                    detail);
    // Must come before the general TLS check further down, which would also match this text
    // through "certificate".
    if (Has(m, "certificate verify failed"))
        return CertificateFault(params, detail);
    if (Has(m, "does not match host name"))
        return Make(FleetFault::HostMismatch,
                    _("Das Zertifikat des Servers gilt nicht fuer diesen Servernamen"), detail);
    // A pg_hba.conf refusal can mention SSL, and other phrases here contain "certificate", so this
    // too stands before the general TLS check. "does not exist" is tested together with "role"
    // because the message for a missing database ends the same way.
    if (Has(m, "pg_hba.conf") || Has(m, "is not permitted to log in") ||
        (Has(m, "role \"") && Has(m, "does not exist")) ||
        Has(m, "certificate authentication failed") ||
        Has(m, "requires a valid client certificate") || Has(m, "permission denied for database"))
        return Make(FleetFault::RoleRefused,
                    wxString::Format(_("Der Server weist die Rolle %s ab"), user), detail);
    if (Has(m, "SSL") || Has(m, "certificate"))
        return Make(FleetFault::Tls, _("Die verschluesselte Verbindung kam nicht zustande"),
                    detail);
    if (Has(m, "timeout expired"))
        return Make(FleetFault::Unreachable,
                    _("Server nicht erreichbar: keine Antwort innerhalb der Wartezeit"), detail);
    if (Has(m, "database \"") && Has(m, "does not exist"))
        return Make(FleetFault::Server, _("Die Datenbank gibt es auf dem Server nicht"), detail);
    // What is left, such as a refused connection or an unknown host name, counts as unreachable.
    return Make(FleetFault::Unreachable, _("Server nicht erreichbar"), detail);
}

namespace
{

// The fault of a statement by the server's SQLSTATE s ("" when none came).
FleetError StatementFault(const std::string& s, PGconn* conn, const wxString& detail)
{
    // Class 08 holds the connection exceptions; 57P01 to 57P03 mean the server is shutting down,
    // has crashed or does not accept connections yet. PQstatus catches a connection that is gone
    // although the code says something else, and it also reports a null conn as bad.
    if (s.empty() || s.compare(0, 2, "08") == 0 || s == "57P01" || s == "57P02" || s == "57P03" ||
        PQstatus(conn) == CONNECTION_BAD)
        return Make(FleetFault::ConnectionLost,
                    _("Die Verbindung zum Server brach ab (Server angehalten oder Netz "
                      "unterbrochen); nichts geht verloren, der naechste Abgleich setzt fort"),
                    detail);
    // insufficient_privilege: a missing grant, but also the code that the trigger function
    // brenta_refuse_change raises.
    if (s == "42501")
        return Make(FleetFault::NotPermitted, _("Der Server verweigert der Rolle diese Aktion"),
                    detail);
    // Undefined table and undefined column.
    if (s == "42P01" || s == "42703")
        return Make(FleetFault::NoSchema,
                    _("Die Datenbank hat das Flottenschema nicht oder ein anderes "
                      "(brenta-cli fleet init)"),
                    detail);
    return Make(FleetFault::Server, _("Der Server meldet einen Fehler"), detail);
}

}  // namespace

FleetError StatementFailure(const PGresult* res, PGconn* conn)
{
    // Errors that libpq itself produces carry no SQLSTATE, so the field can be null even with a
    // result.
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const wxString detail = Detail(res && *PQresultErrorMessage(res) ? PQresultErrorMessage(res)
                                                                     : PQerrorMessage(conn));
    FleetError e = StatementFault(state ? state : "", conn, detail);
    e.sqlState = state ? state : "";
    return e;
}

FleetError StallFailure(int seconds)
{
    return Make(FleetFault::Stalled,
                wxString::Format(_("Der Server antwortet nicht mehr (seit %d s keine Antwort; Netz "
                                   "oder Server haengt); nichts geht verloren"),
                                 seconds),
                wxString());
}
