#pragma once
// A test fixture with the simulated VexInterface on a pseudo-terminal and a real MyApp whose
// COM7 leads to it. The simulator's link lies in the test's private application directory;
// the INI file maps [Ports] COM7 to it.
//
//   class MyTest : public guitest::SimAppTest {};
//   TEST_F(MyTest, Reads) {
//       WriteStandardIni();                 // COMPort=COM7, Language=German, [Ports] COM7=...
//       ASSERT_TRUE(StartAndConnect());     // start-up and the idle-time connection, no box
//       ... app.App().GetSession().ReadTransmitter() ...
//   }
//
// The application is stopped before the simulator (members are destroyed in reverse order).

#include <memory>
#include <string>

#include "tests/support/gui_test.h"
#include "tools/vexsim/vex_sim.h"

namespace guitest
{
class SimAppTest : public ::testing::Test
{
protected:
    void SetUp() override;

    // The simulator's configuration before it starts; override to change it.
    virtual vexsim::Config SimConfig();

    // The path of the link to the simulator's pseudo-terminal.
    std::string SimPath() const;

    // [General] COMPort=COM7 and Language=<language> plus extraGeneral lines (each ending in
    // "\n"), [Calibration] without a countdown, then [Ports] COM7=<SimPath()> and the extra
    // text at the end (lines without a section header of their own are further [Ports] lines).
    std::string StandardIni(const std::string& language = "German",
                            const std::string& extraGeneral = "",
                            const std::string& extra = "") const;
    void WriteStandardIni(const std::string& language = "German",
                          const std::string& extraGeneral = "", const std::string& extra = "");

    // Starts the application (no dialog expected) and waits for the idle-time connection.
    // True when both worked.
    bool StartAndConnect();

    // The standard INI with the German interface (numbers on screen use the decimal comma),
    // started and connected, with the simulator's log cleared of the connection's requests.
    void StartGerman();

    std::unique_ptr<vexsim::VexSim> sim;
    AppRunner app;
};
}  // namespace guitest
