// The simulator fixture of the GUI tests.

#include "tests/support/sim_fixture.h"

#include "ui/my_app.h"

namespace guitest
{
vexsim::Config SimAppTest::SimConfig()
{
    vexsim::Config config;
    config.linkPath = AppDir() + "/com7";
    return config;
}

void SimAppTest::SetUp()
{
    sim = std::make_unique<vexsim::VexSim>(SimConfig());
    ASSERT_TRUE(sim->Start()) << "the simulated VexInterface did not start";
}

std::string SimAppTest::SimPath() const
{
    return sim ? sim->DevicePath() : std::string();
}

std::string SimAppTest::StandardIni(const std::string& language, const std::string& extraGeneral,
                                    const std::string& extra) const
{
    std::string text = "[General]\nCOMPort=COM7\n";
    if (!language.empty())
        text += "Language=" + language + "\n";
    text += extraGeneral;
    // The reading after a calibration is taken at once: no countdown unless a test sets one.
    // Tests that are not about the stability gate calibrate at once: a window this short
    // holds just the reading taken after the reference was entered, which counts as settled.
    text += "[Calibration]\nVerifyDelay=0\n";
    if (extra.find("[Calibration]") == std::string::npos)
        text += "StableWindow=0.001\n";
    // [Ports] last: extra lines without a section header of their own map further COM names.
    text += "[Ports]\nCOM7=" + SimPath() + "\n";
    text += extra;
    return text;
}

void SimAppTest::WriteStandardIni(const std::string& language, const std::string& extraGeneral,
                                  const std::string& extra)
{
    WriteIni(StandardIni(language, extraGeneral, extra));
}

bool SimAppTest::StartAndConnect()
{
    if (!app.Start())
        return false;
    return app.WaitForConnection();
}

void SimAppTest::StartGerman()
{
    WriteStandardIni("German");
    ASSERT_TRUE(StartAndConnect());
    ASSERT_NE(app.Frame(), nullptr);
    sim->ClearLog();
}
}  // namespace guitest
