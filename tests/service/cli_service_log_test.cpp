// brenta-cli's service log against the simulated VexInterface: a record for every writing
// command and result, the report's path from calibrate, history as text and JSON, and a
// folder that cannot be written (the operation stands, stderr says so, exit status 4 or 5).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <chrono>
#include <csignal>
#include <iterator>
#include <thread>

#include <wx/datetime.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "record/service_history.h"
#include "record/service_log.h"
#include "tests/support/service_log_records.h"
#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tools/vexsim/vex_sim.h"

namespace
{

class CliServiceLogTest : public clitest::CliSimTest
{
protected:
    std::string ExtraIni() const override { return "[Service]\nTechnician=Erika Muster\n"; }

    size_t OutLines() const
    {
        const std::string out = Out();
        return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    }

    std::string Folder() const { return dir / "service"; }

    std::vector<std::map<wxString, wxString>> Records()
    {
        return testutil::ServiceLogRecords(wxString(Folder() + "/service-log.csv"));
    }

    void ToFactoryWords() { sim->SetCustomer(0x58, {0, 0, 0, 0x80, 0, 0, 0xd0, 0x07}); }
};

TEST_F(CliServiceLogTest, EveryWritingCommandLeavesARecord)
{
    sim->SetUncorrectedCo2(1040);
    // Declined (no --yes, no terminal): nothing written, no record.
    EXPECT_EQ(Run({"calibrate", "--reference", "1000"}), 1);
    EXPECT_TRUE(Records().empty());
    // A number outside the measuring range is refused by the core: nothing written, no record.
    EXPECT_EQ(Run({"calibrate", "--reference", "5000", "--yes"}), 1);
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_TRUE(Records().empty());

    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 0) << Err();
    // The report's path on stdout.
    const std::string out = Out();
    const std::string label = "Kalibrationsprotokoll:\t";
    const size_t at = out.find(label);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string path = out.substr(at + label.size(), out.find('\n', at) - at - label.size());
    EXPECT_EQ(path.rfind(Folder() + "/reports/SN123456_", 0), 0u) << path;
    const std::string html = clitest::ReadFile(path);
    EXPECT_NE(html.find("Erika Muster"), std::string::npos);
    EXPECT_NE(html.find("31508"), std::string::npos);

    // Failed half-way: the second write refused.
    ToFactoryWords();
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 1, 1});
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 1);
    EXPECT_EQ(Out().find(label), std::string::npos) << "no report for a failure";

    // Refused: too far from the factory calibration.
    ToFactoryWords();
    sim->SetUncorrectedCo2(1500);
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 1);

    EXPECT_EQ(Run({"factory-reset", "--yes"}), 0) << Err();
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    EXPECT_EQ(Run({"rate", "5"}), 2);  // a usage error: no record
    EXPECT_EQ(Run({"autocal"}), 0) << Err();

    // Each operation that wrote left its started record (the planned writes) before its
    // completion; refusals started nothing.
    const auto all = Records();
    std::vector<std::map<wxString, wxString>> r;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (all[i].at("result") != "started")
        {
            r.push_back(all[i]);
            continue;
        }
        ASSERT_LT(i + 1, all.size());
        EXPECT_EQ(all[i + 1].at("operation"), all[i].at("operation")) << i;
        EXPECT_NE(all[i + 1].at("result"), "started") << i;
    }
    ASSERT_EQ(all.size(), 11u);
    ASSERT_EQ(r.size(), 6u);
    wxString planned = all[1].at("writes");
    EXPECT_EQ(planned.Replace(" ok", " planned"), 4u);
    EXPECT_EQ(all[0].at("writes"), planned);
    EXPECT_EQ(all[0].at("found_reading_ppm"), "1040");
    const char* expected[][2] = {
        {"calibration", "done"},   {"calibration", "failed"},    {"calibration", "refused"},
        {"factory-reset", "done"}, {"measurement-rate", "done"}, {"auto-calibration", "done"},
    };
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_EQ(r[i].at("operation"), expected[i][0]) << i;
        EXPECT_EQ(r[i].at("result"), expected[i][1]) << i;
        EXPECT_EQ(r[i].at("technician"), "Erika Muster") << i;
        EXPECT_EQ(r[i].at("port"), "COM7") << i;
    }
    EXPECT_EQ(r[0].at("found_reading_ppm"), "1040");
    EXPECT_EQ(r[0].at("left_gain"), "31508");
    EXPECT_EQ(wxString(Folder() + "/") + r[0].at("report"), wxString(path));
    EXPECT_EQ(r[1].at("writes"), "customer 0x58: 00 00 14 7B ok; customer 0x5e: E8 03 FAILED");
    EXPECT_EQ(r[1].at("left_gain"), "31508");  // the first write took: the re-read shows it
    EXPECT_EQ(r[1].at("report"), "");
    EXPECT_EQ(r[2].at("writes"), "");
    EXPECT_FALSE(r[2].at("reason").empty());
    EXPECT_EQ(r[3].at("left_gain"), "32768");
    EXPECT_EQ(r[4].at("new_interval_s"), "20");
    EXPECT_EQ(r[4].at("left_interval_s"), "20");
    EXPECT_EQ(r[5].at("writes"), "register 0xd9: 01 ok");

    // history: a line per record (and one naming the columns).
    EXPECT_EQ(Run({"history"}), 0) << Err();
    EXPECT_EQ(OutLines(), 12u) << Out();
    EXPECT_NE(Out().find("\tcalibration\tfailed\t"), std::string::npos) << Out();
    // With the verdicts as found and as left beside their readings.
    EXPECT_NE(Out().find("\tfound_reading_ppm\tfound_verdict\tleft_reading_ppm\tleft_verdict\t"),
              std::string::npos)
        << Out();
    EXPECT_NE(Out().find("\tcalibration\tdone\t1000\t1040\tpass\t1000\tpass\t"), std::string::npos)
        << Out();
}

class HostileSerialCliTest : public CliServiceLogTest
{
protected:
    void SetUp() override
    {
        vexsim::Config cfg;
        cfg.transmitter.serialNumber = "=1+2\"x,y\"";
        Start(cfg);
    }
};

TEST_F(HostileSerialCliTest, HistoryChoosesBySerialNumberAndSpeaksJson)
{
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    vexsim::TransmitterConfig other;
    other.serialNumber = "SN2";
    sim->SetTransmitter(other);
    EXPECT_EQ(Run({"rate", "30"}), 0) << Err();

    // In the file the formula is neutralised; history gives the serial number back as read.
    const std::string csv = clitest::ReadFile(Folder() + "/service-log.csv");
    EXPECT_NE(csv.find(",\"'=1+2\"\"x,y\"\"\","), std::string::npos) << csv;

    EXPECT_EQ(Run({"history", "--serial", "=1+2\"x,y\"", "--json"}), 0) << Err();
    const std::string json = Out();
    EXPECT_EQ(json.front(), '[');
    EXPECT_NE(json.find("\"serial_number\": \"=1+2\\\"x,y\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"new_interval_s\": 20,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"reference_ppm\": null"), std::string::npos) << json;
    EXPECT_EQ(json.find("SN2"), std::string::npos) << json;

    EXPECT_EQ(Run({"history", "--serial", "sn2"}), 0) << Err();
    EXPECT_EQ(OutLines(), 3u) << Out();  // the column names, started, done
    EXPECT_NE(Out().find("SN2\t"), std::string::npos) << Out();

    EXPECT_EQ(Run({"history", "--serial", "none", "--json"}), 0) << Err();
    EXPECT_EQ(Out(), "[]\n");
}

TEST_F(CliServiceLogTest, UnwritableFolderKeepsTheResultAndSaysSo)
{
    // A plain file where the folder should be: not even root can write the log. Only
    // --without-record writes then, and the status says the record is missing.
    std::ofstream(Folder()) << "x";
    EXPECT_EQ(Run({"rate", "20"}), 5);
    EXPECT_NE(Err().find("Serviceprotokoll kann nicht geschrieben werden"), std::string::npos)
        << Err();
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(Run({"rate", "20", "--without-record"}), 4);
    EXPECT_NE(Err().find("nicht im Serviceprotokoll vermerkt"), std::string::npos) << Err();
    ASSERT_EQ(sim->Writes().size(), 1u);  // the rate is set all the same
    EXPECT_EQ(sim->Writes()[0].bytes, (std::vector<uint8_t>{0xc8, 0x00}));

    sim->SetUncorrectedCo2(1040);
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes", "--without-record"}), 4);
    EXPECT_NE(Err().find("Das Kalibrationsprotokoll konnte nicht geschrieben werden!"),
              std::string::npos)
        << Err();

    // history of a log that cannot be read: no records, no failure.
    EXPECT_EQ(Run({"history"}), 0) << Err();
}

// The log replaced by a link, or by another program's CSV: nothing is appended to it, history
// does not read it as records, and the reason reaches the technician; nothing is written into
// the transmitter without its record (status 5).
TEST_F(CliServiceLogTest, LinkOrForeignFileInTheLogsPlaceIsLeftAlone)
{
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    const std::string other = dir / "other.csv";
    std::ofstream(other) << "time,value\r\n1,2\r\n";
    const std::string log = Folder() + "/service-log.csv";
    ASSERT_EQ(::symlink(other.c_str(), log.c_str()), 0);
    EXPECT_EQ(Run({"rate", "20"}), 5);
    EXPECT_NE(Err().find(log + ": ist eine symbolische Verkn\xc3\xbcpfung"), std::string::npos)
        << Err();
    EXPECT_EQ(clitest::ReadFile(other), "time,value\r\n1,2\r\n");
    EXPECT_EQ(Run({"history"}), 1);
    EXPECT_NE(Err().find("symbolische"), std::string::npos) << Err();
    EXPECT_EQ(Out(), "");

    ASSERT_EQ(::unlink(log.c_str()), 0);
    std::ofstream(log) << "time,value\r\n1,2\r\n";
    EXPECT_EQ(Run({"rate", "30"}), 5);
    EXPECT_NE(Err().find("Kopfzeile"), std::string::npos) << Err();
    EXPECT_EQ(clitest::ReadFile(log), "time,value\r\n1,2\r\n");
    EXPECT_TRUE(sim->Writes().empty());
    // history says the file is no service log, in the words of the refusal to append.
    for (bool json : {false, true})
    {
        EXPECT_EQ(Run(json ? std::vector<std::string>{"history", "--json"}
                           : std::vector<std::string>{"history"}),
                  4);
        EXPECT_NE(Err().find(log + ": die erste Zeile ist nicht die Kopfzeile"), std::string::npos)
            << Err();
        EXPECT_EQ(Out(), "");
    }
}

// A small file system mounted for a test (tmpfs, root only), unmounted at the end.
class TmpfsMount
{
public:
    TmpfsMount(const std::string& path, const std::string& options) : m_path(path)
    {
        ::mkdir(path.c_str(), 0755);
        m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return m_mounted; }
    bool MakeReadOnly()
    {
        return ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the file system up to `room` bytes left free (whole blocks).
    bool LeaveFree(uint64_t room)
    {
        struct statvfs fs;
        if (::statvfs(m_path.c_str(), &fs) != 0)
            return false;
        const uint64_t free = uint64_t(fs.f_bavail) * fs.f_frsize;
        std::ofstream(m_path + "/filler") << std::string(free - room, 'x');
        return ::statvfs(m_path.c_str(), &fs) == 0 && uint64_t(fs.f_bavail) * fs.f_frsize == room;
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

// Whatever keeps the service log from taking the started record, nothing reaches the
// transmitter: status 5, the file and the reason on stderr. With --without-record the writes
// go out and the status says the record is missing (4). A full disk refuses the start while a
// started record would still fit but not its completion.
TEST_F(CliServiceLogTest, NoWriteWithoutItsRecord)
{
    const std::string log = Folder() + "/service-log.csv";
    struct Case
    {
        const char* name;
        std::function<bool(std::unique_ptr<TmpfsMount>*)> make;  // false: cannot be set up
        const char* says;
    } cases[] = {
        {"link",
         [&](std::unique_ptr<TmpfsMount>*)
         {
             std::ofstream(dir / "other.csv") << "";
             return ::mkdir(Folder().c_str(), 0755) == 0 &&
                    ::symlink((dir / "other.csv").c_str(), log.c_str()) == 0;
         },
         "symbolische Verkn\xc3\xbcpfung"},
        {"foreign header",
         [&](std::unique_ptr<TmpfsMount>*)
         {
             ::mkdir(Folder().c_str(), 0755);
             std::ofstream(log) << "time,value\r\n";
             return true;
         },
         "Kopfzeile"},
        {"read-only",
         [&](std::unique_ptr<TmpfsMount>* mount)
         {
             *mount = std::make_unique<TmpfsMount>(Folder(), "size=64k");
             return (*mount)->Mounted() && (*mount)->MakeReadOnly();
         },
         ""},
        {"full",
         [&](std::unique_ptr<TmpfsMount>* mount)
         {
             // One block free: room for a started record, not for it and its completion.
             *mount = std::make_unique<TmpfsMount>(Folder(), "size=64k");
             return (*mount)->Mounted() && (*mount)->LeaveFree(4096);
         },
         "zu wenig freier Speicherplatz"},
    };
    std::string notRun;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TmpfsMount> mount;
        if (!c.make(&mount))
        {
            notRun += std::string(" ") + c.name;
            mount.reset();
            std::filesystem::remove_all(Folder());
            continue;
        }
        sim->SetUncorrectedCo2(1040);
        sim->ClearLog();
        EXPECT_EQ(Run({"rate", "20"}), 5);
        EXPECT_NE(Err().find("Das Serviceprotokoll kann nicht geschrieben werden (" + log),
                  std::string::npos)
            << Err();
        EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
        EXPECT_NE(Err().find("--without-record"), std::string::npos) << Err();
        EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 5);
        EXPECT_TRUE(sim->Writes().empty());
        EXPECT_EQ(clitest::ReadFile(log).find("started"), std::string::npos);

        EXPECT_EQ(Run({"rate", "20", "--without-record"}), 4);
        EXPECT_NE(Err().find("nicht im Serviceprotokoll vermerkt"), std::string::npos) << Err();
        ASSERT_EQ(sim->Writes().size(), 1u);
        EXPECT_EQ(sim->Writes()[0].bytes, (std::vector<uint8_t>{0xc8, 0x00}));
        mount.reset();
        std::filesystem::remove_all(Folder());
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not set up here (mounting needs root):" << notRun;
}

// A service folder the user may not write (brenta-cli run as "nobody"): the same refusal.
TEST_F(CliServiceLogTest, NoWriteWithoutItsRecordForAUserWhoMayNotWrite)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run brenta-cli as another user";
    ASSERT_EQ(::mkdir(Folder().c_str(), 0755), 0);  // root's folder
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sim->SlavePath().c_str(), 0666), 0);
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", "--"};
    for (bool withoutRecord : {false, true})
    {
        std::vector<std::string> args = {"rate", "20", "--ini", ini};
        if (withoutRecord)
            args.push_back("--without-record");
        run = std::make_unique<clitest::CliRun>(
            dir.Path(), args, std::vector<std::string>{"LANG=C.UTF-8"}, "/dev/null", asNobody);
        EXPECT_EQ(run->Wait(), withoutRecord ? 4 : 5) << Err();
        EXPECT_NE(Err().find(Folder() + "/service-log.csv"), std::string::npos) << Err();
        EXPECT_EQ(sim->Writes().size(), withoutRecord ? 1u : 0u);
    }
    EXPECT_FALSE(std::ifstream(Folder() + "/service-log.csv").good());
}

// The service folder may be a link (kept on a share elsewhere): records go to its target,
// history reads them; the log file inside is still never a link (see above).
TEST_F(CliServiceLogTest, ServiceFolderMayBeALinkToAShare)
{
    const std::string share = dir / "share";
    ASSERT_EQ(::mkdir(share.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(share.c_str(), Folder().c_str()), 0);
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    EXPECT_EQ(sim->Writes().size(), 1u);
    EXPECT_EQ(testutil::ServiceLogRecords(wxString(share + "/service-log.csv")).size(), 2u);
    EXPECT_EQ(Run({"history"}), 0) << Err();
    EXPECT_EQ(OutLines(), 3u) << Out();
}

TEST_F(CliServiceLogTest, HistoryNamesWhyALineWasSkipped)
{
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    const std::string log = Folder() + "/service-log.csv";
    // Lines 1 to 3: the column names, the started and the done record of the rate.
    const std::string text = clitest::ReadFile(log);
    const std::string record = text.substr(text.rfind('\n', text.size() - 2) + 1);
    std::ofstream(log, std::ios::app) << "\xff" << record << "a,b\r\n" << record.substr(0, 20);
    EXPECT_EQ(Run({"history"}, {"LANG=en_US.UTF-8"}), 0) << Err();
    EXPECT_EQ(OutLines(), 3u) << Out();
    EXPECT_NE(Err().find(log + ", line 4 skipped: not UTF-8"), std::string::npos) << Err();
    EXPECT_NE(Err().find("line 5 skipped: wrong number of columns"), std::string::npos) << Err();
    EXPECT_NE(Err().find("line 6 skipped: torn line"), std::string::npos) << Err();
}

}  // namespace

namespace
{
// The as-left check and the reference gas from the command line: the simulated transmitter
// applies new correction words at its next measurement (every second here).
class CliEvidenceTest : public CliServiceLogTest
{
protected:
    void SetUp() override
    {
        vexsim::Config cfg;
        cfg.transmitter.intervalTenths = 10;
        cfg.transmitter.correctionAtNextMeasurement = true;
        cfg.transmitter.uncorrectedCo2 = 1040;
        verifyDelay = "";  // the default: one measurement interval
        Start(cfg);
    }
    std::string ExtraIni() const override
    {
        return "[Calibration]\nToleranceAbs=10\nToleranceRel=0\n";
    }
};

std::string Yesterday()
{
    return (wxDateTime::Today() - wxDateSpan::Day()).Format(wxT("%Y-%m-%d")).ToStdString();
}
}  // namespace

TEST_F(CliEvidenceTest, CalibrationJudgedAsFoundAndAsLeftWithItsGas)
{
    const std::string hostile = "=cmd|' /C calc'!A0 <script>\"x\",y";
    EXPECT_EQ(
        Run({"calibrate", "--reference", "1000", "--gas-id", hostile, "--gas-uncertainty", "12,5",
             "--gas-expiry", "2099-01-31", "--pressure", "1013.2", "--temperature", "-5", "--yes"}),
        0)
        << Err();
    const std::string out = Out();
    // As found 1040 against 1000 +- 10 fails; after the next measurement the reading is 1000.
    for (const char* line : {"Wie vorgefunden:\t1040.0 ppm, Abweichung +40.0 ppm, zul\xc3\xa4ssig "
                             "+-10.0 ppm: nicht bestanden",
                             "Nach der Kalibration:\t1000.0 ppm, Abweichung +0.0 ppm, "
                             "zul\xc3\xa4ssig +-10.0 ppm: bestanden",
                             "Bericht-Nr.:\tSN123456_"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_NE(Err().find("Pr\xc3\xbc"
                         "fung nach der Kalibration in 1 s"),
              std::string::npos)
        << Err();

    // The started record of the writes, then the completion with the evidence.
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at(wxT("result")), wxT("started"));
    const auto& r = records[1];
    EXPECT_EQ(r.at(wxT("gas_id")), wxString::FromUTF8(hostile));  // restored exactly
    EXPECT_EQ(r.at(wxT("gas_uncertainty_ppm")), wxT("12.5"));
    EXPECT_EQ(r.at(wxT("gas_expiry")), wxT("2099-01-31"));
    EXPECT_EQ(r.at(wxT("gas_expired_confirmed")), wxT("no"));
    EXPECT_EQ(r.at(wxT("pressure_hpa")), wxT("1013.2"));
    EXPECT_EQ(r.at(wxT("temperature_c")), wxT("-5"));
    EXPECT_EQ(r.at(wxT("tolerance_ppm")), wxT("10"));
    EXPECT_EQ(r.at(wxT("found_verdict")), wxT("fail"));
    EXPECT_EQ(r.at(wxT("left_verdict")), wxT("pass"));
    EXPECT_EQ(r.at(wxT("left_reading_ppm")), wxT("1000"));
    EXPECT_EQ(r.at(wxT("report")), wxT("reports/") + r.at(wxT("report_number")) + wxT(".html"));
    // In the file the hostile text starts with an apostrophe: no spreadsheet runs it.
    std::ifstream file(Folder() + "/service-log.csv");
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(raw.find("\"'=cmd|' /C calc'!A0 <script>\"\"x\"\",y\""), std::string::npos) << raw;
}

TEST_F(CliEvidenceTest, ExpiredGasNeedsYesAndCtrlCSkipsTheCheck)
{
    // An expired certificate without --yes: said on stderr, nothing written, no record.
    EXPECT_EQ(
        Run({"calibrate", "--reference", "1000", "--gas-id", "OLD", "--gas-expiry", Yesterday()}),
        1);
    EXPECT_NE(Err().find("Das Zertifikat des Pr\xc3\xbc"
                         "fgases ist am " +
                         Yesterday() + " abgelaufen"),
              std::string::npos)
        << Err();
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_TRUE(Records().empty());

    // With --yes it goes ahead and the record keeps that it was confirmed. A long wait before
    // the as-left reading is skipped with Ctrl+C: written and recorded, but not verified. A
    // termination signal in the wait ends the run (143): the writes stay recorded as done, and
    // the record says that the check was not taken.
    verifyDelay = "60";
    Start(
        []
        {
            vexsim::Config cfg;
            cfg.transmitter.uncorrectedCo2 = 1040;
            return cfg;
        }());
    struct Case
    {
        int signal;
        int status;
        const char* says;    // on stderr
        const char* reason;  // in the record
    } cases[] = {
        {SIGINT, 0,
         "\xc3\xbc"
         "bersprungen",
         ""},
        {SIGTERM, 143, "abgebrochen",
         "die Pr\xc3\xbc"
         "fung nach der Kalibration wurde nicht"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signal);
        sim->ClearLog();
        sim->SetCustomer(0x58, {0, 0, 0, 0x80, 0, 0, 0xd0, 0x07});
        run = std::make_unique<clitest::CliRun>(
            dir.Path(),
            std::vector<std::string>{"calibrate", "--reference", "1000", "--gas-id", "OLD",
                                     "--gas-expiry", Yesterday(), "--yes", "--ini", ini},
            std::vector<std::string>{"LANG=C.UTF-8"});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (run->Err().find("Pr\xc3\xbc"
                               "fung nach der Kalibration in") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        run->Signal(c.signal);
        EXPECT_EQ(run->Wait(30000), c.status) << run->Err();
        EXPECT_NE(run->Err().find(c.says), std::string::npos) << run->Err();
        if (c.signal == SIGINT)
        {
            EXPECT_NE(run->Out().find("nicht gepr\xc3\xbc"
                                      "ft (Wartezeit \xc3\xbc"
                                      "bersprungen)"),
                      std::string::npos)
                << run->Out();
        }
        EXPECT_EQ(sim->Writes().size(), 4u);
        const auto records = Records();
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[records.size() - 2].at(wxT("result")), wxT("started"));
        const auto& last = records.back();
        EXPECT_EQ(last.at(wxT("gas_expired_confirmed")), wxT("yes"));
        EXPECT_EQ(last.at(wxT("left_verdict")), wxT(""));
        EXPECT_EQ(last.at(wxT("result")), wxT("done"));
        EXPECT_EQ(last.at(wxT("writes")).Find(wxT("FAILED")), wxNOT_FOUND);
        if (*c.reason)
        {
            EXPECT_NE(last.at(wxT("reason")).Find(wxString::FromUTF8(c.reason)), wxNOT_FOUND)
                << last.at(wxT("reason"));
        }
        else
        {
            EXPECT_EQ(last.at(wxT("reason")), wxT(""));
        }
    }
    EXPECT_EQ(Records().size(), 4u);
}

// The completion cannot be written after the start was (here: the log replaced by another
// file during the wait before the as-left check): stderr says the calibration ended and which
// writes took, and info and history say "abgeschlossen, Eintrag fehlt", not "unterbrochen".
TEST_F(CliEvidenceTest, ACompletionThatCouldNotBeWrittenIsNotTakenForAnInterruption)
{
    verifyDelay = "60";
    Start(
        []
        {
            vexsim::Config cfg;
            cfg.transmitter.uncorrectedCo2 = 1040;
            return cfg;
        }());
    run = std::make_unique<clitest::CliRun>(
        dir.Path(),
        std::vector<std::string>{"calibrate", "--reference", "1000", "--yes", "--ini", ini},
        std::vector<std::string>{"LANG=C.UTF-8"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run->Err().find("Pr\xc3\xbc"
                           "fung nach der Kalibration in") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = Folder() + "/service-log.csv";
    ASSERT_EQ(::rename(log.c_str(), (dir / "saved.csv").c_str()), 0);
    std::ofstream(log) << "time,value\r\n";
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(30000), 4) << run->Err();
    EXPECT_NE(run->Err().find("Der Vorgang ist beendet (done)"), std::string::npos) << run->Err();
    EXPECT_NE(run->Err().find("customer 0x58: 00 00 14 7B ok"), std::string::npos) << run->Err();
    EXPECT_EQ(sim->Writes().size(), 4u);

    ASSERT_EQ(::rename((dir / "saved.csv").c_str(), log.c_str()), 0);
    EXPECT_EQ(Run({"info"}), 0) << Err();
    EXPECT_NE(Err().find("SN123456: letzte Operation abgeschlossen, Eintrag fehlt (calibration"),
              std::string::npos)
        << Err();
    EXPECT_EQ(Err().find("unterbrochen"), std::string::npos) << Err();
    EXPECT_EQ(Run({"history"}), 0) << Err();
    EXPECT_NE(Out().find("# SN123456: letzte Operation abgeschlossen, Eintrag fehlt"),
              std::string::npos)
        << Out();
    EXPECT_EQ(Out().find("unterbrochen"), std::string::npos) << Out();
}

TEST_F(CliEvidenceTest, GasOptionsAreCheckedBeforeAnythingIsOpened)
{
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--gas-expiry", "2026-02-30"},
          std::vector<std::string>{"--gas-expiry", "31.01.2027"},
          std::vector<std::string>{"--gas-uncertainty", "-1"},
          std::vector<std::string>{"--pressure", "abc"},
          std::vector<std::string>{"--temperature", "1e9"}})
    {
        std::vector<std::string> args = {"calibrate", "--reference", "1000", "--yes"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Run(args), 2) << bad[0] << " " << bad[1];
        EXPECT_EQ(sim->RequestCount(), 0u) << bad[0];
    }
}

namespace
{
class CliDueTest : public CliServiceLogTest
{
protected:
    std::string ExtraIni() const override { return "[Service]\nCalibrationIntervalMonths=12\n"; }
    void StartCalibratedOn(const wxDateTime& day)
    {
        vexsim::Config cfg;
        cfg.transmitter.calYear = uint8_t(day.GetYear() - 2000);
        cfg.transmitter.calMonth = uint8_t(day.GetMonth() + 1);
        cfg.transmitter.calDay = uint8_t(day.GetDay());
        Start(cfg);
    }
};
}  // namespace

// The longest label of the summary, so its value follows after two blanks.
TEST_F(CliDueTest, InfoShowsTheNextCalibrationDueAndOverdue)
{
    StartCalibratedOn(wxDateTime(5, wxDateTime::Mar, 2010));
    EXPECT_EQ(Run({"info"}), 0) << Err();
    EXPECT_NE(Out().find("N\xc3\xa4"
                         "chste Kalibration f\xc3\xa4"
                         "llig:  2011-03-05 (\xc3\xbc"
                         "berf\xc3\xa4"
                         "llig)"),
              std::string::npos)
        << Out();
    EXPECT_EQ(Run({"info", "--json"}, {"LANG=de_DE.UTF-8"}), 0) << Err();
    EXPECT_NE(Out().find("\"next_calibration_due\":\"2011-03-05\",\"calibration_overdue\":true"),
              std::string::npos)
        << Out();

    const wxDateTime lastMonth = wxDateTime::Today() - wxDateSpan::Month();
    StartCalibratedOn(lastMonth);
    EXPECT_EQ(Run({"info"}, {"LANG=de_DE.UTF-8"}), 0) << Err();
    const std::string due = (lastMonth + wxDateSpan::Year()).Format(wxT("%Y-%m-%d")).ToStdString();
    EXPECT_NE(Out().find("N\xc3\xa4"
                         "chste Kalibration f\xc3\xa4llig:  " +
                         due + "\n"),
              std::string::npos)
        << Out();
    EXPECT_EQ(Out().find("berf"), std::string::npos) << Out();
}

TEST_F(CliEvidenceTest, VerifyPassesOrFailsAgainstTheToleranceAndLeavesAReport)
{
    // 1040 read against 1035 +- 10: pass; against 1000 +- 10: fail. Nothing is written.
    // Customer and location are outside text like the gas identifier.
    EXPECT_EQ(Run({"verify", "--reference", "1035", "--gas-id", "LOT-9,\"A\"", "--customer",
                   "=Stadtwerke <Kiel>", "--location", "Halle B"}),
              0)
        << Err();
    EXPECT_NE(Out().find("Wie vorgefunden:\t1040.0 ppm, Abweichung +5.0 ppm, zul\xc3\xa4ssig "
                         "+-10.0 ppm: bestanden"),
              std::string::npos)
        << Out();
    EXPECT_EQ(Out().find("Nach der Kalibration"), std::string::npos) << Out();
    EXPECT_EQ(Run({"verify", "--reference", "1000"}), 1) << Err();
    EXPECT_TRUE(sim->Writes().empty());

    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at(wxT("operation")), wxT("verification"));
    EXPECT_EQ(records[0].at(wxT("gas_id")), wxT("LOT-9,\"A\""));
    EXPECT_EQ(records[0].at(wxT("found_verdict")), wxT("pass"));
    EXPECT_EQ(records[1].at(wxT("found_verdict")), wxT("fail"));
    for (const auto& r : records)
    {
        EXPECT_EQ(r.at(wxT("left_verdict")), wxT(""));
        EXPECT_EQ(r.at(wxT("tolerance_ppm")), wxT("10"));
        // Each check has its own report and number.
        EXPECT_FALSE(r.at(wxT("report_number")).empty());
        std::ifstream report(Folder() + "/" + r.at(wxT("report")).ToStdString());
        const std::string html((std::istreambuf_iterator<char>(report)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(html.find(r.at(wxT("report_number")).ToStdString()), std::string::npos);
    }
    EXPECT_NE(records[0].at(wxT("report_number")), records[1].at(wxT("report_number")));

    // The first check names customer and location, in its record and its report; the second
    // names none, and the transmitter's last named ones are still those of the first.
    EXPECT_EQ(records[0].at(wxT("customer")), wxT("=Stadtwerke <Kiel>"));
    EXPECT_EQ(records[0].at(wxT("location")), wxT("Halle B"));
    EXPECT_EQ(records[1].at(wxT("customer")), wxT(""));
    std::ifstream report(Folder() + "/" + records[0].at(wxT("report")).ToStdString());
    const std::string html((std::istreambuf_iterator<char>(report)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("=Stadtwerke &lt;Kiel&gt;"), std::string::npos);
    EXPECT_NE(html.find("Halle B"), std::string::npos);
    ServiceLogTable table;
    wxString error;
    ASSERT_TRUE(ReadServiceLog(ServiceLogFile(wxString(Folder())), &table, &error)) << error;
    const ServiceSite site = LastServiceSite(table, wxT(" sn123456 "));
    EXPECT_EQ(site.customer, wxT("=Stadtwerke <Kiel>"));
    EXPECT_EQ(site.location, wxT("Halle B"));
    EXPECT_TRUE(LastServiceSite(table, wxT("SN999")).customer.empty());
}
