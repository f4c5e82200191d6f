// The transmitter core without windows: each operation's request sequence and memory writes
// against the simulated VexInterface on a real pseudo-terminal, the single write path with its
// re-read and observers, short value answers, and an operation abandoned in the middle.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/datetime.h>

#include "core/operation_outcome.h"
#include "core/transmitter_session.h"
#include "core/transmitter_connection.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"
#include "tests/link/link_test_util.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using linktest::ScopedConfig;

struct Req
{
    uint8_t command;
    Bytes data;
    bool operator==(const Req& o) const { return command == o.command && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const Req& r)
{
    os << std::hex << int(r.command) << " [";
    for (size_t i = 0; i < r.data.size(); ++i)
        os << (i ? " " : "") << int(r.data[i]);
    return os << "]" << std::dec;
}

Bytes Today()
{
    const wxDateTime now = wxDateTime::Now();
    return {uint8_t((now.GetYear() - 2000) & 0xff), uint8_t(now.GetMonth() + 1),
            uint8_t(now.GetDay())};
}

// What the core told its user, in order; answers from the test.
class RecordingUi : public TransmitterUi
{
public:
    std::vector<std::string> said;  // "progress: ...", "failure: ...", ...
    double reference = 1000;
    bool answerReference = true;
    bool answerYes = true;
    bool confirm = true;
    int busy = 0;
    std::function<void()> onAsk;  // runs inside AskReference / AskYesNo (e.g. abandon)
    CalibrationPlan plan;
    ReferenceGas gas;         // handed to the core with the reference
    bool waitAsLeft = false;  // false: the as-left wait is skipped at once
    int waits = 0;

    void ShowProgress(const wxString& t) override
    {
        said.push_back("progress: " + t.ToStdString());
    }
    void BeginBusy() override { ++busy; }
    void EndBusy() override { --busy; }
    void ShowReadHint(const wxString& t) override { said.push_back("hint: " + t.ToStdString()); }
    bool AskReference(double measured, double* r) override
    {
        said.push_back("ask reference at " + std::to_string(int(measured)));
        if (onAsk)
            onAsk();
        *r = reference;
        return answerReference;
    }
    void GetReferenceGas(ReferenceGas* g) override { *g = gas; }
    bool WaitAsLeftCheck(double) override
    {
        ++waits;
        if (waitAsLeft)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return waitAsLeft;
    }
    bool ConfirmCalibration(const CalibrationPlan& p) override
    {
        plan = p;
        return confirm;
    }
    bool AskYesNo(const wxString& q) override
    {
        said.push_back("ask: " + q.ToStdString());
        if (onAsk)
            onAsk();
        return answerYes;
    }
    void ShowFailure(const wxString& t) override { said.push_back("failure: " + t.ToStdString()); }
    void ShowNotice(const wxString& t) override { said.push_back("notice: " + t.ToStdString()); }

    bool Saw(const std::string& prefix) const
    {
        for (const std::string& s : said)
            if (s.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

class Recorder : public TransmitterWriteObserver, public OperationObserver
{
public:
    std::vector<TransmitterWrite> writes;
    std::vector<OperationOutcome> outcomes;
    void OnTransmitterWrite(const TransmitterWrite& w) override { writes.push_back(w); }
    void OnOperationEnd(const OperationOutcome& o) override { outcomes.push_back(o); }
};

// The requests of one complete read.
const std::vector<Req> kRead = {
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x01, 0x44, 0x20}},
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x01, 0xee, 0x10}},
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x51, 0x50, 0x10}},
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x51, 0x80, 0x10}},
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x51, 0xc6, 0x02}},
    {0x51, {0x11}},
    {0x51, {0x41}},
    {0x51, {0x21}},
    {0x51, {0x31}},
};

// A customer block write at addr with its re-read.
std::vector<Req> WriteAndCheck(uint8_t addr, const Bytes& bytes)
{
    Bytes frame = {0x10, addr, 0x00, 0x02, 0x00};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return {{0x50, {0x80, 0x00, 0x00}},
            {0x57, frame},
            {0x50, {0x80, 0x00, 0x00}},
            {0x55, {0x51, addr, uint8_t(bytes.size())}}};
}

std::vector<Req> Join(std::initializer_list<std::vector<Req>> parts)
{
    std::vector<Req> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class SessionTest : public ::testing::Test
{
protected:
    void Start(vexsim::Config cfg = {})
    {
        sim = std::make_unique<vexsim::VexSim>(cfg);
        ASSERT_TRUE(sim->Start());
        ini = std::make_unique<ScopedConfig>("[Ports]\nCOM1=" + sim->DevicePath() + "\n");
        port = std::make_unique<wxMySerialPort>();
        protocol = std::make_unique<MyVexBusProtocol>();
        protocol->SetSerialPort(port.get());
        protocol->SetRxGapTimeout(0);
        TransmitterConnection::ReadBusSettings(wxConfigBase::Get(false), *protocol);
        protocol->SetTimeout(300);  // a provoked time-out stays short
        port->AttachProtocol(protocol.get());
        ASSERT_EQ(1, port->OpenPort(linktest::MappedDevice("COM1")));
        session.SetProtocol(protocol.get());
        session.SetUi(&ui);
        session.SetWriteObserver(&rec);
        session.SetOperationObserver(&rec);
        session.SetPortNames("COM1", port->GetDevicePath());
        sim->ClearLog();
    }
    void TearDown() override
    {
        session.SetProtocol(nullptr);
        protocol.reset();
        port.reset();
        sim.reset();
        ini.reset();
    }
    std::vector<Req> Requests() const
    {
        std::vector<Req> out;
        for (const vexsim::Request& r : sim->Requests())
            out.push_back({r.command, r.data});
        return out;
    }

    std::unique_ptr<vexsim::VexSim> sim;
    std::unique_ptr<ScopedConfig> ini;
    std::unique_ptr<wxMySerialPort> port;
    std::unique_ptr<MyVexBusProtocol> protocol;
    TransmitterSession session;
    RecordingUi ui;
    Recorder rec;
};

}  // namespace

// Every operation's frames, in order, and what reached the transmitter's memory.
TEST_F(SessionTest, OperationSequences)
{
    Start();
    const Bytes today = Today();
    const Bytes calWords = {0x00, 0x00, 0x14, 0x7b};  // offset 0, gain 31508
    struct Case
    {
        const char* name;
        std::function<void()> run;
        std::vector<Req> requests;
        std::vector<vexsim::MemoryWrite> writes;
    } cases[] = {
        {"read", [&] { EXPECT_TRUE(session.ReadTransmitter()); }, kRead, {}},
        {"calibration 1040 -> 1000",
         [&]
         {
             sim->SetUncorrectedCo2(1040);
             session.CalibrateCustomer();
         },
         Join({kRead,
               {{0x58, {0x01, 0xf1, 25}}},
               WriteAndCheck(0x58, calWords),
               WriteAndCheck(0x5e, {0xe8, 0x03}),
               WriteAndCheck(0x80, today),
               WriteAndCheck(0x8c, today),
               kRead}),
         {{0x10, 0x58, calWords},
          {0x10, 0x5e, {0xe8, 0x03}},
          {0x10, 0x80, today},
          {0x10, 0x8c, today}}},
        {"factory reset",
         [&] { session.ResetToFactory(); },
         Join({kRead, WriteAndCheck(0x58, {0, 0, 0, 0x80, 0, 0, 0xd0, 0x07}),
               WriteAndCheck(0x80, {1, 1, 1}), WriteAndCheck(0x8c, {1, 1, 1}), kRead}),
         {{0x10, 0x58, {0, 0, 0, 0x80, 0, 0, 0xd0, 0x07}},
          {0x10, 0x80, {1, 1, 1}},
          {0x10, 0x8c, {1, 1, 1}}}},
        {"rate 20,5 s",
         [&] { session.SetMeasurementRate(wxT("20,5")); },
         Join({kRead, WriteAndCheck(0xc6, {0xcd, 0x00}), kRead}),
         {{0x10, 0xc6, {0xcd, 0x00}}}},
        {"auto-calibration",
         [&] { session.StartAutoCalibration(); },
         Join({kRead, {{0x50, {0x10, 0xd9, 0x01}}, {0x50, {0x50, 0x00, 0xd9}}, {0x51, {0x51}}}}),
         {{0x10, 0xd9, {0x01}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim->SetTransmitter(vexsim::TransmitterConfig{});
        sim->ClearLog();
        ui.said.clear();
        c.run();
        EXPECT_EQ(Requests(), c.requests);
        const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
        ASSERT_EQ(writes.size(), c.writes.size());
        for (size_t i = 0; i < writes.size(); ++i)
        {
            EXPECT_EQ(writes[i].control, c.writes[i].control) << i;
            EXPECT_EQ(writes[i].address, c.writes[i].address) << i;
            EXPECT_EQ(writes[i].bytes, c.writes[i].bytes) << i;
        }
        EXPECT_EQ(ui.busy, 0);
        EXPECT_FALSE(ui.Saw("failure"));
        ASSERT_FALSE(ui.said.empty());
        EXPECT_EQ(ui.said.back(), "progress: ");  // every operation ends "ready"
    }
    EXPECT_TRUE(ui.Saw("notice: Autokalibration wurde gestartet"));
}

// One outcome per confirmed operation, with the writes as they left and what the transmitter
// showed before and after; declined or cancelled operations report nothing.
TEST_F(SessionTest, OutcomesAndWriteObserver)
{
    Start();
    sim->SetUncorrectedCo2(1040);
    session.CalibrateCustomer();
    ASSERT_EQ(rec.outcomes.size(), 1u);
    const OperationOutcome& o = rec.outcomes[0];
    EXPECT_EQ(o.kind, OperationKind::Calibration);
    EXPECT_EQ(o.result, OperationResult::Done);
    EXPECT_EQ(o.reason, wxString());
    EXPECT_EQ(o.portName, wxT("COM1"));
    EXPECT_EQ(o.interfaceVersion, wxT("4.1"));
    EXPECT_EQ(o.reference, 1000);
    ASSERT_TRUE(o.asFound.valid);
    EXPECT_EQ(o.asFound.reading, 1040);
    EXPECT_EQ(o.asFound.gain, 32768);
    EXPECT_EQ(o.asFound.serialNumber, wxT("SN123456"));
    EXPECT_EQ(o.asFound.typeText, wxT("ZT123-FT"));
    EXPECT_EQ(o.asFound.lastCalibration, wxString());
    ASSERT_TRUE(o.asLeft.valid);
    EXPECT_EQ(o.asLeft.gain, 31508);
    EXPECT_EQ(o.asLeft.pointHigh, 1000);
    EXPECT_EQ(o.asLeft.lastCalibration, wxDateTime::Now().Format(wxT("%Y-%m-%d")));
    ASSERT_EQ(o.writes.size(), 4u);
    EXPECT_EQ(rec.writes.size(), 4u);
    for (const TransmitterWrite& w : o.writes)
        EXPECT_TRUE(w.ok());
    EXPECT_EQ(o.writes[1].address, 0x5e);
    EXPECT_EQ(ui.plan.newGain, 31508);
    EXPECT_EQ(ui.plan.pointAddress, 0x5e);

    // Declined reset, cancelled dialog, declined confirmation: nothing recorded or written.
    rec = Recorder();
    sim->ClearLog();
    ui.answerYes = false;
    session.ResetToFactory();
    ui.answerReference = false;
    session.CalibrateCustomer();
    ui.answerReference = true;
    ui.confirm = false;
    session.CalibrateCustomer();
    EXPECT_TRUE(rec.outcomes.empty());
    EXPECT_TRUE(sim->Writes().empty());
    ui.confirm = true;

    // A reset whose range ends do not fit is refused after the user said yes.
    ui.answerYes = true;
    vexsim::TransmitterConfig wide;
    wide.rangeHigh = 70000;
    sim->SetTransmitter(wide);
    session.ResetToFactory();
    ASSERT_EQ(rec.outcomes.size(), 1u);
    EXPECT_EQ(rec.outcomes[0].result, OperationResult::Refused);
    EXPECT_TRUE(rec.outcomes[0].writes.empty());
    EXPECT_TRUE(rec.outcomes[0].reason.StartsWith(wxT("Ruecksetzen nicht moeglich")));

    // Rate out of range: refused, nothing on the bus.
    sim->ClearLog();
    session.SetMeasurementRate(wxT("5"));
    ASSERT_EQ(rec.outcomes.size(), 2u);
    EXPECT_EQ(rec.outcomes[1].kind, OperationKind::MeasurementRate);
    EXPECT_EQ(rec.outcomes[1].result, OperationResult::Refused);
    EXPECT_EQ(sim->RequestCount(), 0u);

    // No number at all: a typing error, said so, with no record and nothing on the bus.
    for (const char* text : {"", "abc", "  ", "inf", "-"})
    {
        SCOPED_TRACE(text);
        ui.said.clear();
        session.SetMeasurementRate(wxString::FromUTF8(text));
        EXPECT_EQ(ui.said,
                  (std::vector<std::string>{"failure: Bitte eine Messrate in Sekunden eingeben!"}));
    }
    EXPECT_EQ(rec.outcomes.size(), 2u);
    EXPECT_EQ(sim->RequestCount(), 0u);
}

// A write the bus box acknowledges but the transmitter does not hold is a failed write: the
// re-read shows it, the operation stops there and says so.
TEST_F(SessionTest, WriteThatDidNotTakeIsAFailedWrite)
{
    Start();
    sim->SetUncorrectedCo2(1040);
    sim->AddFault({vexsim::FaultKind::Unstored, 0x57, 1, 1});  // the point word
    session.CalibrateCustomer();
    ASSERT_EQ(rec.writes.size(), 2u);
    EXPECT_TRUE(rec.writes[0].ok());
    EXPECT_FALSE(rec.writes[1].ok());
    EXPECT_EQ(rec.writes[1].address, 0x5e);
    EXPECT_EQ(rec.writes[1].bytes, (Bytes{0xe8, 0x03}));
    EXPECT_EQ(sim->RequestCount(0x57), 2u);  // nothing after the failed write
    EXPECT_TRUE(ui.Saw("failure: Kommunikationsfehler"));
    ASSERT_EQ(rec.outcomes.size(), 1u);
    EXPECT_EQ(rec.outcomes[0].result, OperationResult::Failed);
    // As left: what the transmitter holds after the failure, the first write's gain.
    ASSERT_TRUE(rec.outcomes[0].asLeft.valid);
    EXPECT_EQ(rec.outcomes[0].asLeft.gain, 31508);

    // The factory area is never written, and nothing leaves for it.
    sim->ClearLog();
    rec = Recorder();
    EXPECT_FALSE(session.Write(MemoryArea::Factory, 0x44, {1}));
    EXPECT_EQ(sim->RequestCount(), 0u);
    EXPECT_TRUE(rec.writes.empty());
}

// A value answer that lacks the averaged CO2 value must never become a calibration (taken as
// 0 ppm it wrote offset +400, gain 26214 for a reference of 400 ppm); a poll shows the missing
// value as unknown.
TEST_F(SessionTest, ShortValueAnswerIsNeverACalibration)
{
    Start();
    sim->SetUncorrectedCo2(420);
    sim->AddFault({vexsim::FaultKind::Short, 0x58, 0, 1});
    ui.reference = 400;
    session.CalibrateCustomer();
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(sim->RequestCount(0x57), 0u);
    EXPECT_FALSE(ui.Saw("ask reference"));
    EXPECT_TRUE(ui.Saw("failure: Kalibration nicht moeglich: der Transmitter hat keinen "
                       "CO2-Messwert geliefert"));
    EXPECT_EQ(ui.said.back(), "progress: ");

    sim->AddFault({vexsim::FaultKind::Short, 0x58, 0, 1});
    MeasuredValues v;
    ASSERT_TRUE(session.ReadValues(&v));
    EXPECT_EQ(v.delivered, 3);
    EXPECT_EQ(v.humidity, 45);
    EXPECT_FALSE(std::isnan(v.co2Raw));  // the unaveraged value came
    EXPECT_TRUE(std::isnan(v.co2Avg));
    ASSERT_TRUE(session.ReadValues(&v));  // the next answer is whole again
    EXPECT_EQ(v.delivered, 4);
    EXPECT_EQ(v.co2Avg, 420);
}

// The half of the range is decided on the uncorrected reading, also when the corrected one
// lies on the other side of the middle, and the middle of a range that does not start at 0
// lies between its ends.
TEST_F(SessionTest, CalibrationHalfFollowsTheUncorrectedReading)
{
    vexsim::Config cfg;
    cfg.transmitter.rangeLow = 400;
    cfg.transmitter.rangeHigh = 2400;
    Start(cfg);
    // Factory state of this range: points 400 and 2400. Uncorrected 1300 lies below the middle
    // 1400 (but above 1200, half the upper end): lower half, turned about 2400.
    sim->SetCustomer(0x5c, {0x90, 0x01});
    sim->SetCustomer(0x5e, {0x60, 0x09});
    sim->SetUncorrectedCo2(1300);
    ui.reference = 1250;
    session.CalibrateCustomer();
    // gain 32768 x (1 + (1250 - 1300) / (1300 - 2400)) = 34257.45; offset (1 - 1.04545) x 2400
    // = -109.09.
    ASSERT_EQ(sim->Writes().size(), 4u);
    EXPECT_EQ(sim->Writes()[0].bytes, (Bytes{0x93, 0xff, 0xd1, 0x85}));
    EXPECT_EQ(sim->Writes()[1].address, 0x5c);
    EXPECT_EQ(sim->Writes()[1].bytes, (Bytes{0xe2, 0x04}));

    // Offset +150 on 0..2000: uncorrected 950 (lower half) reads 1100 (upper half). The lower
    // half wins: the point goes to 0x5c and the line turns about the upper point 2000.
    sim->SetTransmitter(vexsim::TransmitterConfig{});
    sim->SetCustomer(0x58, {0x96, 0x00});
    sim->SetUncorrectedCo2(950);
    sim->ClearLog();
    ui.reference = 1050;
    session.CalibrateCustomer();
    ASSERT_EQ(sim->Writes().size(), 4u);
    // gain 32768 x (1 + (1050 - 1100) / (950 - 2000)) = 34328.38; offset
    // (1 - 1.047619) x 2000 + 150 = 54.76.
    EXPECT_EQ(sim->Writes()[0].bytes, (Bytes{0x37, 0x00, 0x18, 0x86}));
    EXPECT_EQ(sim->Writes()[1].address, 0x5c);
    EXPECT_EQ(sim->Writes()[1].bytes, (Bytes{0x1a, 0x04}));
}

// The program shuts down while an operation waits for its user: the operation stops without
// another message or bus operation. An operation started afterwards behaves as usual.
TEST_F(SessionTest, AbandonedOperationStopsQuietly)
{
    Start();
    sim->SetUncorrectedCo2(1040);
    size_t before = 0;
    ui.onAsk = [&]
    {
        before = sim->RequestCount();
        session.Abandon();
    };
    session.CalibrateCustomer();
    EXPECT_EQ(sim->RequestCount(), before);
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(ui.said.back(), "ask reference at 1040");
    EXPECT_TRUE(rec.outcomes.empty());
    EXPECT_EQ(ui.busy, 0);

    // The reset question answered after the window went: no read, no write, no message.
    session.SetProtocol(protocol.get());
    ui.said.clear();
    ui.onAsk = [&] { session.Abandon(); };
    sim->ClearLog();
    session.ResetToFactory();
    EXPECT_EQ(sim->RequestCount(), 0u);
    EXPECT_EQ(ui.said.size(), 1u);

    // Without an operation running, Abandon only forgets the protocol: a later operation
    // reports its failure as usual.
    ui.onAsk = nullptr;
    ui.said.clear();
    session.StartAutoCalibration();
    EXPECT_TRUE(ui.Saw("failure: Fehler beim Lesen der Transmitterdaten!"));
}

// After the writes the simulated transmitter keeps its old correction until its next
// measurement (1 s here): only a reading taken after that shows what was left.
TEST_F(SessionTest, AsLeftCheckReadsAfterTheNextMeasurement)
{
    vexsim::Config cfg;
    cfg.transmitter.intervalTenths = 10;
    cfg.transmitter.correctionAtNextMeasurement = true;
    Start(cfg);
    wxConfigBase* config = wxConfigBase::Get(false);
    config->Write(wxT("/Calibration/ToleranceAbs"), wxT("5"));
    config->Write(wxT("/Calibration/ToleranceRel"), wxT("0"));
    ui.reference = 1040;
    ui.gas.id = wxT("CAL-1040");
    ui.waitAsLeft = true;

    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* delay;  // [Calibration] VerifyDelay; "" for the default (one interval)
        bool wait;
        AsLeftCheck check;
        double left;
        CheckVerdict verdict;
    } cases[] = {
        {"", true, AsLeftCheck::Done, 1040, CheckVerdict::Pass},
        {"0", true, AsLeftCheck::Done, 1000, CheckVerdict::Fail},  // too early: old words
        {"30", false, AsLeftCheck::Skipped, kNaN, CheckVerdict::None},
    };
    for (const Case& c : cases)
    {
        sim->SetTransmitter(cfg.transmitter);
        if (*c.delay)
            config->Write(wxT("/Calibration/VerifyDelay"), wxString(c.delay));
        else
            config->DeleteEntry(wxT("/Calibration/VerifyDelay"));
        ui.waitAsLeft = c.wait;
        rec.outcomes.clear();
        session.CalibrateCustomer();
        ASSERT_EQ(rec.outcomes.size(), 1u) << c.delay;
        const OperationOutcome& o = rec.outcomes[0];
        EXPECT_EQ(o.result, OperationResult::Done);
        const CalibrationEvidence& e = o.evidence;
        EXPECT_TRUE(e.present);
        EXPECT_EQ(e.gas.id, wxT("CAL-1040"));
        EXPECT_EQ(e.tolerancePpm, 5);
        EXPECT_EQ(e.found, CheckVerdict::Fail);  // 1000 read against 1040
        EXPECT_EQ(e.leftCheck, c.check) << c.delay;
        EXPECT_EQ(e.left, c.verdict) << c.delay;
        if (std::isnan(c.left))
            EXPECT_TRUE(std::isnan(e.leftReading));
        else
            EXPECT_EQ(e.leftReading, c.left) << c.delay;
        // The words are in the transmitter whether or not the check ran (a reading at the
        // middle of the range takes the lower point).
        EXPECT_EQ(sim->Customer(0x5c) | (sim->Customer(0x5d) << 8), 1040);
    }
}

// A check right after a calibration judges only readings the transmitter made with the new
// words: its window, its as-found reading and its plot hold none from before the write (the
// simulated transmitter applies them at its next measurement, 1 s on).
TEST_F(SessionTest, VerifyAfterCalibrateCountsOnlyReadingsAfterTheWrite)
{
    vexsim::Config cfg;
    cfg.transmitter.intervalTenths = 10;
    cfg.transmitter.correctionAtNextMeasurement = true;
    Start(cfg);
    wxConfigBase* config = wxConfigBase::Get(false);
    config->Write(wxT("/Calibration/ToleranceAbs"), wxT("5"));
    config->Write(wxT("/Calibration/ToleranceRel"), wxT("0"));
    StabilitySettings set;
    set.window = 30;
    set.poll = 0.5;
    session.SetStabilitySettings(set);
    session.SetStabilityPolicy(StabilityPolicy::Ask);
    ui.reference = 1040;
    ui.gas.id = wxT("CAL-1040");
    ui.waitAsLeft = true;
    ui.answerYes = true;  // go on with a reading the rule does not (yet) call settled
    // Readings at 1000 ppm before the calibration.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(session.ReadValues(nullptr));
    session.CalibrateCustomer();
    ASSERT_EQ(rec.outcomes.size(), 1u);
    ASSERT_EQ(rec.outcomes[0].evidence.leftReading, 1040);

    rec.outcomes.clear();
    session.VerifyReading();
    ASSERT_EQ(rec.outcomes.size(), 1u);
    const OperationOutcome& o = rec.outcomes[0];
    EXPECT_EQ(o.kind, OperationKind::Verification);
    EXPECT_EQ(o.result, OperationResult::Done);
    EXPECT_NEAR(o.asFound.reading, 1040, 2);
    EXPECT_GE(o.stability.readings, 1u);
    EXPECT_NEAR(o.stability.mean, 1040, 2);
    EXPECT_LE(o.stability.sd, 2);
    ASSERT_FALSE(o.evidence.readings.empty());
    for (const EvidenceReading& r : o.evidence.readings)
        EXPECT_NEAR(r.ppm, 1040, 2) << r.seconds;
    EXPECT_EQ(o.evidence.found, CheckVerdict::Pass);
}

TEST_F(SessionTest, ExpiredGasOnlyWhenConfirmed)
{
    Start();
    ui.gas.id = wxT("OLD-7");
    ui.gas.expiry = (wxDateTime::Today() - wxDateSpan::Day()).Format(wxT("%Y-%m-%d"));
    ui.answerYes = false;
    session.CalibrateCustomer();
    EXPECT_TRUE(ui.Saw("ask: Das Zertifikat des Pruefgases ist abgelaufen."));
    EXPECT_TRUE(rec.writes.empty());
    EXPECT_TRUE(rec.outcomes.empty());  // a declined question is no operation

    ui.answerYes = true;
    session.CalibrateCustomer();
    ASSERT_EQ(rec.outcomes.size(), 1u);
    EXPECT_TRUE(rec.outcomes[0].evidence.gas.expiredConfirmed);
    EXPECT_FALSE(rec.writes.empty());

    // A valid certificate asks nothing.
    ui.said.clear();
    ui.gas.expiry = wxDateTime::Today().Format(wxT("%Y-%m-%d"));
    session.CalibrateCustomer();
    EXPECT_FALSE(ui.Saw("ask: "));
    EXPECT_FALSE(rec.outcomes.back().evidence.gas.expiredConfirmed);
}

// A transmitter swapped on the same port: the readings before it are of another one, and its
// noise before the change counts for nothing (the approach rule looks no further back).
TEST_F(SessionTest, AnotherSerialNumberOnThePortStartsTheTransmittersReadings)
{
    Start();
    ASSERT_TRUE(session.ReadTransmitter());
    const ReadingSeries& series = session.GetReadings();
    const double since = series.TransmitterFrom();
    ASSERT_TRUE(session.ReadValues(nullptr));
    ASSERT_TRUE(session.ReadTransmitter());  // the same one read again
    EXPECT_EQ(series.TransmitterFrom(), since);

    vexsim::TransmitterConfig other;
    other.serialNumber = "SN765432";
    sim->SetTransmitter(other);
    ASSERT_TRUE(session.ReadTransmitter());
    EXPECT_GT(series.TransmitterFrom(), since);
    EXPECT_GE(series.LastChange(), series.TransmitterFrom());
    EXPECT_GT(series.TransmitterFrom(), series.Newest().monotonic);

    // Another port: the same.
    const double before = series.TransmitterFrom();
    session.SetPortNames("COM2", "/dev/null");
    EXPECT_GT(series.TransmitterFrom(), before);
}
