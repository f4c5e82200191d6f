// The [Fleet] Database setting's rules, and each connection fault against the real server
// with the message that names its cause.
#include <gtest/gtest.h>

#include "record/fleet_store.h"
#include "tests/fleet/fleet_test_server.h"

namespace
{

std::string ValueOf(const FleetConnection& c, const std::string& key)
{
    for (size_t i = 0; i < c.keys.size(); ++i)
        if (c.keys[i] == key)
            return c.values[i];
    return "(none)";
}

}  // namespace

TEST(FleetSetting, TlsTimeoutAndPasswordRules)
{
    struct Case
    {
        const char* setting;
        bool ok;
        const char* sslmode;  // what the connection gets ("(none)": libpq's default)
        const char* connectTimeout;
    } cases[] = {
        {"postgresql://brenta@fleet.example.com/brenta", true, "verify-full", "5"},
        {"host=fleet.example.com dbname=brenta", true, "verify-full", "5"},
        {"host=10.1.2.3,fleet.example.com connect_timeout=12", true, "verify-full", "12"},
        {"postgresql://brenta@fleet.example.com/brenta?sslmode=verify-ca", true, "verify-ca", "5"},
        {"host=localhost dbname=brenta", true, "(none)", "5"},
        {"host=127.0.0.1 dbname=brenta sslmode=disable", true, "disable", "5"},
        {"host=/var/run/postgresql dbname=brenta", true, "(none)", "5"},
        {"postgresql:///brenta", true, "(none)", "5"},
        // Not allowed: a password in the setting, no TLS to a network host, no setting.
        {"postgresql://brenta:s3cret@fleet.example.com/brenta", false, "", ""},
        {"host=fleet.example.com password=s3cret", false, "", ""},
        {"postgresql://fleet.example.com/brenta?password=s3cret", false, "", ""},
        {"host=fleet.example.com sslmode=disable", false, "", ""},
        {"host=fleet.example.com sslmode=prefer", false, "", ""},
        {"host=localhost,fleet.example.com sslmode=allow", false, "", ""},
        {"", false, "", ""},
        {"host=fleet.example.com s3cret", false, "", ""},
    };
    for (const Case& c : cases)
    {
        FleetConnection conn;
        wxString error;
        const bool ok = PrepareFleetConnection(c.setting, &conn, &error);
        EXPECT_EQ(c.ok, ok) << c.setting << ": " << error;
        // No message or shown setting ever carries the password.
        EXPECT_EQ(wxNOT_FOUND, error.Find(wxT("s3cret"))) << c.setting;
        EXPECT_EQ(std::string::npos, conn.shown.find("s3cret")) << c.setting;
        if (!ok)
            continue;
        EXPECT_EQ(c.sslmode, ValueOf(conn, "sslmode")) << c.setting;
        EXPECT_EQ(c.connectTimeout, ValueOf(conn, "connect_timeout")) << c.setting;
    }
    FleetConnection conn;
    wxString error;
    PrepareFleetConnection("postgresql://brenta:s3cret@fleet.example.com/brenta", &conn, &error);
    EXPECT_NE(wxNOT_FOUND, error.Find(wxT("Passwort"))) << error;
}

TEST(FleetConnect, EachFaultIsNamed)
{
    REQUIRE_FLEET_SERVER();
    FleetTestServer& s = FleetTestServer::Get();
    const std::string db = s.NewDatabase();
    const std::string port = s["PORT"];
    const std::string base = "host=localhost port=" + port + " dbname=" + db;
    // A port where nothing listens: the spare's port + 1 is as good a guess as any; check it.
    std::string closedPort = std::to_string(std::stoi(s["SPARE_PORT"]) + 1);
    if (closedPort == port)
        closedPort = std::to_string(std::stoi(port) + 1);
    struct Case
    {
        std::string setting;
        FleetFault fault;
        const char* messagePart;
    } cases[] = {
        {base + " user=brenta_tech1 sslmode=verify-full sslrootcert=" + s["CA"] +
             " passfile=" + s["WRONG_PGPASS"],
         FleetFault::WrongPassword, "Passwort"},
        {base + " user=brenta_tech1 sslmode=verify-full sslrootcert=" + s["OTHER_CA"] +
             " passfile=" + s["PGPASS"],
         FleetFault::UnknownCa, "unbekannten Zertifizierungsstelle"},
        // The certificate is for localhost and 127.0.0.1, not for this name.
        {"host=fleet.invalid hostaddr=127.0.0.1 port=" + port + " dbname=" + db +
             " user=brenta_tech1 sslmode=verify-full sslrootcert=" + s["CA"] +
             " passfile=" + s["PGPASS"],
         FleetFault::HostMismatch, "Servernamen"},
        {base + " user=brenta_refused sslmode=verify-full sslrootcert=" + s["CA"] +
             " passfile=" + s["PGPASS"],
         FleetFault::RoleRefused, "brenta_refused"},
        {base + " user=nobody_here sslmode=verify-full sslrootcert=" + s["CA"] +
             " passfile=" + s["PGPASS"],
         FleetFault::WrongPassword, "nobody_here"},
        // The certificate role without its certificate.
        {base + " user=brenta_cert sslmode=verify-full sslrootcert=" + s["CA"],
         FleetFault::RoleRefused, "brenta_cert"},
        {"host=127.0.0.1 port=" + closedPort + " dbname=x user=brenta_tech1 sslmode=verify-full",
         FleetFault::Unreachable, "nicht erreichbar"},
        {"host=127.0.0.1 port=" + port + " user=brenta_tech1 password=" + "s3cret",
         FleetFault::Settings, "Passwort"},
    };
    for (const Case& c : cases)
    {
        FleetStore store;
        FleetError e;
        EXPECT_FALSE(store.Connect(c.setting, &e)) << c.setting;
        EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(e.fault)) << c.setting << "\n"
                                                                        << e.message;
        EXPECT_NE(wxNOT_FOUND, e.message.Find(wxString::FromUTF8(c.messagePart)))
            << c.setting << "\n"
            << e.message;
        EXPECT_EQ(wxNOT_FOUND, e.message.Find(wxT("s3cret")));
    }
    // And the certificate role with it.
    FleetStore cert;
    FleetError e;
    EXPECT_TRUE(cert.Connect(base + " user=brenta_cert sslmode=verify-full sslrootcert=" + s["CA"] +
                                 " sslcert=" + s["CLIENT_CERT"] + " sslkey=" + s["CLIENT_KEY"],
                             &e))
        << e.message;
}
