// The two-point calibration against the simulated VexInterface on a real pseudo-terminal: a
// transmitter whose zero and span have drifted, gas 1 and gas 2 applied in turn, the exact
// bytes written, both references read within 1 ppm afterwards, and a cancel at every step
// writing and recording nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/datetime.h>

#include "core/operation_outcome.h"
#include "core/transmitter_session.h"
#include "core/transmitter_connection.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"
#include "tests/link/link_test_util.h"
#include "tools/vexsim/vex_model.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// The sensor of the simulated transmitter: zero +30 ppm, span x 1.1. Gas 1 (400 ppm) shows
// 470 uncorrected, gas 2 (1600 ppm) 1790.
constexpr double kGas1 = 400, kGas2 = 1600;
constexpr double kSensor1 = 470, kSensor2 = 1790;

// The technician: answers each step as told; gas 2 is applied (the simulator's next gas) when
// its step is asked.
class TwoPointUi : public TransmitterUi
{
public:
    vexsim::VexSim* sim = nullptr;
    int cancelAtPoint = 0;  // 1 or 2: that step is cancelled
    bool confirm = true;
    bool recheck = false;  // gas 1 is checked again after the writes
    double references[2] = {kGas1, kGas2};
    std::vector<std::string> said;
    TwoPointPlan plan;
    int points = 0;

    void ShowProgress(const wxString&) override {}
    bool AskReference(double, double*) override { return false; }
    bool AskTwoPointReference(int point, double, double, double* reference,
                              ReferenceGas* gas) override
    {
        ++points;
        if (point == cancelAtPoint)
            return false;
        if (point == 2)
            sim->NextGas();
        *reference = references[point - 1];
        gas->id = point == 1 ? wxT("LOW-1") : wxT("HIGH-2");
        return true;
    }
    bool ConfirmTwoPointCalibration(const TwoPointPlan& p) override
    {
        plan = p;
        return confirm;
    }
    bool WaitAsLeftCheck(double) override { return true; }
    bool OfferLowGasRecheck(double) override
    {
        if (recheck)
            sim->SetUncorrectedCo2(kSensor1);  // gas 1 applied again
        return recheck;
    }
    bool AskYesNo(const wxString& q) override
    {
        said.push_back("ask: " + q.ToStdString());
        return false;
    }
    void ShowFailure(const wxString& t) override { said.push_back("failure: " + t.ToStdString()); }
    void ShowNotice(const wxString& t) override { said.push_back("notice: " + t.ToStdString()); }
};

class Recorder : public TransmitterWriteObserver, public OperationObserver
{
public:
    std::vector<TransmitterWrite> writes;
    std::vector<OperationOutcome> started, outcomes;
    void OnTransmitterWrite(const TransmitterWrite& w) override { writes.push_back(w); }
    void OnOperationStart(const OperationOutcome& o) override { started.push_back(o); }
    void OnOperationEnd(const OperationOutcome& o) override { outcomes.push_back(o); }
};

class TwoPointSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vexsim::Config cfg;
        cfg.transmitter.uncorrectedCo2 = kSensor1;
        cfg.transmitter.laterGases = {{kSensor2, 0, 0, 0}};
        sim = std::make_unique<vexsim::VexSim>(cfg);
        ASSERT_TRUE(sim->Start());
        // The as-left reading is taken at once.
        ini = std::make_unique<linktest::ScopedConfig>("[Ports]\nCOM1=" + sim->DevicePath() +
                                                       "\n[Calibration]\nVerifyDelay=0\n");
        port = std::make_unique<wxMySerialPort>();
        protocol = std::make_unique<MyVexBusProtocol>();
        protocol->SetSerialPort(port.get());
        protocol->SetRxGapTimeout(0);
        TransmitterConnection::ReadBusSettings(wxConfigBase::Get(false), *protocol);
        port->AttachProtocol(protocol.get());
        ASSERT_EQ(1, port->OpenPort(linktest::MappedDevice("COM1")));
        ui.sim = sim.get();
        session.SetProtocol(protocol.get());
        session.SetUi(&ui);
        session.SetWriteObserver(&rec);
        session.SetOperationObserver(&rec);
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
    // What the transmitter reports for an uncorrected reading under the words it now holds.
    double Reads(double uncorrected) const
    {
        const uint16_t gain = sim->Customer(0x5a) | (sim->Customer(0x5b) << 8);
        const int16_t offset =
            static_cast<int16_t>(sim->Customer(0x58) | (sim->Customer(0x59) << 8));
        return vexsim::CorrectedCo2(uncorrected, gain, offset);
    }

    std::unique_ptr<vexsim::VexSim> sim;
    std::unique_ptr<linktest::ScopedConfig> ini;
    std::unique_ptr<wxMySerialPort> port;
    std::unique_ptr<MyVexBusProtocol> protocol;
    TransmitterSession session;
    TwoPointUi ui;
    Recorder rec;
};

Bytes Today()
{
    const wxDateTime t = wxDateTime::Today();
    return {uint8_t(t.GetYear() - 2000), uint8_t(t.GetMonth() + 1), uint8_t(t.GetDay())};
}

}  // namespace

// Drifted zero and span: one correction through both gases, written as 8 bytes at 0x58 and then
// the date twice; afterwards the transmitter reads both references within 1 ppm.
TEST_F(TwoPointSessionTest, CorrectsZeroAndSpanThroughBothGases)
{
    ui.recheck = true;
    session.CalibrateTwoPoint();

    // offset 400 - 470 / 1.1 = -27.27 -> -27 (E5 FF); gain 32768 / 1.1 -> 29789 (5D 74);
    // points 400 (90 01) and 1600 (40 06).
    const Bytes words = {0xe5, 0xff, 0x5d, 0x74, 0x90, 0x01, 0x40, 0x06};
    const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].address, 0x58);
    EXPECT_EQ(writes[0].bytes, words);
    EXPECT_EQ(writes[1].address, 0x80);
    EXPECT_EQ(writes[1].bytes, Today());
    EXPECT_EQ(writes[2].address, 0x8c);
    EXPECT_EQ(writes[2].bytes, Today());
    EXPECT_NEAR(Reads(kSensor1), kGas1, 1.0);
    EXPECT_NEAR(Reads(kSensor2), kGas2, 1.0);

    // The plan shown before: both points as found and what the new words make of them.
    EXPECT_EQ(ui.plan.low.measured, kSensor1);
    EXPECT_EQ(ui.plan.high.measured, kSensor2);
    EXPECT_EQ(ui.plan.newOffset, -27);
    EXPECT_EQ(ui.plan.newGain, 29789);
    EXPECT_NEAR(ui.plan.lowCorrected, kGas1, 1.0);
    EXPECT_NEAR(ui.plan.highCorrected, kGas2, 1.0);

    // The started record lists every write as planned, before the first was sent.
    ASSERT_EQ(rec.started.size(), 1u);
    ASSERT_EQ(rec.started[0].writes.size(), 3u);
    for (const TransmitterWrite& w : rec.started[0].writes)
        EXPECT_EQ(w.state, WriteState::Planned);
    EXPECT_EQ(rec.started[0].writes[0].bytes, words);

    ASSERT_EQ(rec.outcomes.size(), 1u);
    const OperationOutcome& o = rec.outcomes[0];
    EXPECT_EQ(o.kind, OperationKind::TwoPointCalibration);
    EXPECT_EQ(o.result, OperationResult::Done) << o.reason.ToStdString();
    EXPECT_EQ(o.reference, kGas2);
    EXPECT_EQ(o.asFound.reading, kSensor2);
    EXPECT_EQ(o.evidence.gas.id, wxT("HIGH-2"));
    EXPECT_EQ(o.evidence.leftCheck, AsLeftCheck::Done);
    EXPECT_NEAR(o.evidence.leftReading, kGas2, 1.0);
    EXPECT_EQ(o.evidence.left, CheckVerdict::Pass);
    const LowGasEvidence& low = o.evidence.low;
    EXPECT_TRUE(low.present);
    EXPECT_EQ(low.reference, kGas1);
    EXPECT_EQ(low.foundReading, kSensor1);
    EXPECT_EQ(low.found, CheckVerdict::Fail);  // 70 ppm off
    EXPECT_EQ(low.gas.id, wxT("LOW-1"));
    EXPECT_EQ(low.leftCheck, AsLeftCheck::Done);
    EXPECT_NEAR(low.leftReading, kGas1, 1.0);
    EXPECT_EQ(low.left, CheckVerdict::Pass);
    // Both plateaus in the plot's readings: gas 1's before gas 2's.
    bool sawGas1 = false, sawGas2 = false;
    for (const EvidenceReading& r : o.evidence.readings)
    {
        sawGas1 |= !r.asLeft && r.ppm == kSensor1 && r.seconds <= 0;
        sawGas2 |= !r.asLeft && r.ppm == kSensor2;
    }
    EXPECT_TRUE(sawGas1);
    EXPECT_TRUE(sawGas2);
}

// A cancel at gas 1, at gas 2 or at the planned correction: nothing written, nothing recorded.
TEST_F(TwoPointSessionTest, CancelAtAnyStepWritesAndRecordsNothing)
{
    const struct
    {
        const char* what;
        int cancelAtPoint;
        bool confirm;
        int pointsAsked;
    } cases[] = {
        {"gas 1", 1, true, 1},
        {"gas 2", 2, true, 2},
        {"planned correction", 0, false, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.cancelAtPoint = c.cancelAtPoint;
        ui.confirm = c.confirm;
        ui.points = 0;
        sim->ClearLog();
        session.CalibrateTwoPoint();
        EXPECT_EQ(ui.points, c.pointsAsked);
        EXPECT_TRUE(sim->Writes().empty());
        EXPECT_TRUE(rec.writes.empty());
        EXPECT_TRUE(rec.started.empty());
        EXPECT_TRUE(rec.outcomes.empty());
        EXPECT_EQ(sim->RequestCount(0x57), 0u);
    }
}

// Gases too close together: refused with the figures, recorded, nothing written.
TEST_F(TwoPointSessionTest, GasesTooCloseAreRefused)
{
    ui.references[0] = 1200;
    session.CalibrateTwoPoint();
    EXPECT_TRUE(sim->Writes().empty());
    ASSERT_EQ(rec.outcomes.size(), 1u);
    EXPECT_EQ(rec.outcomes[0].result, OperationResult::Refused);
    EXPECT_TRUE(rec.outcomes[0].writes.empty());
    const std::string reason = rec.outcomes[0].reason.ToStdString();
    EXPECT_NE(reason.find("zu nah beieinander"), std::string::npos) << reason;
    EXPECT_NE(reason.find("1200.0"), std::string::npos) << reason;
    EXPECT_NE(reason.find("1600.0"), std::string::npos) << reason;
    EXPECT_TRUE(rec.outcomes[0].evidence.low.present);
}
