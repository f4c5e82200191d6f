// The Tul frame protocol: frame building, the receive ring, the frame search, the receive-gap
// rule, and Transact over a real pseudo-terminal against a scripted raw peer.
#include "link/serial_port.h"
#include "link/tul_protocol.h"
#include "link_test_util.h"
#include "tests/support/file_text.h"

#include <fstream>
#include <future>
#include <regex>
#include <sstream>

using linktest::Concat;
using linktest::FakeClock;
using linktest::FakeWallClock;
using linktest::Frame;
using linktest::PtyPeer;
using linktest::ScopedConfig;
using linktest::ScriptedPeer;
using linktest::WaitUntil;
using Bytes = std::vector<uint8_t>;

namespace
{

int Feed(MyTulProtocol& p, const Bytes& b)
{
    return p.OnSerPortRx(b.data(), static_cast<int>(b.size()));
}

struct Parsed
{
    uint8_t command;
    Bytes data;
    bool operator==(const Parsed& o) const { return command == o.command && data == o.data; }
};

std::vector<Parsed> ParseAll(MyTulProtocol& p)
{
    std::vector<Parsed> out;
    while (p.ParseTulFrame())
        out.push_back(
            {p.GetLastCommand(), Bytes(p.GetLastData(), p.GetLastData() + p.GetLastDataLength())});
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frames

TEST(TulFrame, Build)
{
    struct Case
    {
        bool addressMode;
        uint8_t command;
        Bytes data;
        bool nullData;
        int length;
        Bytes want;
    };
    const Case cases[] = {
        {false, 0x5A, {}, true, 0, {0x5A, 0x00, 0x5A}},
        {false, 0x51, {0x11}, false, 1, {0x51, 0x01, 0x11, 0x63}},
        {false, 0x5A, {}, true, 5, {0x5A, 0x00, 0x5A}},  // null data: length 0 whatever is said
        {false, 0x50, {0x80, 0xFF, 0xFF}, false, 3, {0x50, 0x03, 0x80, 0xFF, 0xFF, 0xD1}},
        {true, 0x5A, {}, true, 0, {0x00, 0x00, 0x5A, 0x00, 0x5A}},
        {true, 0x51, {0x11}, false, 1, {0x00, 0x00, 0x51, 0x01, 0x11, 0x63}},
    };
    for (const Case& c : cases)
    {
        uint8_t out[MyTulProtocol::kFrameBufferSize];
        const int n = MyTulProtocol::BuildFrame(
            c.addressMode, c.command, c.nullData ? nullptr : c.data.data(), c.length, out);
        EXPECT_EQ(c.want, Bytes(out, out + n)) << int(c.command);
    }
}

TEST(TulFrame, DataLengthLimits)
{
    uint8_t data[256] = {};
    uint8_t out[MyTulProtocol::kFrameBufferSize];
    EXPECT_EQ(256, MyTulProtocol::BuildFrame(false, 1, data, 253, out));
    EXPECT_EQ(0, MyTulProtocol::BuildFrame(false, 1, data, 254, out));
    EXPECT_EQ(256, MyTulProtocol::BuildFrame(true, 1, data, 251, out));
    EXPECT_EQ(0, MyTulProtocol::BuildFrame(true, 1, data, 252, out));
    EXPECT_EQ(0, MyTulProtocol::BuildFrame(false, 1, data, -1, out));
}

TEST(TulFrame, Checksum)
{
    const uint8_t a[] = {0x5A, 0x00};
    const uint8_t b[] = {0xFF, 0xFF, 0x03};
    EXPECT_EQ(0x5A, MyTulProtocol::CalcChecksum(a, 2));
    EXPECT_EQ(0x01, MyTulProtocol::CalcChecksum(b, 3));
    EXPECT_EQ(0x00, MyTulProtocol::CalcChecksum(a, 0));
}

// ---------------------------------------------------------------------------------------------
// Ring and frame search

TEST(TulRing, FrameSearchCases)
{
    const Bytes answer = Frame(0x51, {0x06, 0x00, 0x7B});
    const Bytes other = Frame(0x5A, {0x06, 0x00, '4', '1'});
    const Bytes small = Frame(0x02, {0x06});  // 02 01 06 09: a low command code keeps the
                                              // garbage candidates' lengths short
    struct Case
    {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Parsed> want;
        int heldAfter;
    };
    const Case cases[] = {
        {"one frame", {answer}, {{0x51, {0x06, 0x00, 0x7B}}}, 0},
        {"empty data", {Frame(0x52, {})}, {{0x52, {}}}, 0},
        {"garbage skipped byte by byte", {Concat({0xF0, 0x00, 0x01}, small)}, {{0x02, {0x06}}}, 0},
        {"wrong checksum skipped", {Concat({0x02, 0x00, 0x03}, small)}, {{0x02, {0x06}}}, 0},
        {"stale answer first",
         {Concat(other, answer)},
         {{0x5A, {0x06, 0x00, '4', '1'}}, {0x51, {0x06, 0x00, 0x7B}}},
         0},
        {"two in one chunk",
         {Concat(answer, other)},
         {{0x51, {0x06, 0x00, 0x7B}}, {0x5A, {0x06, 0x00, '4', '1'}}},
         0},
        {"only a wrong checksum", {{0x51, 0x00, 0x50}}, {}, 3},
        {"incomplete", {Bytes(answer.begin(), answer.end() - 1)}, {}, 5},
        // A garbage byte whose neighbour reads as a length beyond what is held: the search
        // waits there and does not look past it for the answer (the next attempt clears it).
        {"length beyond held", {Concat({0x77, 0xF0}, answer)}, {}, 8},
        // The same happens with any byte right before an answer: it takes the answer's command
        // code (0x51) as its length.
        {"garbage right before an answer", {Concat({0x00}, answer)}, {}, 7},
        // ...unless enough bytes have arrived for that length to be checked and refused.
        {"long enough to pass the garbage",
         {Concat({0x00}, Concat(answer, Bytes(80, 0x01)))},
         {{0x51, {0x06, 0x00, 0x7B}}},
         80},
        {"fewer than three bytes", {{0x51, 0x00}}, {}, 2},
        {"zero bytes are a frame", {{0x00, 0x00, 0x00}}, {{0x00, {}}}, 0},
        {"split in three",
         {{0x51}, {0x03, 0x06}, {0x00, 0x7B, answer.back()}},
         {{0x51, {0x06, 0x00, 0x7B}}},
         0},
        {"trailing partial stays", {Concat(answer, {0x5A, 0x04})}, {{0x51, {0x06, 0x00, 0x7B}}}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MyTulProtocol p;
        p.SetAddressMode(false);
        for (const Bytes& chunk : c.chunks)
            EXPECT_EQ(1, Feed(p, chunk));
        EXPECT_EQ(c.want, ParseAll(p));
        EXPECT_EQ(c.heldAfter, p.GetRxCount());
    }
}

TEST(TulRing, AddressModeFrames)
{
    MyTulProtocol p;  // address mode is on for a plain Tul protocol
    EXPECT_TRUE(p.IsAddressMode());
    // Address 0x1234 (low byte first), command 0x51, one data byte.
    Bytes f{0x34, 0x12, 0x51, 0x01, 0x09};
    unsigned sum = 0;
    for (uint8_t b : f)
        sum += b;
    f.push_back(static_cast<uint8_t>(sum));
    Feed(p, f);
    ASSERT_TRUE(p.ParseTulFrame());
    EXPECT_EQ(0x1234, p.GetLastAddress());
    EXPECT_EQ(0x51, p.GetLastCommand());
    ASSERT_EQ(1, p.GetLastDataLength());
    EXPECT_EQ(0x09, p.GetLastData()[0]);
    EXPECT_EQ(0, p.GetRxCount());
    Feed(p, {0x00, 0x00, 0x5A, 0x00});  // four bytes: not yet a frame in address mode
    EXPECT_FALSE(p.IsValidFrame());
    Feed(p, {0x5A});
    EXPECT_TRUE(p.IsValidFrame());
}

TEST(TulRing, AnswerSplitAtEveryPoint)
{
    const Bytes answer = Frame(0x55, {0x06, 0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    const Bytes stream = Concat(Frame(0x5A, {0x06, 0x00, '4', '1'}), answer);  // a stale one first
    for (size_t split = 1; split < stream.size(); ++split)
    {
        SCOPED_TRACE(split);
        MyTulProtocol p;
        p.SetAddressMode(false);
        Feed(p, Bytes(stream.begin(), stream.begin() + split));
        while (p.ParseTulFrame())
            EXPECT_EQ(0x5A, p.GetLastCommand());  // never the answer before its last byte
        Feed(p, Bytes(stream.begin() + split, stream.end()));
        ASSERT_TRUE(p.ParseTulFrame());
        if (p.GetLastCommand() == 0x5A)  // the stale frame was complete before the split
        {
            ASSERT_TRUE(p.ParseTulFrame());
        }
        EXPECT_EQ(0x55, p.GetLastCommand());
        EXPECT_EQ(Bytes(answer.begin() + 2, answer.end() - 1),
                  Bytes(p.GetLastData(), p.GetLastData() + p.GetLastDataLength()));
        EXPECT_EQ(0, p.GetRxCount());
    }
}

TEST(TulRing, OverflowKeepsTheFirst1023Bytes)
{
    // 103 frames of 10 bytes: 1030 bytes. The first 1023 are 102 frames and 3 bytes of the next.
    Bytes stream;
    for (int i = 0; i < 103; ++i)
        stream = Concat(stream, Frame(0x10, {static_cast<uint8_t>(i), 1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(1030u, stream.size());
    MyTulProtocol p;
    p.SetAddressMode(false);
    EXPECT_EQ(0, Feed(p, stream));
    EXPECT_EQ(1023, p.GetRxCount());
    EXPECT_EQ(0, Feed(p, {1}));  // full: nothing more fits
    EXPECT_EQ(1023, p.GetRxCount());
    for (int i = 0; i < 102; ++i)
    {
        ASSERT_TRUE(p.ParseTulFrame()) << i;
        EXPECT_EQ(i, p.GetLastData()[0]);
    }
    EXPECT_FALSE(p.ParseTulFrame());
    EXPECT_EQ(3, p.GetRxCount());
    EXPECT_EQ(1, Feed(p, {}));  // nothing to store is not an overflow
}

TEST(TulRing, WrapsAroundTheEndOfTheStorage)
{
    MyTulProtocol p;
    p.SetAddressMode(false);
    // Move the positions near the end of the storage, then a frame crosses the wrap.
    for (int round = 0; round < 5; ++round)
    {
        const Bytes f = Frame(0x20, Bytes(200, static_cast<uint8_t>(round)));
        for (size_t split = 0; split < f.size(); split += 37)
            Feed(p, Bytes(f.begin() + split, f.begin() + std::min(f.size(), split + 37)));
        ASSERT_TRUE(p.ParseTulFrame()) << round;
        EXPECT_EQ(200, p.GetLastDataLength());
        EXPECT_EQ(round, p.GetLastData()[199]);
        EXPECT_EQ(0, p.GetRxCount());
    }
}

TEST(TulRing, ReceiveGapRule)
{
    FakeClock clock(5000000);
    struct Case
    {
        int gapTimeout;
        int64_t pause;
        bool cleared;
    };
    const Case cases[] = {{500, 500, false},
                          {500, 501, true},
                          {500, 10, false},
                          {0, 100000, false},
                          {-1, 100000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pause);
        MyTulProtocol p;
        p.SetAddressMode(false);
        p.SetRxGapTimeout(c.gapTimeout);
        Feed(p, {0x51, 0x01});
        clock.Advance(c.pause);
        Feed(p, {0x11, 0x63});
        EXPECT_EQ(c.cleared ? 2 : 4, p.GetRxCount());
        EXPECT_EQ(!c.cleared, p.IsValidFrame());
    }
    // After ClearSCIRxBuf the time of the last receipt is forgotten: no gap to measure.
    MyTulProtocol p;
    p.SetAddressMode(false);
    Feed(p, {0x01});
    p.ClearSCIRxBuf();
    clock.Advance(10000);
    Feed(p, {0x5A, 0x00});
    clock.Advance(100);
    Feed(p, {0x5A});
    EXPECT_TRUE(p.IsValidFrame());
}

TEST(TulRing, RegisteredClassInfo)
{
    MyTulProtocol p;
    EXPECT_STREQ(wxT("MyTulProtocol"), p.GetClassInfo()->GetClassName());
    EXPECT_TRUE(p.IsKindOf(wxCLASSINFO(wxMyProtocol)));
    EXPECT_EQ(500, p.GetRxGapTimeout());
}

// ---------------------------------------------------------------------------------------------
// Transact over a pseudo-terminal

namespace
{

// Echo-style answer: same command, status 0x06, 0, then the request data.
Bytes EchoAnswer(const Bytes& request)
{
    Bytes data{0x06, 0x00};
    data.insert(data.end(), request.begin() + 2, request.end() - 1);
    return Frame(request[0], data);
}

class TulLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.Ok());
        m_ini = std::make_unique<ScopedConfig>("[Ports]\nCOM1=" + m_pty.SlavePath() + "\n");
        m_protocol.SetAddressMode(false);
        m_protocol.SetRxGapTimeout(0);
        m_protocol.SetSerialPort(&m_port);
        m_port.AttachProtocol(&m_protocol);
        ASSERT_EQ(1, m_port.OpenPort(linktest::MappedDevice("COM1")));
    }
    void TearDown() override
    {
        m_peer.Stop();
        m_protocol.Shutdown();
    }

    int Transact(uint8_t command, const Bytes& data, Bytes* answer, uint32_t timeoutMs, int retries)
    {
        uint8_t buffer[MyTulProtocol::kMaxAnswerData];
        int length = -1;
        const int r =
            m_protocol.Transact(command, data.empty() ? nullptr : data.data(),
                                static_cast<int>(data.size()), buffer, &length, timeoutMs, retries);
        if (r && answer)
            *answer = Bytes(buffer, buffer + length);
        return r;
    }

    PtyPeer m_pty;
    std::unique_ptr<ScopedConfig> m_ini;
    wxMySerialPort m_port;  // destroyed after the protocol
    MyTulProtocol m_protocol;
    ScriptedPeer m_peer{m_pty};
};

}  // namespace

TEST_F(TulLink, AnswerWithTheRequestsCommand)
{
    m_peer.Start([](const Bytes& r, int) { return std::vector<Bytes>{EchoAnswer(r)}; });
    Bytes answer;
    ASSERT_EQ(1, Transact(0x51, {0x11}, &answer, 3000, 1));
    EXPECT_EQ((Bytes{0x06, 0x00, 0x11}), answer);
    EXPECT_EQ((std::vector<Bytes>{{0x51, 0x01, 0x11, 0x63}}), m_peer.Requests());
}

TEST_F(TulLink, NullDataIsSentAsLengthZeroAndEmptyAnswerLeavesTheBuffer)
{
    m_peer.Start([](const Bytes& r, int) { return std::vector<Bytes>{Frame(r[0], {})}; });
    uint8_t buffer[MyTulProtocol::kMaxAnswerData];
    std::memset(buffer, 0xCC, sizeof buffer);
    int length = -1;
    ASSERT_EQ(1, m_protocol.Transact(0x5A, nullptr, 5, buffer, &length, 3000, 0));
    EXPECT_EQ(0, length);
    EXPECT_EQ(0xCC, buffer[0]);
    EXPECT_EQ((std::vector<Bytes>{{0x5A, 0x00, 0x5A}}), m_peer.Requests());
    // Null answer buffer and null length are allowed.
    EXPECT_EQ(1, m_protocol.Transact(0x5A, nullptr, 0, nullptr, nullptr, 3000, 0));
}

TEST_F(TulLink, FaultyAnswersWithinOneAttempt)
{
    // Each request gets another kind of trouble around its right answer; all are recognised in
    // the first attempt. (Garbage or a broken frame right before an answer are not among them:
    // a byte in front of the answer reads its command code as a length and makes the attempt
    // wait, see GarbageLengthMakesTheAttemptWaitAndTheRetryRecovers.)
    m_peer.Start(
        [](const Bytes& r, int index)
        {
            const Bytes right = EchoAnswer(r);
            switch (index)
            {
            case 0:
                return std::vector<Bytes>{Concat(right, {0x13, 0x37, 0x00})};  // garbage after
            case 1:
                return std::vector<Bytes>{Frame(0x5A, {0x06, 0x00, '4', '1'}), {}, right};  // stale
            case 2:
                return std::vector<Bytes>{right, {}, Frame(0x58, {0x15, 0x00})};  // late other
            case 3:
                return std::vector<Bytes>{Concat(right, Frame(0x58, {0x06}))};  // two in one
            default:
            {
                std::vector<Bytes> bytes;  // byte by byte with pauses
                for (uint8_t b : right)
                    bytes.push_back({b}), bytes.push_back({});
                return bytes;
            }
            }
        });
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        Bytes answer;
        ASSERT_EQ(1, Transact(0x55, {0x01, static_cast<uint8_t>(i), 0x02}, &answer, 3000, 0));
        EXPECT_EQ((Bytes{0x06, 0x00, 0x01, static_cast<uint8_t>(i), 0x02}), answer);
    }
    EXPECT_EQ(5u, m_peer.RequestCount());
}

TEST_F(TulLink, FollowingFrameStaysUntilTheNextAttempt)
{
    m_peer.Start(
        [](const Bytes& r, int) {
            return std::vector<Bytes>{Concat(EchoAnswer(r), Frame(0x58, {0x06, 0x00}))};
        });
    ASSERT_EQ(1, Transact(0x51, {0x21}, nullptr, 3000, 0));
    ASSERT_TRUE(WaitUntil([&] { return m_protocol.GetRxCount() == 5; }));
    ASSERT_EQ(1, Transact(0x51, {0x31}, nullptr, 3000, 0));  // cleared at its start
}

TEST_F(TulLink, RetriesGiveFreshAttempts)
{
    struct Case
    {
        int retries;
        size_t attempts;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{3, 4}})
    {
        SCOPED_TRACE(c.retries);
        ScriptedPeer silent(m_pty);
        silent.Start([](const Bytes&, int) { return std::vector<Bytes>{}; });
        EXPECT_EQ(0, Transact(0x5A, {}, nullptr, 30, c.retries));
        ASSERT_TRUE(WaitUntil([&] { return silent.RequestCount() >= c.attempts; }));
        silent.Stop();
        EXPECT_EQ(c.attempts, silent.RequestCount());
    }
}

TEST_F(TulLink, GarbageLengthMakesTheAttemptWaitAndTheRetryRecovers)
{
    // First attempt: a garbage byte pair whose second byte reads as a length of 0xF0, then the
    // right answer. The search waits at the garbage (it does not guess past it) until the
    // deadline; the retry clears the ring and gets a clean answer.
    m_peer.Start(
        [](const Bytes& r, int index)
        {
            if (index == 0)
                return std::vector<Bytes>{Concat({0x77, 0xF0}, EchoAnswer(r))};
            return std::vector<Bytes>{EchoAnswer(r)};
        });
    Bytes answer;
    ASSERT_EQ(1, Transact(0x51, {0x41}, &answer, 200, 1));
    EXPECT_EQ((Bytes{0x06, 0x00, 0x41}), answer);
    EXPECT_EQ(2u, m_peer.RequestCount());
}

TEST_F(TulLink, WrongChecksumOnlyThenRetry)
{
    m_peer.Start(
        [](const Bytes& r, int index)
        {
            Bytes a = EchoAnswer(r);
            if (index == 0)
                a.back() ^= 1;
            return std::vector<Bytes>{a};
        });
    EXPECT_EQ(1, Transact(0x52, {0xD2}, nullptr, 100, 1));
    EXPECT_EQ(2u, m_peer.RequestCount());
}

TEST_F(TulLink, StaleAnswerOfAnotherCommandOnlyTimesOut)
{
    m_peer.Start(
        [](const Bytes&, int) {
            return std::vector<Bytes>{Frame(0x5A, {0x06, 0, '4', '1'})};
        });
    EXPECT_EQ(0, Transact(0x51, {0x11}, nullptr, 50, 0));
}

TEST_F(TulLink, AbortWhileWaitingEndsWithoutFurtherAttempts)
{
    m_peer.Start([](const Bytes&, int) { return std::vector<Bytes>{}; });
    std::thread aborter(
        [&]
        {
            WaitUntil([&] { return m_peer.RequestCount() == 1; });
            m_protocol.Abort();
        });
    EXPECT_EQ(0, Transact(0x5A, {}, nullptr, 60000, 5));
    aborter.join();
    EXPECT_EQ(1u, m_peer.RequestCount());
    // The next transaction clears the flag and works again.
    m_peer.Stop();
    ScriptedPeer answering(m_pty);
    answering.Start([](const Bytes& r, int) { return std::vector<Bytes>{EchoAnswer(r)}; });
    EXPECT_EQ(1, Transact(0x5A, {}, nullptr, 3000, 0));
}

TEST_F(TulLink, StepsOfTheWallClockNeitherStretchNorCutATransaction)
{
    // The peer steps the wall clock when the request arrives, while the transaction waits; the
    // monotonic clock runs on by a millisecond per poll of the test. Only the monotonic clock
    // may decide when the 200 ms time-out is over.
    struct Case
    {
        const char* name;
        int64_t wallStep;  // ms
        bool answers;
        int result;
    };
    const Case cases[] = {
        {"back one hour, no answer: the time-out still ends it", -3600000, false, 0},
        {"forward one hour, answer comes: not timed out at once", 3600000, true, 1},
        {"back one hour, answer comes", -3600000, true, 1},
    };
    FakeClock steady(1000000);
    FakeWallClock wall(1700000000000LL);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(m_pty);
        peer.Start(
            [&](const Bytes& r, int)
            {
                wall.Advance(c.wallStep);
                std::vector<Bytes> out;
                if (c.answers)
                    out = {{}, EchoAnswer(r)};
                return out;
            });
        auto result =
            std::async(std::launch::async, [&] { return Transact(0x5A, {}, nullptr, 200, 0); });
        const bool ended = WaitUntil(
            [&]
            {
                steady.Advance(1);
                return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            5000);
        if (!ended)
            m_protocol.Abort();  // do not hang the test program on a failure
        EXPECT_TRUE(ended);
        EXPECT_EQ(c.result, result.get());
        peer.Stop();
    }
}

TEST_F(TulLink, NoPortOrClosedPortFailsAtOnce)
{
    m_port.ClosePort();
    EXPECT_EQ(0, Transact(0x5A, {}, nullptr, 60000, 5));  // write fails: no retry, no wait
    MyTulProtocol alone;
    alone.SetAddressMode(false);
    EXPECT_EQ(0, alone.Transact(0x5A, nullptr, 0, nullptr, nullptr, 60000, 5));
    uint8_t big[300] = {};
    ASSERT_EQ(1, m_port.OpenPort(linktest::MappedDevice("COM1")));
    EXPECT_EQ(0, m_protocol.Transact(0x57, big, 254, nullptr, nullptr, 60000, 0));
}

TEST_F(TulLink, HangUpMidTransactionFailsWithoutHangingOrSpinning)
{
    m_peer.Start(
        [&](const Bytes&, int)
        {
            m_pty.Close();  // the simulator ends while the request is outstanding
            return std::vector<Bytes>{};
        });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, Transact(0x5A, {}, nullptr, 30000, 3));
    // Not a timing figure: without the hang-up handling this would take 4 x 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(1, m_port.IsLost());
    EXPECT_EQ(0, Transact(0x5A, {}, nullptr, 30000, 3));  // every further one fails at once
    const uint64_t passes = m_port.GetRxLoopCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(m_port.GetRxLoopCount(), passes + 1);
}

TEST_F(TulLink, TraceWritesEveryFrame)
{
    linktest::TempDir dir;
    const std::string file = dir / "tul.trace";
    m_protocol.SetTrace(true, wxString::FromUTF8(file));
    EXPECT_TRUE(m_protocol.IsTraceOn());
    m_peer.Start([](const Bytes& r, int) { return std::vector<Bytes>{EchoAnswer(r)}; });
    m_protocol.OnSerPortOpen();
    ASSERT_EQ(1, Transact(0x5A, {}, nullptr, 3000, 0));
    m_protocol.OnSerPortClose();
    m_protocol.SetTrace(false, wxString());
    const std::string text = testutil::ReadFile(file);
    const std::regex stamp(R"(^\d\d:\d\d:\d\d\|dT=-?\d{4,}\| )");
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> bodies;
    while (std::getline(lines, line))
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, stamp)) << line;
        bodies.push_back(m.suffix());
    }
    ASSERT_GE(bodies.size(), 7u) << text;
    EXPECT_EQ("", bodies[0]);
    EXPECT_EQ("==================== OnSerPortOpen ====================", bodies[1]);
    EXPECT_EQ("ClearSCIRxBuf", bodies[2]);
    EXPECT_EQ("-TX- 5A 00 5A ", bodies[3]);
    EXPECT_NE(std::string::npos, text.find("|dT=0000| \n")) << "first line has dT 0";
    std::string received;  // the answer may come in more than one read
    for (const std::string& body : bodies)
        if (body.rfind("*RX* ", 0) == 0)
            received += body.substr(5);
    EXPECT_EQ("5A 02 06 00 62 ", received);
    EXPECT_NE(std::string::npos, text.find("IsValidFrame!"));
    EXPECT_NE(std::string::npos, text.find("ParseTulFrame: Cmd=5A, DataLen=2"));
    EXPECT_EQ("-------------------- OnSerPortClose --------------------", bodies.back());
}
