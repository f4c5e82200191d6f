// Live polling of the real program against the simulated VexInterface: values on screen,
// the pace of the polls (counted from the simulator's log, with generous bounds: the machine
// may be slow, never fast), no poll inside a read, frozen values after a hang-up.

#include <vector>

#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"

#include "ui/my_app.h"
#include "ui/main_frame.h"

using namespace guitest;

namespace
{

class PollingTest : public SimAppTest
{
protected:
    MyApp& App() { return app.App(); }
    MyFrame* Frame() { return app.Frame(); }
    wxString Co2Avg() { return Frame()->m_co2AvgCtrl->GetValue(); }
    wxString Co2Raw() { return Frame()->m_co2RawCtrl->GetValue(); }
};

}  // namespace

TEST_F(PollingTest, SettingsAreKept)
{
    StartGerman();
    int enabled = -1, interval = -1;
    App().GetPolling(&enabled, &interval);
    EXPECT_EQ(enabled, 0);  // off at start-up
    App().SetPolling(1, 1234);
    App().GetPolling(&enabled, &interval);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(interval, 1234);
    App().SetPolling(0, 1234);
    App().GetPolling(&enabled, &interval);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(interval, 1234);
    // Polling off: no request at all.
    PumpFor(500);
    EXPECT_EQ(sim->RequestCount(0x58), 0u);
}

TEST_F(PollingTest, ValuesAppearAndFollowTheInterval)
{
    StartGerman();
    sim->SetUncorrectedCo2(801);
    App().SetPolling(1, 500);
    ASSERT_TRUE(WaitUntil([&] { return !Co2Avg().empty(); }, 5000));
    EXPECT_EQ(Co2Avg(), wxT("801"));
    EXPECT_EQ(Co2Raw(), wxT("807"));  // the simulator's latest reading lies 6 ppm above
    // Four values, measuring time 250 -> 25.
    const std::vector<vexsim::Request> first = sim->Requests();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back().command, 0x58);
    EXPECT_EQ(first.back().data, (std::vector<uint8_t>{0x01, 0xf1, 0x19}));

    // New values are picked up by the following polls.
    sim->SetUncorrectedCo2(950);
    EXPECT_TRUE(WaitUntil([&] { return Co2Avg() == wxT("950"); }, 5000));

    // A poll every 6 ticks of 100 ms: in 3 s at most 3000 / 600 + 1 polls (ticks never come
    // early), and on a loaded machine at least a couple.
    sim->ClearLog();
    PumpFor(3000);
    const size_t polls = sim->RequestCount(0x58);
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 6u);
    EXPECT_EQ(sim->RequestCount(), polls);  // nothing but value reads

    // Switched off: no further poll.
    App().SetPolling(0, 500);
    sim->ClearLog();
    PumpFor(800);
    EXPECT_EQ(sim->RequestCount(), 0u);
}

TEST_F(PollingTest, LongerIntervalPollsLessOften)
{
    StartGerman();
    App().SetPolling(1, 3000);
    ASSERT_TRUE(WaitUntil([&] { return !Co2Avg().empty(); }, 5000));
    // The first poll came at once; the next not before 31 ticks.
    sim->ClearLog();
    PumpFor(2000);
    EXPECT_EQ(sim->RequestCount(0x58), 0u);
}

TEST_F(PollingTest, NoPollInsideARead)
{
    StartGerman();
    // An interval below 100 ms polls on every tick: the most pressure on a running read.
    App().SetPolling(1, 50);
    ASSERT_TRUE(WaitUntil([&] { return sim->RequestCount(0x58) >= 3; }, 5000));
    sim->ClearLog();
    EXPECT_TRUE(App().GetSession().ReadTransmitter());
    const std::vector<vexsim::Request> log = sim->Requests();
    size_t firstRead = log.size(), lastRead = 0;
    for (size_t i = 0; i < log.size(); ++i)
    {
        if (log[i].command != 0x58)
        {
            firstRead = std::min(firstRead, i);
            lastRead = i;
        }
    }
    ASSERT_LT(firstRead, log.size());
    for (size_t i = firstRead; i <= lastRead; ++i)
        EXPECT_NE(log[i].command, 0x58) << "a poll at request " << i << " inside the read";
    EXPECT_EQ(lastRead - firstRead + 1, 14u);  // the read's own requests, back to back
    // Polling goes on after the read.
    const size_t before = sim->RequestCount(0x58);
    EXPECT_TRUE(WaitUntil([&] { return sim->RequestCount(0x58) > before; }, 5000));
}

TEST_F(PollingTest, ValuesFreezeWhenTheInterfaceHangsUp)
{
    StartGerman();
    sim->SetUncorrectedCo2(777);
    App().SetPolling(1, 500);
    ASSERT_TRUE(WaitUntil([&] { return Co2Avg() == wxT("777"); }, 5000));
    sim->HangUpNow();
    // The polls fail silently (any message box would fail the test) and the window stays
    // usable; the last values stay on screen.
    PumpFor(2500);
    EXPECT_EQ(Co2Avg(), wxT("777"));
    EXPECT_EQ(Co2Raw(), wxT("783"));
    // The status line says once, and keeps saying, that the line is gone.
    EXPECT_EQ(StatusText(Frame()), wxT("Verbindung zum COM-Port COM7 unterbrochen!"));
}

TEST_F(PollingTest, AMissingValueShowsAsUnknownAndPollingGoesOn)
{
    StartGerman();
    sim->SetUncorrectedCo2(640);
    // The first answer lacks its last value, the averaged CO2 reading.
    sim->AddFault({vexsim::FaultKind::Short, 0x58, 0, 1});
    App().SetPolling(1, 500);
    ASSERT_TRUE(WaitUntil([&] { return !Co2Avg().empty(); }, 5000));
    EXPECT_EQ(Co2Avg(), wxT("n/a"));
    EXPECT_TRUE(Co2Raw().IsNumber()) << Co2Raw();  // the unaveraged value came
    EXPECT_EQ(Frame()->m_humidityCtrl->GetValue(), wxT("45"));
    // The next poll carries all four again.
    EXPECT_TRUE(WaitUntil([&] { return Co2Avg() == wxT("640"); }, 5000));
}
