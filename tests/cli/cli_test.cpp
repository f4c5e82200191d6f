// brenta-cli as a program against the simulated VexInterface on a pseudo-terminal: each
// command, exit statuses, bad arguments, a busy port, no interface, and faults on the line.

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/mount.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/datetime.h>

#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tools/vexsim/vex_sim.h"

using clitest::CliRun;
using clitest::WaitUntil;
using Bytes = std::vector<uint8_t>;

namespace
{
size_t Lines(const std::string& s)
{
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

class CliTest : public clitest::CliSimTest
{
};
}  // namespace

TEST_F(CliTest, InfoInTheLanguageOfTheEnvironmentAndAsJson)
{
    // The column of a value in its line ("label:  value"), -1 when the line is missing.
    auto valueColumn = [this](const std::string& label, const std::string& value)
    {
        const size_t at = Out().find("\n" + label);
        if (at == std::string::npos && Out().rfind(label, 0) != 0)
            return -1L;
        const size_t start = at == std::string::npos ? 0 : at + 1;
        const size_t end = Out().find('\n', start);
        const std::string line = Out().substr(start, end - start);
        const size_t v = line.find_first_not_of(' ', label.size());
        return line.compare(v, std::string::npos, value) == 0 ? static_cast<long>(v) : -1L;
    };
    EXPECT_EQ(Run({"info"}, {"LANG=de_DE.UTF-8"}), 0) << Err();
    // One column of values, in blanks (tab stops leave long labels out of line).
    const long column = valueColumn("Seriennummer:", "SN123456");
    EXPECT_GT(column, 0) << Out();
    EXPECT_EQ(valueColumn("Type:", "ZT123-FT"), column) << Out();
    EXPECT_EQ(valueColumn("VexInterface-Version:", "4.1"), column) << Out();
    EXPECT_EQ(Out().find('\t'), std::string::npos) << Out();
    EXPECT_EQ(Err(), "");
    // The same 14 requests as the window's read, after the connection's version query.
    EXPECT_EQ(sim->RequestCount(), 15u);

    EXPECT_EQ(Run({"info"}, {"LANG=en_US.UTF-8"}), 0) << Err();
    EXPECT_GT(valueColumn("Serial number:", "SN123456"), 0) << Out();

    EXPECT_EQ(Run({"info", "--json"}, {"LANG=de_DE.UTF-8"}), 0) << Err();
    // Keys as the service record names its columns.
    EXPECT_EQ(Out(),
              "{\"transmitter_type\":\"ZT123-FT\",\"device_type\":123,"
              "\"serial_number\":\"SN123456\",\"range_low_ppm\":0,\"range_high_ppm\":2000,"
              "\"interval_s\":15,\"last_calibration\":null,\"interface_firmware\":\"4.1\","
              "\"port\":\"COM7\",\"next_calibration_due\":null,\"calibration_overdue\":null}\n");

    // A device path instead of a COM name.
    EXPECT_EQ(Run({"info", "--json", "--port", sim->DevicePath()}), 0) << Err();
    EXPECT_NE(Out().find("\"port\":\"" + sim->DevicePath() + "\""), std::string::npos) << Out();
}

TEST_F(CliTest, ValuesAsCsvEndCleanlyOnCtrlC)
{
    sim->SetUncorrectedCo2(640);
    sim->AddFault({vexsim::FaultKind::Short, 0x58, 1, 1});  // the second row lacks co2_avg
    EXPECT_EQ(Run({"values", "--count", "3", "--every", "0,1"}), 0) << Err();
    const std::string out = Out();
    ASSERT_EQ(Lines(out), 4u) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "time,humidity_percent_rh,temperature_c,co2_raw_ppm,co2_avg_ppm");
    // Rows: time, humidity, temperature, CO2 unaveraged, CO2 averaged; the second row lacks
    // the averaged value: unknown (empty), not 0.
    std::istringstream lines(out);
    std::string header, row1, row2;
    std::getline(lines, header);
    std::getline(lines, row1);
    std::getline(lines, row2);
    EXPECT_NE(row1.find(",45,23,"), std::string::npos) << row1;
    EXPECT_EQ(row1.substr(row1.rfind(',')), ",640") << row1;
    EXPECT_EQ(row2.back(), ',') << row2;
    EXPECT_EQ(std::count(row2.begin(), row2.end(), ','), 4) << row2;

    // Ctrl+C in the middle: the file holds the header and whole rows only.
    const std::string csv = dir / "values.csv";
    run =
        std::make_unique<CliRun>(dir.Path(), std::vector<std::string>{"values", "--every", "0.1",
                                                                      "--csv", csv, "--ini", ini});
    ASSERT_TRUE(WaitUntil([&] { return Lines(clitest::ReadFile(csv)) >= 4; }, 20000));
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(), 130);
    const std::string file = clitest::ReadFile(csv);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    std::istringstream rows(file);
    std::string row;
    while (std::getline(rows, row))
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), 4) << row;
    EXPECT_EQ(run->Out(), file);  // the rows also on stdout
}

TEST_F(CliTest, CalibrateResetRateAutocal)
{
    sim->SetUncorrectedCo2(1040);
    // Without --yes and without a terminal nothing is written.
    EXPECT_EQ(Run({"calibrate", "--reference", "1000"}), 1);
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_NE(Out().find("31508"), std::string::npos) << Out();

    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 0) << Err();
    const wxDateTime now = wxDateTime::Now();
    const Bytes today = {uint8_t(now.GetYear() - 2000), uint8_t(now.GetMonth() + 1),
                         uint8_t(now.GetDay())};
    const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].bytes, (Bytes{0x00, 0x00, 0x14, 0x7b}));
    EXPECT_EQ(writes[1].address, 0x5e);
    EXPECT_EQ(writes[2].bytes, today);
    // What the transmitter now holds, from its re-read.
    EXPECT_NE(Out().find("Verst\xc3\xa4rkung:\t31508"), std::string::npos) << Out();
    EXPECT_NE(Out().find(now.Format("%Y-%m-%d").ToStdString()), std::string::npos) << Out();

    sim->ClearLog();
    EXPECT_EQ(Run({"factory-reset", "--yes"}), 0) << Err();
    ASSERT_EQ(sim->Writes().size(), 3u);
    EXPECT_EQ(sim->Writes()[0].bytes, (Bytes{0, 0, 0, 0x80, 0, 0, 0xd0, 0x07}));

    sim->ClearLog();
    EXPECT_EQ(Run({"rate", "20,5"}), 0) << Err();
    ASSERT_EQ(sim->Writes().size(), 1u);
    EXPECT_EQ(sim->Writes()[0].bytes, (Bytes{0xcd, 0x00}));

    // Outside 15 to 3600 s: a usage error before the port opens, in the window's words.
    sim->ClearLog();
    EXPECT_EQ(Run({"rate", "5"}), 2);
    EXPECT_NE(Err().find("CO2-Messrate au\xc3\x9f"
                         "erhalb"),
              std::string::npos)
        << Err();
    EXPECT_EQ(sim->RequestCount(), 0u);

    EXPECT_EQ(Run({"autocal"}), 0) << Err();
    EXPECT_NE(Out().find("Autokalibration wurde gestartet"), std::string::npos) << Out();
}

TEST_F(CliTest, BadArgumentsArePlainUsageErrors)
{
    // Each is found before the port is opened: the simulator hears nothing.
    const std::vector<std::vector<std::string>> bad = {
        {"frobnicate"},
        {"calibrate"},  // --reference missing
        {"calibrate", "--reference", "viel"},
        {"calibrate", "--reference", "1000ppm"},
        {"calibrate", "--reference", "1e3"},
        {"calibrate", "--reference", "1.000,5"},  // no thousands separator
        {"calibrate", "--reference"},             // no value
        {"calibrate", "--reference", "--yes"},
        {"calibrate", "--yes", "--="},
        {"calibrate", "--reference", "1000", "--reference", "900"},
        {"calibrate", "--reference", "1000", "--yes=1"},
        {"values", "--count", "0"},
        {"values", "--count", "2,5"},
        {"values", "--every", "0"},
        {"values", "--every", "1s"},
        {"rate"},
        {"rate", "abc"},
        {"rate", "1000abc"},
        {"rate", "20s"},
        {"rate", ""},
        {"rate", "nan"},
        {"rate", "inf"},
        {"rate", "0x14"},
        {"rate", "20", "30"},
        {"rate", "1.5"},  // outside 15 to 3600 s
        {"rate", "1,5"},
        {"rate", "-5"},
        {"rate", "3600,5"},
        {"rate", "99999999999"},
        {"factory-reset"},  // no --yes, and no terminal to ask on
        {"info", "--yes"},  // not an option of info
        {"info", "--port", "a", "--port", "b"},
        {"info", "-x"},
        {"info", "--baud", "7"},
        {"info", "--port", "COM"},      // no number, no device
        {"history", "--port", "COM7"},  // history opens no port
    };
    for (const auto& args : bad)
    {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(Run(args), 2) << Err();
        EXPECT_EQ(Out(), "");
        // One prefix on the message; a hint to the help follows.
        EXPECT_EQ(Err().rfind("brenta-cli: ", 0), 0u) << Err();
        EXPECT_EQ(Err().find("assert"), std::string::npos) << Err();
    }
    run = std::make_unique<CliRun>(dir.Path(),
                                   std::vector<std::string>{"info", "--ini", dir / "missing.ini"});
    EXPECT_EQ(run->Wait(), 2);
    // A settings file that is a pipe, a device or too large is refused without reading it.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    std::ofstream(dir / "big.ini") << "[General]\n" << std::string(1024 * 1024, ';') << "\n";
    for (const std::string& strange : {dir / "fifo.ini", std::string("/dev/zero"), dir / "big.ini"})
    {
        SCOPED_TRACE(strange);
        run = std::make_unique<CliRun>(dir.Path(),
                                       std::vector<std::string>{"info", "--ini", strange});
        EXPECT_EQ(run->Wait(), 2);
        EXPECT_NE(Err().find(strange), std::string::npos) << Err();
    }
    run = std::make_unique<CliRun>(dir.Path(), std::vector<std::string>{});
    EXPECT_EQ(run->Wait(), 2);
    EXPECT_EQ(sim->RequestCount(), 0u);
    // Help per command on stdout.
    EXPECT_EQ(Run({"values", "--help"}), 0);
    EXPECT_NE(Out().find("--every"), std::string::npos) << Out();
    EXPECT_EQ(Err(), "");
}

TEST_F(CliTest, HelpVersionAndMessagesFollowTheConventions)
{
    const struct
    {
        std::vector<std::string> args;
        const char* lang;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {{"--version"}, "C.UTF-8", {"brenta-cli V1."}, {}},
        {{"-V"}, "C.UTF-8", {"brenta-cli V1."}, {}},
        // One usage line with the command's own options, placeholders in the run's language.
        {{"calibrate", "--help"},
         "en_US.UTF-8",
         {"Usage: brenta-cli calibrate (--reference PPM | --low PPM --high PPM) [--wait-stable] "
          "[--timeout SECONDS] [--gas-id TEXT] [--gas-uncertainty PPM] [--gas-expiry YYYY-MM-DD] "
          "[--low-gas-id TEXT] [--low-gas-uncertainty PPM] [--low-gas-expiry YYYY-MM-DD] "
          "[--pressure HPA] "
          "[--temperature DEG_C] [--customer TEXT] [--location TEXT] [--yes] [--without-record] "
          "[--port COMn|DEVICE] [--baud N] [--ini FILE] [--verbose]\n",
          "  --ini FILE "},
         {"<str>", "GERAET", "DATEI", "GRAD_C", "Aufruf"}},
        {{"rate", "--help"},
         "en_US.UTF-8",
         {"Usage: brenta-cli rate ", " SECONDS\n"},
         {"SEKUNDEN"}},
        {{"history", "--help"}, "C.UTF-8", {"Aufruf: brenta-cli history "}, {"--port", "--baud"}},
        {{"values", "--help"}, "de_DE.UTF-8", {"--csv DATEI", "COMn|GER\xc3\x84T"}, {}},
        // German in its own spelling where the terminal takes UTF-8, not the ASCII stand-ins.
        {{"--help"}, "C.UTF-8", {"Ger\xc3\xa4te", "--version"}, {"Geraete"}},
        // Every exit status a script can meet is named, the stops by Ctrl+C and signal included.
        {{"--help"}, "en_US.UTF-8", {"3 interface or port", "130 stopped with Ctrl+C, 143"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + c.lang);
        run = std::make_unique<CliRun>(dir.Path(), c.args,
                                       std::vector<std::string>{std::string("LANG=") + c.lang});
        EXPECT_EQ(run->Wait(), 0) << run->Err();
        for (const std::string& text : c.present)
            EXPECT_NE(Out().find(text), std::string::npos) << text << "\n" << Out();
        for (const std::string& text : c.absent)
            EXPECT_EQ(Out().find(text), std::string::npos) << text << "\n" << Out();
        if (c.args.size() > 1)  // a command's help: one usage line, the program named once
        {
            EXPECT_EQ(Out().find("brenta-cli", Out().find("brenta-cli") + 1), std::string::npos)
                << Out();
        }
    }

    // A missing option is named in the run's language.
    EXPECT_EQ(Run({"calibrate"}, {"LANG=en_US.UTF-8"}), 2);
    EXPECT_NE(Err().find("brenta-cli: calibrate needs the option --reference PPM"),
              std::string::npos)
        << Err();
}

TEST_F(CliTest, SettingsAndPortProblemsNameTheFileAndTheCause)
{
    // A line the store cannot read: named with its number, no toolkit assertion.
    std::ofstream(ini, std::ios::app) << "=x\n";
    EXPECT_EQ(Run({"ports"}), 0) << Err();
    EXPECT_NE(Err().find(ini), std::string::npos) << Err();
    EXPECT_NE(Err().find("Zeile 7: Eintrag ohne Namen"), std::string::npos) << Err();
#ifdef NDEBUG
    // A release build never shows the toolkit's assertion (a debug build, such as the
    // sanitizer build, keeps it for the developer).
    EXPECT_EQ(Err().find("assert"), std::string::npos) << Err();
    EXPECT_EQ(Err().find("stack"), std::string::npos) << Err();
#endif

    // A program file given as the settings: one message, a usage error.
    {
        std::ofstream binary(ini, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4096; ++i)
            binary.put(static_cast<char>(i * 7 % 256));
    }
    EXPECT_EQ(Run({"info"}), 2);
    EXPECT_EQ(Err(), "brenta-cli: " + ini + " ist keine Textdatei (Zeile 1)\n");

    // A COM name mapped to something that is no serial line.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& device : {dir.Path(), dir / "fifo", std::string("/dev/null")})
    {
        SCOPED_TRACE(device);
        std::ofstream(ini, std::ios::trunc)
            << "[General]\nCOMPort=COM7\n[Ports]\nCOM7=" << device << "\n";
        EXPECT_EQ(Run({"info"}, {"LANG=en_US.UTF-8"}, 20000), 3);
        EXPECT_NE(Err().find(device), std::string::npos) << Err();
        EXPECT_NE(Err().find("is not a serial port"), std::string::npos) << Err();
    }
    EXPECT_EQ(sim->RequestCount(), 0u);
}

TEST_F(CliTest, ValuesCsvAppendsAndNeverLosesData)
{
    const std::string header = "time,humidity_percent_rh,temperature_c,co2_raw_ppm,co2_avg_ppm";
    const std::string csv = dir / "values.csv";
    // An existing file with the same columns: rows appended, nothing replaced; a row torn by a
    // power cut is ended first.
    const std::string before = header + "\n2026-01-01T00:00:00+01:00,45,23,640,640\n2026-01-01";
    std::ofstream(csv) << before;
    EXPECT_EQ(Run({"values", "--count", "2", "--every", "0,1", "--csv", csv}), 0) << Err();
    std::string file = clitest::ReadFile(csv);
    EXPECT_EQ(file.compare(0, before.size() + 1, before + "\n"), 0) << file;
    EXPECT_EQ(Lines(file), 5u) << file;

    // Other columns: refused before the port opens, the file as it was.
    std::ofstream(dir / "other.csv") << "a,b\n1,2\n";
    sim->ClearLog();
    EXPECT_EQ(Run({"values", "--count", "1", "--csv", dir / "other.csv"}), 2);
    EXPECT_NE(Err().find("a,b"), std::string::npos) << Err();
    EXPECT_EQ(sim->RequestCount(), 0u);
    EXPECT_EQ(clitest::ReadFile(dir / "other.csv"), "a,b\n1,2\n");

    // The service record and the settings are never the target, by any name.
    ASSERT_EQ(::mkdir((dir / "service").c_str(), 0700), 0);
    std::ofstream(dir / "service/service-log.csv") << "time,x\r\n1,2\r\n";
    ASSERT_EQ(::symlink((dir / "service/service-log.csv").c_str(), (dir / "log-link.csv").c_str()),
              0);
    ASSERT_EQ(::link((dir / "service/service-log.csv").c_str(), (dir / "log-hard.csv").c_str()), 0);
    sim->ClearLog();
    for (const std::string& target :
         {dir / "service/service-log.csv", dir / "log-link.csv", dir / "log-hard.csv",
          dir / "service/../service/new.csv", ini})
    {
        SCOPED_TRACE(target);
        EXPECT_EQ(Run({"values", "--count", "1", "--csv", target}), 2);
        EXPECT_NE(Err().find(target), std::string::npos) << Err();
    }
    EXPECT_EQ(sim->RequestCount(), 0u);
    EXPECT_EQ(clitest::ReadFile(dir / "service/service-log.csv"), "time,x\r\n1,2\r\n");
    EXPECT_FALSE(std::ifstream(dir / "service/new.csv").good());

    // A write that fails is told, and the status says so.
    if (::access("/dev/full", W_OK) == 0)
    {
        EXPECT_EQ(Run({"values", "--count", "3", "--every", "0,1", "--csv", "/dev/full"}), 1);
        EXPECT_NE(Err().find("/dev/full"), std::string::npos) << Err();
    }
}

// On a full disk a row is written whole or not at all; the message names the file.
TEST_F(CliTest, ValuesCsvOnAFullDiskEndsWithAWholeRow)
{
    const std::string folder = dir / "small";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    struct Unmount
    {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder};
    // Two blocks of 4096 bytes: the file is filled to a few bytes short of their end, so
    // that the next row fits only in part.
    const std::string header = "time,humidity_percent_rh,temperature_c,co2_raw_ppm,co2_avg_ppm";
    const std::string row = "2026-01-01T00:00:00+01:00,45,23,640,640";
    std::string text = header + "\n";
    while (text.size() + row.size() + 1 < 8192 - 20)
        text += row + "\n";
    const std::string csv = folder + "/values.csv";
    std::ofstream(csv) << text;
    EXPECT_EQ(Run({"values", "--count", "3", "--every", "0,1", "--csv", csv}), 1);
    EXPECT_NE(Err().find(csv), std::string::npos) << Err();
    const std::string file = clitest::ReadFile(csv);
    ASSERT_GE(file.size(), text.size());
    EXPECT_EQ(file.compare(0, text.size(), text), 0);
    EXPECT_EQ(file.back(), '\n');
    // Every row has all its cells.
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
}

TEST_F(CliTest, UnreachablePortOrInterface)
{
    // Another program holds the port.
    {
        const int fd = ::open(sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(Run({"info"}), 3);
        EXPECT_NE(Err().find("wird von einem anderen Programm benutzt"), std::string::npos)
            << Err();
        ::close(fd);
    }
    // No device.
    EXPECT_EQ(Run({"info", "--port", dir / "nothing"}), 3);
    EXPECT_NE(Err().find("nicht vorhanden"), std::string::npos) << Err();
    // The interface does not answer its version query (two attempts of 4 s).
    sim->AddFault({vexsim::FaultKind::Silence, 0x5A, 0, -1});
    EXPECT_EQ(Run({"info"}), 3);
    EXPECT_NE(Err().find("VexInterface nicht gefunden!"), std::string::npos) << Err();
}

TEST_F(CliTest, FaultsOnTheLine)
{
    sim->SetUncorrectedCo2(1040);
    // Refused in the middle of the writes: which ones took effect is told.
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 2, 1});
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 1);
    EXPECT_EQ(sim->Writes().size(), 2u);
    EXPECT_NE(Err().find("Kommunikationsfehler"), std::string::npos) << Err();
    EXPECT_NE(Err().find("geschrieben: 0x58: 00 00 14 7b"), std::string::npos) << Err();
    EXPECT_NE(Err().find("geschrieben: 0x5e: e8 03"), std::string::npos) << Err();
    EXPECT_NE(Err().find("NICHT geschrieben: 0x80:"), std::string::npos) << Err();

    // Garbage before answers is ridden out.
    sim->AddFault({vexsim::FaultKind::Garbage, 0x55, 0, 1});
    EXPECT_EQ(Run({"info"}), 0) << Err();

    // A value read that stays unanswered: told, and the status says it.
    sim->AddFault({vexsim::FaultKind::Silence, 0x58, 0, 2});
    EXPECT_EQ(Run({"values", "--count", "1"}), 1);
    EXPECT_NE(Err().find("Fehler beim Lesen des aktuellen CO2-Messwertes!"), std::string::npos)
        << Err();

    // The line hangs up while values are read: the rows so far stay, the status says
    // unreachable.
    sim->AddFault({vexsim::FaultKind::HangUp, 0x58, 2, 1});
    EXPECT_EQ(Run({"values", "--every", "0.1"}), 3);
    EXPECT_EQ(Lines(Out()), 3u) << Out();
    EXPECT_NE(Err().find("unterbrochen"), std::string::npos) << Err();
}

TEST_F(CliTest, PortsListsTheNamesInUse)
{
    EXPECT_EQ(Run({"ports"}), 0) << Err();
    EXPECT_NE(Out().find("COM7\t" + sim->DevicePath() + "\t" + sim->SlavePath() + "\tCOMPort\n"),
              std::string::npos)
        << Out();
    EXPECT_EQ(sim->RequestCount(), 0u);
}

// brenta-cli(1) documents what the program offers: every command of --help, every option of
// each command's help and every exit status --help names.
TEST_F(CliTest, ManualPageDocumentsEveryCommandOptionAndExitStatus)
{
    std::ifstream file(BRENTA_CLI_MAN_PAGE);
    ASSERT_TRUE(file.good()) << BRENTA_CLI_MAN_PAGE;
    std::string man((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // roff's escapes out of the way: "\-\-wait\-stable", "\fBverify\fR".
    for (const char* escape : {"\\fB", "\\fR", "\\fI", "\\fP"})
        for (size_t at; (at = man.find(escape)) != std::string::npos;)
            man.erase(at, 3);
    for (size_t at; (at = man.find("\\-")) != std::string::npos;)
        man.erase(at, 1);

    EXPECT_EQ(Run({"--help"}, {"LANG=en_US.UTF-8"}), 0);
    const std::string help = Out();
    std::vector<std::string> commands;
    std::istringstream lines(help.substr(help.find("Commands:")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty())
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    ASSERT_GE(commands.size(), 9u) << help;

    std::string texts = help;
    for (const std::string& command : commands)
    {
        // An entry of its own: ".TP" and a line starting with the command's name.
        bool entry = false;
        for (const char* lead : {".TP\n", ".TP\n.B ", ".TP\n.BR "})
        {
            const size_t at = man.find(lead + command);
            entry =
                entry || (at != std::string::npos &&
                          std::string(" \n").find(man[at + std::strlen(lead) + command.size()]) !=
                              std::string::npos);
        }
        EXPECT_TRUE(entry) << command << " has no entry in the manual page";
        EXPECT_EQ(Run({command, "--help"}, {"LANG=en_US.UTF-8"}), 0) << command;
        texts += Out();
    }
    size_t options = 0;
    for (size_t at = texts.find("--"); at != std::string::npos; at = texts.find("--", at + 2))
    {
        const size_t end = texts.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        const std::string option = texts.substr(at, end - at);
        ++options;
        // The whole name: "--every" is not documented by "--everything".
        bool documented = false;
        for (size_t m = man.find(option); m != std::string::npos && !documented;
             m = man.find(option, m + 1))
            documented = std::string("abcdefghijklmnopqrstuvwxyz-").find(man[m + option.size()]) ==
                         std::string::npos;
        EXPECT_TRUE(documented) << option << " is not in the manual page";
    }
    EXPECT_GT(options, 20u);
    for (const char* status : {"0", "1", "2", "3", "4", "5", "130", "143"})
        EXPECT_NE(man.find(std::string("\n.B ") + status + "\n"), std::string::npos) << status;
}
