// The [Fleet] Database setting turned into libpq's connection parameters under the laptop's
// rules (see PrepareFleetConnection in fleet_store.h).
#include <cstdlib>
#include <cstring>

#include <libpq-fe.h>
#include <wx/intl.h>

#include "record/fleet_store.h"

namespace
{

// A host that needs no TLS: a socket folder (or abstract socket), or this computer by name.
bool IsLocalHost(const std::string& host)
{
    if (host.empty() || host[0] == '/' || host[0] == '@')
        return true;
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// The comma-separated hosts of a host or hostaddr value.
bool AllLocal(const std::string& list)
{
    size_t start = 0;
    while (true)
    {
        const size_t comma = list.find(',', start);
        if (!IsLocalHost(list.substr(start, comma - start)))
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// A value quoted for a key=value string when it needs it.
std::string Quoted(const std::string& v)
{
    if (!v.empty() && v.find_first_of(" '\\\t") == std::string::npos)
        return v;
    std::string out = "'";
    for (char c : v)
    {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

void SetDefault(FleetConnection* c, const char* key, const char* value)
{
    for (const std::string& k : c->keys)
        if (k == key)
            return;
    c->keys.push_back(key);
    c->values.push_back(value);
}

}  // namespace

bool PrepareFleetConnection(const std::string& setting, FleetConnection* out, wxString* error)
{
    *out = FleetConnection();
    if (setting.find_first_not_of(" \t") == std::string::npos)
    {
        *error = _("[Fleet] Database ist nicht gesetzt");
        return false;
    }
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(setting.c_str(), &parseError);
    if (!options)
    {
        // libpq's message may quote part of the setting (a password, too): not shown.
        PQfreemem(parseError);
        *error = _("[Fleet] Database ist keine gueltige Verbindungsangabe (URI "
                   "postgresql://... oder Schluessel=Wert)");
        return false;
    }
    bool password = false;
    std::string sslmode;
    std::string hosts;
    bool hostGiven = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
    {
        if (!o->val)
            continue;
        const std::string key = o->keyword;
        if (key == "password")
        {
            password = password || o->val[0] != '\0';
            continue;
        }
        if (key == "sslmode")
            sslmode = o->val;
        if (key == "host" || key == "hostaddr")
        {
            hostGiven = true;
            hosts += (hosts.empty() ? "" : ",") + std::string(o->val);
        }
        out->keys.push_back(key);
        out->values.push_back(o->val);
        out->shown += (out->shown.empty() ? "" : " ") + key + "=" + Quoted(o->val);
    }
    PQconninfoFree(options);
    if (password)
    {
        *out = FleetConnection();
        *error = _("[Fleet] Database enthaelt ein Passwort: Passwoerter stehen nicht in den "
                   "Einstellungen, sondern in der Passwortdatei von libpq (pgpass), oder die "
                   "Anmeldung geht mit einem Client-Zertifikat");
        return false;
    }
    if (!hostGiven)
    {
        // libpq falls back on these; they decide whether the connection leaves the computer.
        for (const char* env : {"PGHOST", "PGHOSTADDR"})
            if (const char* v = std::getenv(env))
                hosts += (hosts.empty() ? "" : ",") + std::string(v);
    }
    const bool local = AllLocal(hosts);
    if (!local && (sslmode == "disable" || sslmode == "allow" || sslmode == "prefer"))
    {
        *out = FleetConnection();
        *error = wxString::Format(
            _("[Fleet] Database: sslmode=%s ist nur fuer einen lokalen Server erlaubt; zu einem "
              "Server im Netz geht die Verbindung nur verschluesselt (sslmode=verify-full)"),
            wxString::FromUTF8(sslmode));
        return false;
    }
    if (!local && sslmode.empty())
        SetDefault(out, "sslmode", "verify-full");
    SetDefault(out, "connect_timeout", "5");
    // A peer that vanishes is noticed in about 25 s even while nothing is sent.
    SetDefault(out, "keepalives", "1");
    SetDefault(out, "keepalives_idle", "10");
    SetDefault(out, "keepalives_interval", "5");
    SetDefault(out, "keepalives_count", "3");
    SetDefault(out, "tcp_user_timeout", "30000");
    SetDefault(out, "fallback_application_name", "brenta");
    return true;
}
