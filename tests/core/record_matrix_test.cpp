// The service record against what really happened on the line: every writing operation, run
// once with each kind of line fault on each of its requests in turn (the simulated VexInterface
// on a real pseudo-terminal, a real service log file), and each record checked against the
// simulator's own log of the writes it carried out and the memory it ends with.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/tokenzr.h>

#include "record/csv_service_journal.h"
#include "record/service_log.h"
#include "record/service_recorder.h"
#include "core/transmitter_session.h"
#include "core/transmitter_connection.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"
#include "tests/link/link_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using Record = std::map<wxString, wxString>;

// Answers every question yes, with 1000 ppm as the reference.
class YesUi : public TransmitterUi
{
public:
    bool AskReference(double, double* reference) override
    {
        *reference = 1000;
        return true;
    }
    bool ConfirmCalibration(const CalibrationPlan&) override { return true; }
    bool AskYesNo(const wxString&) override { return true; }
    void ShowProgress(const wxString&) override {}
    void ShowFailure(const wxString&) override {}
    void ShowNotice(const wxString&) override {}
};

struct RecordedWrite
{
    unsigned address = 0;
    Bytes bytes;
    wxString state;
};

// "customer 0x58: 00 00 14 7B ok; register 0xd9: 01 FAILED" -> its writes.
std::vector<RecordedWrite> ParseWrites(const wxString& cell)
{
    std::vector<RecordedWrite> out;
    wxStringTokenizer writes(cell, wxT(";"));
    while (writes.HasMoreTokens())
    {
        wxStringTokenizer words(writes.GetNextToken(), wxT(" :"), wxTOKEN_STRTOK);
        RecordedWrite w;
        words.GetNextToken();  // area
        unsigned long value = 0;
        words.GetNextToken().ToULong(&value, 16);
        w.address = static_cast<unsigned>(value);
        while (words.HasMoreTokens())
        {
            const wxString word = words.GetNextToken();
            if (word.length() == 2 && word.ToULong(&value, 16))
                w.bytes.push_back(static_cast<uint8_t>(value));
            else
                w.state = word;
        }
        out.push_back(w);
    }
    return out;
}

struct Command
{
    const char* name;
    std::function<void(TransmitterSession&)> run;
};

class RecordMatrixTest : public ::testing::Test
{
protected:
    void SetUp() override { config = std::make_unique<linktest::ScopedConfig>(); }
    void TearDown() override { Close(); }

    void Close()
    {
        protocol.reset();
        port.reset();
        sim.reset();
    }

    // A simulator with a transmitter reading 1040 ppm (so that a calibration to 1000 writes)
    // and a port open to it; reopened after a fault hung the line up.
    void Connect()
    {
        if (sim && sim->IsRunning() && port && !port->IsLost())
        {
            sim->ClearFaults();
            sim->SetTransmitter(Transmitter());
            sim->ClearLog();
            return;
        }
        Close();
        sim = std::make_unique<vexsim::VexSim>();
        ASSERT_TRUE(sim->Start());
        sim->SetTransmitter(Transmitter());
        config->Config()->Write(wxT("/Ports/COM1"), wxString(sim->DevicePath()));
        port = std::make_unique<wxMySerialPort>();
        protocol = std::make_unique<MyVexBusProtocol>();
        protocol->SetSerialPort(port.get());
        protocol->SetRxGapTimeout(0);
        TransmitterConnection::ReadBusSettings(wxConfigBase::Get(false), *protocol);
        protocol->SetTimeout(100);  // a provoked time-out stays short
        port->AttachProtocol(protocol.get());
        ASSERT_EQ(1, port->OpenPort(linktest::MappedDevice("COM1")));
        sim->ClearLog();
    }

    static vexsim::TransmitterConfig Transmitter()
    {
        vexsim::TransmitterConfig t;
        t.uncorrectedCo2 = 1040;
        return t;
    }

    // Runs command on a fresh core (no earlier read) with a fresh service log; returns the
    // log's records.
    std::vector<Record> RunOnce(const Command& command, const std::string& folder)
    {
        CsvServiceJournal journal{wxString(folder)};
        ServiceRecorder log(&journal, wxT("V1.00.000.0001"));
        YesUi ui;
        TransmitterSession session;
        session.SetProtocol(protocol.get());
        session.SetUi(&ui);
        session.SetOperationObserver(&log);
        session.SetPortNames(wxT("COM1"), port->GetDevicePath());
        command.run(session);
        session.SetProtocol(nullptr);

        ServiceLogTable table;
        wxString error;
        EXPECT_TRUE(ReadServiceLog(ServiceLogFile(wxString(folder)), &table, &error)) << error;
        EXPECT_EQ(table.damagedLines, 0);
        std::vector<Record> records;
        for (const auto& row : table.rows)
        {
            Record r;
            for (size_t i = 0; i < row.size(); ++i)
                r[table.columns[i]] = row[i];
            records.push_back(r);
        }
        return records;
    }

    // Whether the simulated transmitter ends up holding w.
    bool Holds(const RecordedWrite& w) const
    {
        if (w.address == 0xd9 && w.bytes.size() == 1)
            return (sim->Customer(0xd9) & w.bytes[0]) == w.bytes[0];
        for (size_t i = 0; i < w.bytes.size(); ++i)
            if (sim->Customer(static_cast<int>(w.address + i)) != w.bytes[i])
                return false;
        return true;
    }

    // Whether the simulator received the frame that carries w's bytes (a block write, or the
    // bus write of a register).
    bool Received(const RecordedWrite& w) const
    {
        for (const vexsim::Request& r : sim->Requests())
        {
            const bool block = r.command == MyVexBusProtocol::CMD_WRITE_BLOCK;
            const bool registerWrite = r.command == MyVexBusProtocol::CMD_BUS_WRITE &&
                                       !r.data.empty() && r.data[0] == 0x10;
            if ((block || registerWrite) && r.data.size() > 1 && r.data[1] == w.address)
                return true;
        }
        return false;
    }

    // The record of one run against the simulator's log; what the run was is in the trace.
    void Check(const std::vector<Record>& records, size_t plannedWrites)
    {
        ASSERT_FALSE(records.empty()) << "no record";
        const Record& end = records.back();
        const wxString result = end.at(wxT("result"));
        ASSERT_NE(result, wxT("started"));
        const std::vector<RecordedWrite> writes = ParseWrites(end.at(wxT("writes")));

        // A started record comes right before its completion and plans every write.
        if (!writes.empty())
        {
            ASSERT_EQ(records.size(), 2u);
            const std::vector<RecordedWrite> planned = ParseWrites(records[0].at(wxT("writes")));
            EXPECT_EQ(records[0].at(wxT("result")), wxT("started"));
            ASSERT_EQ(planned.size(), plannedWrites);
            for (size_t i = 0; i < writes.size(); ++i)
            {
                EXPECT_EQ(planned[i].address, writes[i].address);
                EXPECT_EQ(planned[i].bytes, writes[i].bytes);
                EXPECT_EQ(planned[i].state, wxT("planned"));
            }
        }

        // Each write's state says what the transmitter holds; nothing follows a write that
        // did not take or is not known.
        for (size_t i = 0; i < writes.size(); ++i)
        {
            const RecordedWrite& w = writes[i];
            SCOPED_TRACE(
                wxString::Format(wxT("write 0x%02x %s"), w.address, w.state).ToStdString());
            if (w.state == wxT("ok"))
            {
                EXPECT_TRUE(Holds(w));
            }
            else if (w.state == wxT("FAILED"))
            {
                EXPECT_FALSE(Holds(w));
            }
            else if (w.state == wxT("not-sent"))
            {
                EXPECT_FALSE(Received(w)) << "recorded as not sent, but its frame arrived";
            }
            else
            {
                EXPECT_EQ(w.state, wxT("unverified"));
            }
            if (i + 1 < writes.size())
            {
                EXPECT_EQ(w.state, wxT("ok")) << "a write after one that did not take";
            }
        }

        // Everything the transmitter carried out is in the record.
        for (const vexsim::MemoryWrite& m : sim->Writes())
        {
            bool recorded = false;
            for (const RecordedWrite& w : writes)
                recorded = recorded || (w.address == m.address && w.bytes == m.bytes);
            EXPECT_TRUE(recorded) << "unrecorded write at " << int(m.address);
        }

        // The result follows the writes.
        const bool allOk =
            writes.size() == plannedWrites && (writes.empty() || writes.back().state == wxT("ok"));
        if (result == wxT("done"))
        {
            EXPECT_TRUE(allOk && !writes.empty());
        }
        else if (result == wxT("unverified"))
        {
            EXPECT_TRUE(!writes.empty() && writes.back().state == wxT("unverified"));
        }
        else if (result == wxT("refused"))
        {
            EXPECT_TRUE(writes.empty());
        }
        else
        {
            EXPECT_EQ(result, wxT("failed"));
            EXPECT_TRUE(writes.empty() || writes.back().state == wxT("FAILED") ||
                        writes.back().state == wxT("not-sent"));
        }
        if (!writes.empty() && writes.back().state == wxT("unverified"))
        {
            EXPECT_NE(result, wxT("done"));
        }

        // As left: what the transmitter holds, when it could be re-read.
        if (!end.at(wxT("left_gain")).empty())
        {
            const int gain = sim->Customer(0x5a) | (sim->Customer(0x5b) << 8);
            EXPECT_EQ(end.at(wxT("left_gain")), wxString::Format(wxT("%d"), gain));
            const int rate = sim->Customer(0xc6) | (sim->Customer(0xc7) << 8);
            EXPECT_EQ(end.at(wxT("left_interval_s")), wxString::Format(wxT("%g"), rate / 10.0));
        }
        // The record names its transmitter whenever a read succeeded.
        if (!end.at(wxT("found_gain")).empty() || !end.at(wxT("left_gain")).empty())
        {
            EXPECT_EQ(end.at(wxT("serial_number")), wxT("SN123456"));
        }
    }

    // A hang-up on the unlock step right before a block write: the block never left, the
    // write is "not-sent"; a hang-up on the block write itself: it left without an answer,
    // "unverified". Other positions are covered by Check alone.
    void CheckHangUpAtWrite(const Record& end, const std::vector<uint8_t>& codes, size_t position)
    {
        const uint8_t code = codes[position];
        const bool unlock = code == MyVexBusProtocol::CMD_BUS_WRITE &&
                            position + 1 < codes.size() &&
                            codes[position + 1] == MyVexBusProtocol::CMD_WRITE_BLOCK;
        const bool block = code == MyVexBusProtocol::CMD_WRITE_BLOCK;
        if (!unlock && !block)
            return;
        const std::vector<RecordedWrite> writes = ParseWrites(end.at(wxT("writes")));
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back().state, unlock ? wxT("not-sent") : wxT("unverified"));
        EXPECT_EQ(end.at(wxT("result")), unlock ? wxT("failed") : wxT("unverified"));
    }

    // The command once without faults (its requests), then once per fault kind and request.
    void RunMatrix(const Command& command, size_t plannedWrites)
    {
        testutil::TempDir dir;
        Connect();
        const std::vector<Record> clean = RunOnce(command, dir / "clean");
        ASSERT_EQ(clean.back().at(wxT("result")), wxT("done"));
        std::vector<uint8_t> codes;
        for (const vexsim::Request& r : sim->Requests())
            codes.push_back(r.command);

        const vexsim::FaultKind kinds[] = {
            vexsim::FaultKind::Silence,      vexsim::FaultKind::Refuse,
            vexsim::FaultKind::Garbage,      vexsim::FaultKind::Split,
            vexsim::FaultKind::BadChecksum,  vexsim::FaultKind::StaleAnswer,
            vexsim::FaultKind::DoubleAnswer, vexsim::FaultKind::HangUp,
            vexsim::FaultKind::Short,        vexsim::FaultKind::Unstored,
        };
        int runs = 0;
        for (const vexsim::FaultKind kind : kinds)
        {
            std::map<uint8_t, int> seen;
            for (size_t position = 0; position < codes.size(); ++position)
            {
                const uint8_t code = codes[position];
                const int skip = seen[code]++;
                std::ostringstream name;
                name << command.name << " " << vexsim::FaultKindName(kind) << ":0x" << std::hex
                     << int(code) << std::dec << ":" << skip << ":1";
                SCOPED_TRACE(name.str());
                Connect();
                sim->AddFault({kind, code, skip, 1});
                const std::vector<Record> records =
                    RunOnce(command, dir / ("run" + std::to_string(runs++)));
                Check(records, plannedWrites);
                if (HasFatalFailure())
                    return;
                if (kind == vexsim::FaultKind::HangUp)
                    CheckHangUpAtWrite(records.back(), codes, position);
            }
        }
        std::printf("%s: %d faulted runs checked\n", command.name, runs);
    }

    std::unique_ptr<linktest::ScopedConfig> config;
    std::unique_ptr<vexsim::VexSim> sim;
    std::unique_ptr<wxMySerialPort> port;
    std::unique_ptr<MyVexBusProtocol> protocol;
};

}  // namespace

TEST_F(RecordMatrixTest, Calibration)
{
    RunMatrix({"calibrate", [](TransmitterSession& s) { s.CalibrateCustomer(); }}, 4);
}

TEST_F(RecordMatrixTest, FactoryReset)
{
    RunMatrix({"factory-reset", [](TransmitterSession& s) { s.ResetToFactory(); }}, 3);
}

TEST_F(RecordMatrixTest, MeasurementRate)
{
    RunMatrix({"rate", [](TransmitterSession& s) { s.SetMeasurementRate(wxT("20")); }}, 1);
}

TEST_F(RecordMatrixTest, AutoCalibration)
{
    RunMatrix({"autocal", [](TransmitterSession& s) { s.StartAutoCalibration(); }}, 1);
}

// A calibration across midnight takes its date once: the transmitter, both records and the
// report carry the same day, however late the clock is read again.
TEST_F(RecordMatrixTest, CalibrationAcrossMidnightTakesTheDateOnce)
{
    std::tm late{};
    late.tm_year = 2026 - 1900;
    late.tm_mon = 2;
    late.tm_mday = 14;
    late.tm_hour = 23;
    late.tm_min = 59;
    late.tm_sec = 59;
    late.tm_isdst = -1;
    const time_t before = std::mktime(&late);
    int calls = 0;

    testutil::TempDir dir;
    Connect();
    CsvServiceJournal journal{wxString(dir.Path())};
    ServiceRecorder log(&journal, wxT("V1.00.000.0001"));
    YesUi ui;
    TransmitterSession session;
    session.SetProtocol(protocol.get());
    session.SetUi(&ui);
    session.SetOperationObserver(&log);
    session.SetClock([&] { return calls++ == 0 ? before : before + 2; });
    session.CalibrateCustomer();
    session.SetProtocol(nullptr);

    EXPECT_EQ(sim->Customer(0x80), 26);
    EXPECT_EQ(sim->Customer(0x81), 3);
    EXPECT_EQ(sim->Customer(0x82), 14);
    ServiceLogTable table;
    wxString error;
    ASSERT_TRUE(ReadServiceLog(journal.LogFile(), &table, &error)) << error;
    ASSERT_EQ(table.rows.size(), 2u);
    const int time = table.ColumnIndex(wxT("time"));
    for (const auto& row : table.rows)
        EXPECT_TRUE(row[time].StartsWith(wxT("2026-03-14T23:59:59"))) << row[time];
    EXPECT_TRUE(log.LastResult().reportWritten);
    EXPECT_NE(log.LastResult().reportPath.find(wxT("2026-03-14")), wxString::npos)
        << log.LastResult().reportPath;
}
