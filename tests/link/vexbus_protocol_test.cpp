// The VexBus command layer against the simulated VexInterface on a real pseudo-terminal (and,
// for answers the simulator never gives, a scripted raw peer).
#include "core/transmitter_connection.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"
#include "link_test_util.h"

#include "vex_sim.h"

using linktest::FakeClock;
using linktest::FakeWallClock;
using linktest::DescriptorsOn;
using linktest::TempDir;
using linktest::Frame;
using linktest::PtyPeer;
using linktest::ScopedConfig;
using linktest::ScriptedPeer;
using linktest::WaitUntil;
using Bytes = std::vector<uint8_t>;

namespace
{

constexpr uint8_t kUnlockValue = 0xA7;
constexpr uint8_t kUnlockAddress = 0x3C;

std::string VexBusIni(const std::string& extra = std::string())
{
    return "[VexBus]\nPW=0xA7\nPWAddr=60\nWrDelay=5\n" + extra;
}

// A protocol whose hold-off sleep is recorded instead of slept, moving a set clock on.
class TimedVexBus : public MyVexBusProtocol
{
public:
    ~TimedVexBus() override { Shutdown(); }
    void SleepMs(int ms) override
    {
        m_sleeps.push_back(ms);
        if (m_clock)
            m_clock->Advance(ms);
        else
            MyVexBusProtocol::SleepMs(ms);
    }
    std::vector<int> m_sleeps;
    FakeClock* m_clock = nullptr;
};

// The simulator, an INI store that maps COM1 to it and holds the bus settings, a port and the
// protocol, joined the way the application joins them.
class VexLink : public ::testing::Test
{
protected:
    void Start(const std::string& vexBusIni = VexBusIni(), vexsim::Config cfg = {})
    {
        cfg.unlockValue = kUnlockValue;
        cfg.unlockAddress = kUnlockAddress;
        m_sim = std::make_unique<vexsim::VexSim>(cfg);
        ASSERT_TRUE(m_sim->Start());
        m_ini = std::make_unique<ScopedConfig>("[Ports]\nCOM1=" + m_sim->DevicePath() + "\n" +
                                               vexBusIni);
        m_port = std::make_unique<wxMySerialPort>();
        m_protocol = std::make_unique<TimedVexBus>();
        m_protocol->SetSerialPort(m_port.get());
        m_protocol->SetRxGapTimeout(0);
        TransmitterConnection::ReadBusSettings(wxConfigBase::Get(false), *m_protocol);
        m_port->AttachProtocol(m_protocol.get());
    }
    void Open() { ASSERT_EQ(1, m_port->OpenPort(linktest::MappedDevice("COM1"))); }
    void TearDown() override
    {
        m_protocol.reset();  // the protocol first, then the port
        m_port.reset();
        m_sim.reset();
        m_ini.reset();
    }
    std::vector<Bytes> RequestsOf(uint8_t command) const
    {
        std::vector<Bytes> out;
        for (const vexsim::Request& r : m_sim->Requests())
            if (r.command == command)
                out.push_back(r.data);
        return out;
    }

    std::unique_ptr<vexsim::VexSim> m_sim;
    std::unique_ptr<ScopedConfig> m_ini;
    std::unique_ptr<wxMySerialPort> m_port;
    std::unique_ptr<TimedVexBus> m_protocol;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Byte rules and settings (no line needed)

TEST(VexBusRules, DataBytes)
{
    EXPECT_EQ(210, MyVexBusProtocol::VoltageByte(5.0));
    EXPECT_EQ(138, MyVexBusProtocol::VoltageByte(3.3));
    EXPECT_EQ(0, MyVexBusProtocol::VoltageByte(1e300));  // out of range: no undefined conversion
    struct F
    {
        int hz;
        int byte;
    };
    for (const F& f : {F{100, 7}, F{349, 7}, F{350, 7}, F{400, 8}, F{5000, 100}, F{12750, 255},
                       F{12800, 7}, F{0, 7}})
        EXPECT_EQ(f.byte, MyVexBusProtocol::FrequencyByte(f.hz)) << f.hz;
    struct S
    {
        int count;
        int byte;
    };
    for (const S& s :
         {S{-1, 0x01}, S{0, 0x01}, S{1, 0x11}, S{2, 0x31}, S{3, 0x71}, S{4, 0xF1}, S{9, 0xF1}})
        EXPECT_EQ(s.byte, MyVexBusProtocol::SelectionByte(s.count)) << s.count;
    EXPECT_EQ(25, MyVexBusProtocol::MeasTimeByte(250));
    EXPECT_EQ(25, MyVexBusProtocol::MeasTimeByte(254));
    EXPECT_EQ(26, MyVexBusProtocol::MeasTimeByte(255));
    EXPECT_EQ(10, MyVexBusProtocol::MeasTimeByte(100));
}

TEST(VexBusSettings, Construction)
{
    MyVexBusProtocol p;
    EXPECT_FALSE(p.IsAddressMode());
    EXPECT_NE(0, p.GetUnlockValue());
    EXPECT_EQ(0, p.GetUnlockAddress());
    EXPECT_EQ(5, p.GetWriteDelay());
    EXPECT_EQ(-1, p.GetFrequency());
    EXPECT_EQ(0.0, p.GetVoltage());
    EXPECT_EQ(250, p.GetMeasTime());
    EXPECT_EQ(4000, p.GetTimeout());
    EXPECT_EQ(1, p.GetRetries());
    EXPECT_EQ(wxString(), p.GetVersion());
    // No registration of its own: it reports the Tul protocol's.
    EXPECT_STREQ(wxT("MyTulProtocol"), p.GetClassInfo()->GetClassName());
}

TEST(VexBusSettings, LoadSettingsFallBacks)
{
    struct Case
    {
        const char* ini;
        int pw, pwAddr, readAddr, probe, probeSub, wrDelay, frequency;
        double voltage;
        int measTime;
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0, 0, -1, 0.0, 250},  // every byte key falls to 0, not its start value
        {"PW=0x5A\nPWAddr=0x10\nReadAddr=7\nProbeType=0x2\nProbeTypeSub=3\nWrDelay=10\n"
         "Frequency=5000\nVoltage=3,3\nMeasTime=100\n",
         0x5A, 0x10, 7, 2, 3, 10, 5000, 3.3, 100},
        {"PW=300\nWrDelay=-1\nFrequency=0\nVoltage=0\nMeasTime=0\n", 44, 0, 0, 0, 0, 255, -1, 0.0,
         250},
        {"PW=abc\nFrequency=-50\nVoltage=-5\nMeasTime=-1\n", 0, 0, 0, 0, 0, 0, -1, 0.0, 250},
        {"PW= 12 \nFrequency=100\nVoltage=5.0\nMeasTime=abc\n", 12, 0, 0, 0, 0, 0, 100, 5.0, 250},
        {"Frequency=zz\nVoltage=x\n", 0, 0, 0, 0, 0, 0, -1, 0.0, 250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        ScopedConfig ini(std::string("[VexBus]\n") + c.ini);
        MyVexBusProtocol p;
        EXPECT_EQ(1, TransmitterConnection::ReadBusSettings(ini.Config(), p));
        EXPECT_EQ(c.pw, p.GetUnlockValue());
        EXPECT_EQ(c.pwAddr, p.GetUnlockAddress());
        EXPECT_EQ(c.readAddr, p.GetReadAddress());
        EXPECT_EQ(c.probe, p.GetProbeType());
        EXPECT_EQ(c.probeSub, p.GetProbeTypeSub());
        EXPECT_EQ(c.wrDelay, p.GetWriteDelay());
        EXPECT_EQ(c.frequency, p.GetFrequency());
        EXPECT_DOUBLE_EQ(c.voltage, p.GetVoltage());
        EXPECT_EQ(c.measTime, p.GetMeasTime());
    }
    MyVexBusProtocol p;
    EXPECT_EQ(1, TransmitterConnection::ReadBusSettings(nullptr, p));
    EXPECT_EQ(0, p.GetUnlockValue());
}

// ---------------------------------------------------------------------------------------------
// Against the simulator

TEST_F(VexLink, OpenReadsTheVersionThenSetsVoltageAndFrequency)
{
    Start(VexBusIni("Voltage=5\nFrequency=5000\n"));
    Open();
    EXPECT_EQ("4.1", m_protocol->GetVersion());
    const std::vector<vexsim::Request> r = m_sim->Requests();
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(0x5A, r[0].command);
    EXPECT_TRUE(r[0].data.empty());
    EXPECT_EQ(0x52, r[1].command);
    EXPECT_EQ(Bytes{210}, r[1].data);
    EXPECT_EQ(0x54, r[2].command);
    EXPECT_EQ(Bytes{100}, r[2].data);
    // The first command waited until 250 ms after the open. The simulator stamps requests with
    // the wall clock, the port its open time with the monotonic one.
    const int64_t wallMinusSteady = MyNowMs() - MySteadyMs();
    EXPECT_GE(r[0].timeMs - (m_port->GetOpenTime() + wallMinusSteady), 250 - 2);
}

TEST_F(VexLink, OpenSetsOnlyWhatIsConfigured)
{
    struct Case
    {
        const char* ini;
        std::vector<uint8_t> commands;
        Bytes frequencyData;
    };
    const Case cases[] = {
        {"", {0x5A}, {}},
        {"Voltage=0\nFrequency=0\n", {0x5A}, {}},
        {"Voltage=-3\n", {0x5A}, {}},
        {"Frequency=100\n", {0x5A, 0x54}, {7}},
        {"Voltage=3,3\n", {0x5A, 0x52}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        TearDown();
        Start(VexBusIni(c.ini));
        Open();
        std::vector<uint8_t> commands;
        for (const vexsim::Request& r : m_sim->Requests())
            commands.push_back(r.command);
        EXPECT_EQ(c.commands, commands);
        if (!c.frequencyData.empty())
        {
            ASSERT_EQ(1u, RequestsOf(0x54).size());
            EXPECT_EQ(c.frequencyData, RequestsOf(0x54)[0]);
        }
    }
}

TEST_F(VexLink, VersionIsForgottenWhenAReopenFindsNoInterface)
{
    vexsim::Config cfg;
    cfg.firmwareMajor = '3';
    cfg.firmwareMinor = '9';
    Start(VexBusIni(), cfg);
    Open();
    EXPECT_EQ("3.9", m_protocol->GetVersion());
    m_protocol->SetTimeout(50);
    m_sim->AddFault({vexsim::FaultKind::Silence, 0x5A, 0, -1});
    m_port->ClosePort();
    m_sim->ClearLog();
    Open();
    EXPECT_EQ("", m_protocol->GetVersion());  // no interface answered on this open
    // Two attempts, then given up (the simulator may log the second a moment later).
    EXPECT_TRUE(m_sim->WaitForRequests(2, 3000));
    EXPECT_EQ(2u, RequestsOf(0x5A).size());
}

TEST_F(VexLink, OpenStopsAtTheFirstFailure)
{
    Start(VexBusIni("Voltage=5\nFrequency=5000\n"));
    m_protocol->SetTimeout(50);
    m_sim->AddFault({vexsim::FaultKind::Refuse, 0x52, 0, 1});
    Open();
    EXPECT_EQ("4.1", m_protocol->GetVersion());
    EXPECT_EQ(1u, RequestsOf(0x52).size());  // a refusal is not retried
    EXPECT_EQ(0u, RequestsOf(0x54).size());
}

TEST_F(VexLink, TransmitterIdentification)
{
    vexsim::Config cfg;
    cfg.transmitter.deviceType = 0x1234;
    cfg.transmitter.subgroup = 7;
    cfg.transmitter.measurands = 0x0B;
    Start(VexBusIni(), cfg);
    Open();
    uint16_t type = 1;
    uint8_t subgroup = 1;
    uint8_t measurands = 1;
    ASSERT_EQ(1, m_protocol->ReadDeviceType(&type));
    EXPECT_EQ(0x1234, type);
    ASSERT_EQ(1, m_protocol->ReadDeviceSubgroup(&subgroup));
    EXPECT_EQ(7, subgroup);
    ASSERT_EQ(1, m_protocol->ReadMeasurands(&measurands));
    EXPECT_EQ(0x0B, measurands);
    EXPECT_EQ((std::vector<Bytes>{{0x11}, {0x41}, {0x21}, {0x31}}), RequestsOf(0x51));

    // A refused second read leaves the low byte; a refused first leaves 0.
    m_sim->AddFault({vexsim::FaultKind::Refuse, 0x51, 1, 1});
    EXPECT_EQ(0, m_protocol->ReadDeviceType(&type));
    EXPECT_EQ(0x34, type);
    m_sim->AddFault({vexsim::FaultKind::Refuse, 0x51, 0, 1});
    EXPECT_EQ(0, m_protocol->ReadMeasurands(&measurands));
    EXPECT_EQ(0, measurands);
}

TEST_F(VexLink, AnAnswerSentTwiceIsNotTakenForTheNextRequest)
{
    // At 9600 baud the copy is still on the line when the next request with the same command
    // code is due; it must be let pass, not read as that request's answer.
    vexsim::Config cfg;
    cfg.baud = 9600;
    cfg.transmitter.deviceType = 0x1234;
    Start(VexBusIni("[General]\nBaud=9600\n"), cfg);
    ASSERT_EQ(1, m_port->ApplyPortSettings(9600, "8N1"));
    ASSERT_EQ(9600, m_port->GetLineSettings().baud);
    Open();
    m_sim->AddFault({vexsim::FaultKind::DoubleAnswer, 0x51, 0, -1});
    m_sim->AddFault({vexsim::FaultKind::DoubleAnswer, 0x55, 0, -1});
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        uint16_t type = 0;
        ASSERT_EQ(1, m_protocol->ReadDeviceType(&type));
        EXPECT_EQ(0x1234, type);
        // Blocks of the same length one after the other: each must be its own.
        uint8_t memory[128];
        ASSERT_EQ(1, m_protocol->ReadFactoryMemory(0x00, 128, memory));
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(m_sim->Factory(i), memory[i]) << i;
    }
}

TEST_F(VexLink, RefusalFailsAfterTheFirstAttempt)
{
    Start();
    Open();
    m_sim->ClearLog();
    m_sim->AddFault({vexsim::FaultKind::Refuse, 0x50, 0, 1});
    EXPECT_EQ(0, m_protocol->BusWrite(0x10, 0xD9, 0x01));
    EXPECT_EQ(1u, m_sim->RequestCount(0x50));
    EXPECT_EQ(1, m_protocol->BusWrite(0x10, 0xD9, 0x01));
    EXPECT_EQ(0x01, m_sim->Customer(0xD9) & 0x01);
}

TEST_F(VexLink, ReadMemoryInBlocksWrappingAt256)
{
    Start();
    Open();
    m_sim->ClearLog();
    uint8_t buffer[130];
    ASSERT_EQ(1, m_protocol->ReadFactoryMemory(0xC0, 130, buffer));
    for (int i = 0; i < 130; ++i)
        ASSERT_EQ(m_sim->Factory((0xC0 + i) & 0xFF), buffer[i]) << i;
    const std::vector<vexsim::Request> r = m_sim->Requests();
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(0x50, r[0].command);
    EXPECT_EQ((Bytes{0x80, kUnlockAddress, kUnlockValue}), r[0].data);
    EXPECT_EQ((Bytes{0x01, 0xC0, 64}), r[1].data);
    EXPECT_EQ((Bytes{0x01, 0x00, 64}), r[2].data);
    EXPECT_EQ((Bytes{0x01, 0x40, 2}), r[3].data);

    uint8_t customer[256];
    ASSERT_EQ(1, m_protocol->ReadCustomerMemory(0x00, 256, customer));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(m_sim->Customer(i), customer[i]) << i;
}

TEST_F(VexLink, MemoryEdgeCases)
{
    Start();
    Open();
    m_sim->ClearLog();
    uint8_t buffer[200];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(1, m_protocol->ReadFactoryMemory(0x10, 0, buffer));  // only the unlock
    EXPECT_EQ((std::vector<uint8_t>{0x50}),
              [&]
              {
                  std::vector<uint8_t> c;
                  for (const auto& r : m_sim->Requests())
                      c.push_back(r.command);
                  return c;
              }());
    m_sim->ClearLog();
    EXPECT_EQ(0, m_protocol->ReadFactoryMemory(0x10, -1, buffer));
    EXPECT_EQ(0, m_protocol->ReadFactoryMemory(0x10, 4, nullptr));
    EXPECT_EQ(0, m_protocol->ReadBlock(0x01, 0x00, 65, buffer));
    EXPECT_EQ(0, m_protocol->WriteBlock(0x10, 0x00, 65, buffer));
    EXPECT_EQ(0, m_protocol->ReadBlock(0x01, 0x00, -1, buffer));
    EXPECT_EQ(0u, m_sim->RequestCount());  // refused before anything was sent

    // A failure in the middle leaves the earlier blocks read, the rest untouched.
    m_sim->AddFault({vexsim::FaultKind::Refuse, 0x55, 1, 1});
    EXPECT_EQ(0, m_protocol->ReadFactoryMemory(0x00, 150, buffer));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(m_sim->Factory(i), buffer[i]) << i;
    for (int i = 64; i < 150; ++i)
        ASSERT_EQ(0xEE, buffer[i]) << i;
}

TEST_F(VexLink, WrongUnlockValueIsRefused)
{
    Start("[VexBus]\nPWAddr=60\n");  // PW missing: unlock value 0, the simulator expects 0xA7
    Open();
    uint8_t buffer[8];
    EXPECT_EQ(0, m_protocol->ReadFactoryMemory(0x00, 8, buffer));
    EXPECT_EQ((Bytes{0x80, kUnlockAddress, 0x00}), RequestsOf(0x50).at(0));
}

TEST_F(VexLink, WriteCustomerMemoryInBlocks)
{
    Start(VexBusIni("WrDelay=9\n"));
    Open();
    m_sim->ClearLog();
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x80 + i);
    ASSERT_EQ(1, m_protocol->WriteCustomerMemory(0xF0, 100, data.data()));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(data[i], m_sim->Customer((0xF0 + i) & 0xFF)) << i;
    const std::vector<Bytes> writes = RequestsOf(0x57);
    ASSERT_EQ(2u, writes.size());
    Bytes first{0x10, 0xF0, 9, 0x02, kUnlockValue};
    first.insert(first.end(), data.begin(), data.begin() + 64);
    EXPECT_EQ(first, writes[0]);
    Bytes second{0x10, 0x30, 9, 0x02, kUnlockValue};
    second.insert(second.end(), data.begin() + 64, data.end());
    EXPECT_EQ(second, writes[1]);
    EXPECT_EQ(1u, RequestsOf(0x50).size());  // one unlock for the whole write
}

TEST_F(VexLink, ReadValuesSelectionAndFill)
{
    vexsim::Config cfg;
    cfg.transmitter.humidity = 45;
    cfg.transmitter.temperature = 22;
    cfg.transmitter.uncorrectedCo2 = 1000;
    Start(VexBusIni("MeasTime=100\n"), cfg);
    Open();
    m_sim->ClearLog();
    double v[4] = {-1, -1, -1, -1};
    ASSERT_EQ(1, m_protocol->ReadValues(2, &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(45, v[0]);
    EXPECT_EQ(22, v[1]);
    EXPECT_EQ(-1, v[2]);
    EXPECT_EQ(-1, v[3]);
    ASSERT_EQ(1, m_protocol->ReadValues(4, &v[0], nullptr, &v[2], &v[3]));
    EXPECT_EQ(1006, v[2]);  // unaveraged: the simulator's latest reading lies 6 ppm above
    EXPECT_EQ(1000, v[3]);  // averaged
    double untouched = -7;
    ASSERT_EQ(1, m_protocol->ReadValues(0, &untouched, nullptr, nullptr, nullptr));
    EXPECT_EQ(-7, untouched);
    EXPECT_EQ((std::vector<Bytes>{{0x01, 0x31, 10}, {0x01, 0xF1, 10}, {0x01, 0x01, 10}}),
              RequestsOf(0x58));
}

TEST_F(VexLink, FaultsOnTheLineAreRidden)
{
    Start();
    Open();
    m_protocol->SetTimeout(150);
    using K = vexsim::FaultKind;
    for (K kind :
         {K::Garbage, K::Split, K::BadChecksum, K::StaleAnswer, K::DoubleAnswer, K::Silence})
    {
        SCOPED_TRACE(vexsim::FaultKindName(kind));
        m_sim->AddFault({kind, 0x55, 0, 1});
        uint8_t buffer[40];
        ASSERT_EQ(1, m_protocol->ReadFactoryMemory(0xEE, 16, buffer));  // the serial number
        EXPECT_EQ(0, std::memcmp(buffer, "SN123456", 8));
    }
}

TEST_F(VexLink, ALostDeviceIsClosedAtOnceAndComesBackUnderItsPath)
{
    // A USB adapter pulled out and plugged in again: the device must be let go as soon as it
    // is lost (a descriptor held open keeps the kernel's device, and the adapter would come
    // back under another name), and the same path works when the port is chosen again.
    TempDir dir;
    vexsim::Config cfg;
    cfg.linkPath = dir / "com7";
    cfg.transmitter.deviceType = 0x0203;
    Start(VexBusIni(), cfg);
    Open();
    ASSERT_EQ("4.1", m_protocol->GetVersion());
    const std::string oldDevice = m_sim->SlavePath();
    ASSERT_GE(DescriptorsOn(oldDevice), 1);  // ours, and the simulator's own

    m_sim->HangUpNow();
    ASSERT_TRUE(WaitUntil([&] { return m_port->IsLost() == 1; }));
    EXPECT_EQ(0, m_port->IsOpen());
    EXPECT_EQ(0, m_port->GetOpenTime());
    EXPECT_EQ(0, DescriptorsOn(oldDevice));
    uint8_t value = 0;
    EXPECT_EQ(0, m_protocol->BusRead(0x11, &value));  // fails at once, nothing to write to

    // Plugged in again: a new interface under the same path.
    m_sim.reset();
    cfg.unlockValue = kUnlockValue;
    cfg.unlockAddress = kUnlockAddress;
    m_sim = std::make_unique<vexsim::VexSim>(cfg);
    ASSERT_TRUE(m_sim->Start());
    Open();
    EXPECT_EQ(0, m_port->IsLost());
    EXPECT_EQ("4.1", m_protocol->GetVersion());
    uint16_t type = 0;
    EXPECT_EQ(1, m_protocol->ReadDeviceType(&type));
    EXPECT_EQ(0x0203, type);
}

TEST_F(VexLink, HangUpDuringACommand)
{
    Start();
    Open();
    m_sim->AddFault({vexsim::FaultKind::HangUp, 0x51, 0, 1});
    uint8_t value = 0;
    EXPECT_EQ(0, m_protocol->BusRead(0x11, &value));  // fails at the hang-up, no 2 x 4 s wait
    EXPECT_EQ(1, m_port->IsLost());
    EXPECT_EQ(0, m_protocol->BusRead(0x11, &value));
    const uint64_t passes = m_port->GetRxLoopCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(m_port->GetRxLoopCount(), passes + 1);
}

// ---------------------------------------------------------------------------------------------
// The hold-off after open, on a set clock

TEST_F(VexLink, WaitAfterOpenHoldsOffUntil250ms)
{
    Start();
    struct Case
    {
        int64_t openAt;  // monotonic clock, ms
        int64_t commandAt;
        std::vector<int> sleeps;
        int64_t wallStep = 0;  // the wall clock is stepped by this between open and command
    };
    const Case cases[] = {
        {1000000, 1000100, {150}},
        {1000000, 1000300, {}},
        {1000000, 1000250, {}},
        {1000000, 1000249, {1}},
        {1000000, 1000000, {250}},
        {0x1FFFFFFF0LL, 0x200000050LL, {154}},  // the low 32 bits wrap between the two times
        // Open for longer than 2^31 ms: no hold-off (32-bit arithmetic would make it negative).
        {1000000, 1000000 + 0x80000000LL + 100, {}},
        {1000000, 1000000 + 0x100000000LL + 100, {}},
        // A stepped wall clock changes nothing: neither an hour's sleep nor no hold-off at all.
        {1000000, 1000100, {150}, -3600000},
        {1000000, 1000100, {150}, 3600000},
        {1000000, 1000300, {}, -3600000},
    };
    FakeClock clock(1);
    FakeWallClock wall(1700000000000LL);
    m_protocol->m_clock = &clock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.commandAt - c.openAt << " wall step " << c.wallStep);
        m_port->AttachProtocol(nullptr);  // open without the version query
        clock.Set(c.openAt);
        Open();
        m_port->AttachProtocol(m_protocol.get());
        clock.Set(c.commandAt);
        wall.Advance(c.wallStep);
        m_protocol->m_sleeps.clear();
        m_sim->ClearLog();
        EXPECT_EQ(1, m_protocol->BusWrite(0x10, 0x00, 0x00));
        EXPECT_EQ(c.sleeps, m_protocol->m_sleeps);
        EXPECT_EQ(1u, m_sim->RequestCount());
        m_port->AttachProtocol(nullptr);
        m_port->ClosePort();
    }
    // A closed port or no port: the command fails without sending.
    m_protocol->m_sleeps.clear();
    m_sim->ClearLog();
    EXPECT_EQ(0, m_protocol->BusWrite(0x10, 0x00, 0x00));
    m_protocol->SetSerialPort(nullptr);
    EXPECT_EQ(0, m_protocol->WaitAfterOpen());
    EXPECT_TRUE(m_protocol->m_sleeps.empty());
    EXPECT_EQ(0u, m_sim->RequestCount());
}

// ---------------------------------------------------------------------------------------------
// Answers the simulator never gives: a scripted raw peer

TEST(VexBusAnswers, StatusAndLengthChecks)
{
    PtyPeer pty;
    ScopedConfig ini("[Ports]\nCOM1=" + pty.SlavePath() + "\n");
    wxMySerialPort port;
    MyVexBusProtocol protocol;
    protocol.SetSerialPort(&port);
    protocol.SetRxGapTimeout(0);
    protocol.SetTimeout(100);
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));

    struct Case
    {
        const char* name;
        Bytes answerData;  // the data of the answer frame (same command code)
        std::function<int(MyVexBusProtocol&)> op;
        int result;
    };
    double v1 = -1, v2 = -1;
    uint8_t byte = 0xEE;
    uint8_t block[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    wxString version = "old";
    const Case cases[] = {
        {"bus read ok",
         {0x06, 0x00, 0x42},
         [&](MyVexBusProtocol& p) { return p.BusRead(0x11, &byte); },
         1},
        {"bus read short",
         {0x06, 0x00},
         [&](MyVexBusProtocol& p) { return p.BusRead(0x11, &byte); },
         0},
        {"bus read refused",
         {0x15, 0x00, 0x42},
         [&](MyVexBusProtocol& p) { return p.BusRead(0x11, &byte); },
         0},
        {"empty answer", {}, [&](MyVexBusProtocol& p) { return p.BusWrite(0x10, 0, 0); }, 0},
        {"status only", {0x06}, [&](MyVexBusProtocol& p) { return p.BusWrite(0x10, 0, 0); }, 1},
        {"version short",
         {0x06, 0x00, '5'},
         [&](MyVexBusProtocol& p) { return p.ReadVersion(&version); },
         0},
        {"version",
         {0x06, 0x00, '5', '0'},
         [&](MyVexBusProtocol& p) { return p.ReadVersion(&version); },
         1},
        {"block short",
         {0x06, 0x00, 1, 2, 3},
         [&](MyVexBusProtocol& p) { return p.ReadBlock(1, 0, 4, block); },
         0},
        // The request fixes a block answer's length: a longer one is another read's answer.
        {"block longer than asked",
         {0x06, 0x00, 9, 9, 9, 9, 9},
         [&](MyVexBusProtocol& p) { return p.ReadBlock(1, 0, 4, block); },
         0},
        {"block",
         {0x06, 0x00, 1, 2, 3, 4},
         [&](MyVexBusProtocol& p) { return p.ReadBlock(1, 0, 4, block); },
         1},
        // Four bytes: only value 1 is in the answer; the operation still succeeds.
        {"values partial",
         {0x06, 0x00, 0x34, 0x12},
         [&](MyVexBusProtocol& p) { return p.ReadValues(2, &v1, &v2, nullptr, nullptr); },
         1},
    };
    Bytes next{0x06, 0x00, '4', '1'};
    std::mutex nextLock;
    ScriptedPeer peer(pty);
    peer.Start(
        [&](const Bytes& request, int)
        {
            std::lock_guard<std::mutex> lock(nextLock);
            return std::vector<Bytes>{Frame(request[0], next)};
        });
    port.AttachProtocol(&protocol);  // attached to an open port: the version query runs now
    EXPECT_EQ("4.1", protocol.GetVersion());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(nextLock);
            next = c.answerData;
        }
        const size_t before = peer.RequestCount();
        EXPECT_EQ(c.result, c.op(protocol));
        // A wrong status or a short answer is a failure of the first attempt, not retried.
        EXPECT_EQ(before + 1, peer.RequestCount());
    }
    EXPECT_EQ(0x42, byte);
    EXPECT_EQ("5.0", version);
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Bytes(block, block + 4));
    EXPECT_EQ(0x1234, v1);
    EXPECT_EQ(-1, v2);
    peer.Stop();
}
