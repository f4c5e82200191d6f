// The transmitter operations of the real program against the simulated VexInterface on a
// pseudo-terminal: reading, customer calibration, factory reset, measurement rate and
// auto-calibration, with the requests and memory writes the simulator saw, the texts of the
// main window and the message boxes.

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tests/cli/cli_program.h"
#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"
#include "tests/ui/kal_dlg_expect.h"

#include <wx/datetime.h>
#include <wx/statusbr.h>

#include "ui/my_app.h"
#include "link/serial_port.h"
#include "ui/main_frame.h"

using namespace guitest;
using Bytes = std::vector<uint8_t>;

namespace
{

// Records every change of the status line's text, in order (writing the text that is
// already shown is no change).
class RecordingStatusBar : public wxStatusBar
{
public:
    explicit RecordingStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {}
    std::vector<wxString> texts;

protected:
    void DoUpdateStatusText(int field) override
    {
        if (field == 0)
            texts.push_back(GetStatusText(0));
        wxStatusBar::DoUpdateStatusText(field);
    }
};

// One memory write as the simulator carried it out (customer area).
struct Write
{
    uint8_t address;
    Bytes bytes;
    bool operator==(const Write& o) const { return address == o.address && bytes == o.bytes; }
};

std::ostream& operator<<(std::ostream& os, const Write& w)
{
    os << std::hex << "@" << int(w.address) << ":";
    for (uint8_t b : w.bytes)
        os << " " << int(b);
    return os << std::dec;
}

// One request frame: command and data.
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

wxString TodayText()
{
    return wxDateTime::Now().Format(wxT("%Y-%m-%d"));
}

const wxString kFactoryError = wxT("FEHLER: Werks-Speicherbereich konnte nicht gelesen werden!\n");
const wxString kCustomerError =
    wxT("FEHLER: Kunden-Speicherbereich konnte nicht gelesen werden!\n");

class OperationsTest : public SimAppTest
{
protected:
    std::vector<Write> Writes() const
    {
        std::vector<Write> out;
        for (const vexsim::MemoryWrite& w : sim->Writes())
        {
            EXPECT_EQ(w.control, 0x10) << "a write outside the customer area";
            out.push_back({w.address, w.bytes});
        }
        return out;
    }

    std::vector<Req> Requests() const
    {
        std::vector<Req> out;
        for (const vexsim::Request& r : sim->Requests())
            out.push_back({r.command, r.data});
        return out;
    }

    size_t Count(uint8_t command) const { return sim->RequestCount(command); }

    // Replaces the status bar by one that records what is written into it.
    RecordingStatusBar* RecordStatus()
    {
        MyFrame* frame = app.Frame();
        wxStatusBar* old = frame->GetStatusBar();
        auto* rec = new RecordingStatusBar(frame);
        frame->SetStatusBar(rec);
        if (old)
            old->Destroy();
        return rec;
    }

    MyApp& App() { return app.App(); }
    MyFrame* Frame() { return app.Frame(); }

    // The customer words of a transmitter as the simulator holds them.
    uint16_t CustomerWord(int addr) const
    {
        return uint16_t(sim->Customer(addr) | (sim->Customer(addr + 1) << 8));
    }
};

// The requests of one complete read: unlock and two factory blocks, unlock and three
// customer blocks, then type low, type high, subgroup, measurands.
// Every memory read has an unlock step of its own.
const std::vector<Req> kReadSequence = {
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x01, 0x44, 0x20}},  // factory 0x44..0x63
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x01, 0xee, 0x10}},  // factory 0xee..0xfd
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x51, 0x50, 0x10}},  // customer 0x50..0x5f
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x51, 0x80, 0x10}},  // customer 0x80..0x8f
    {0x50, {0x80, 0x00, 0x00}},
    {0x55, {0x51, 0xc6, 0x02}},  // customer 0xc6..0xc7
    {0x51, {0x11}},
    {0x51, {0x41}},
    {0x51, {0x21}},
    {0x51, {0x31}},
};

// A transmitter calibrated on 5 March 2010.
class CalibratedTransmitterTest : public OperationsTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = OperationsTest::SimConfig();
        config.transmitter.calYear = 10;
        config.transmitter.calMonth = 3;
        config.transmitter.calDay = 5;
        return config;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(CalibratedTransmitterTest, ReadShowsTheTransmitter)
{
    StartGerman();
    RecordingStatusBar* status = RecordStatus();
    EXPECT_TRUE(App().GetSession().ReadTransmitter());

    EXPECT_EQ(Requests(), kReadSequence);
    EXPECT_EQ(Frame()->m_serialText, wxT("SN123456"));
    EXPECT_EQ(Frame()->m_infoText, wxT("Type:\tZT123-FT\n"
                                       "CO2:\t0..2000 ppm\n"
                                       "Messrate:\t15,0 Sekunden\n"
                                       "Seriennummer:\tSN123456\n"
                                       "Letzte Kunden-Kalibration:\t2010-03-05\n"
                                       "\n"
                                       "VexInterface-Version:\t4.1"));
    EXPECT_EQ(Frame()->m_rateInfoText, wxT("(aktuelle Messrate: 15,0 Sek.)"));
    EXPECT_EQ(Frame()->m_hintText, wxT("* LESEN druecken."));
    EXPECT_EQ(App().GetSession().GetSerialNumber(), wxT("SN123456"));
    EXPECT_EQ(App().GetSession().GetRangeLow(), 0);
    EXPECT_EQ(App().GetSession().GetRangeHigh(), 2000);
    EXPECT_EQ(App().GetSession().GetMeasRate(), 150);
    EXPECT_TRUE(App().GetSession().GetErrors().empty());
    EXPECT_FALSE(App().GetSession().IsBusy());

    const std::vector<wxString> expected = {
        wxT("Bearbeitung laeuft..."),
        wxT("Bearbeitung laeuft (Mem 1)"),
        wxT("Bearbeitung laeuft (Mem 2)"),
        wxT("Bearbeitung laeuft (Decode)"),
        wxT("Bereit"),
    };
    EXPECT_EQ(status->texts, expected);
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
}

TEST_F(OperationsTest, ReadWithoutTransmitterGivesTwoErrorLines)
{
    StartGerman();
    // Old values must go away at the start of the read.
    EXPECT_TRUE(App().GetSession().ReadTransmitter());
    sim->SetPresent(false);
    sim->ClearLog();
    RecordingStatusBar* status = RecordStatus();
    EXPECT_FALSE(App().GetSession().ReadTransmitter());

    EXPECT_EQ(Frame()->m_hintText, kFactoryError + kCustomerError);
    EXPECT_EQ(App().GetSession().GetErrors(), kFactoryError + kCustomerError);
    EXPECT_EQ(Frame()->m_serialText, wxT(""));
    EXPECT_EQ(Frame()->m_infoText, wxT(""));
    EXPECT_EQ(Count(0x51), 0u);  // no identification reads
    // The values of the previous read stay.
    EXPECT_EQ(App().GetSession().GetRangeHigh(), 2000);
    EXPECT_EQ(App().GetSession().GetMeasRate(), 150);
    const std::vector<wxString> expected = {
        wxT("Bearbeitung laeuft..."),
        wxT("Bearbeitung laeuft (Mem 1)"),
        wxT("Bearbeitung laeuft (Mem 2)"),
        wxT("Bereit"),
    };
    EXPECT_EQ(status->texts, expected);
}

TEST_F(OperationsTest, ReadWithFailingCustomerAreaGivesOneLine)
{
    StartGerman();
    // The two factory blocks pass, the first customer block is refused.
    sim->AddFault({vexsim::FaultKind::Refuse, 0x55, 2, 1});
    EXPECT_FALSE(App().GetSession().ReadTransmitter());
    EXPECT_EQ(Frame()->m_hintText, kCustomerError);
    EXPECT_EQ(Count(0x55), 3u);  // the other customer blocks are not asked for
    EXPECT_EQ(Count(0x50), 3u);
    EXPECT_EQ(Count(0x51), 0u);
    EXPECT_EQ(Frame()->m_serialText, wxT(""));
    EXPECT_EQ(Frame()->m_infoText, wxT(""));
}

TEST_F(OperationsTest, ReadWithFailingFactoryAreaStillReadsCustomerArea)
{
    StartGerman();
    sim->AddFault({vexsim::FaultKind::Refuse, 0x55, 0, 1});
    EXPECT_FALSE(App().GetSession().ReadTransmitter());
    EXPECT_EQ(Frame()->m_hintText, kFactoryError);
    EXPECT_EQ(Count(0x55), 4u);  // first factory block (refused), three customer blocks
}

TEST_F(OperationsTest, ReadWithFailingTypeQueryShowsZT000)
{
    StartGerman();
    sim->AddFault({vexsim::FaultKind::Refuse, 0x51, 0, 1});
    EXPECT_FALSE(App().GetSession().ReadTransmitter());
    EXPECT_EQ(Frame()->m_hintText, wxT("FEHLER: Geraetetype konnte nicht gelesen werden!\n"));
    EXPECT_TRUE(Frame()->m_infoText.StartsWith(wxT("Type:\tZT000-FT\n"))) << Frame()->m_infoText;
    EXPECT_EQ(Frame()->m_serialText, wxT("SN123456"));
    // Subgroup and measurands are still asked for; the high type byte is not.
    const std::vector<Req> all = Requests();
    const std::vector<Req> tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (std::vector<Req>{{0x51, {0x11}}, {0x51, {0x21}}, {0x51, {0x31}}}));
}

TEST_F(OperationsTest, ReadSurvivesDisturbedAnswers)
{
    StartGerman();
    // Split, stale and doubled answers on every request. Garbage once per command kind: a
    // garbage byte may look like a long length field and hold the attempt until its time-out,
    // and the retry then finds the clean answer.
    const std::vector<std::vector<vexsim::FaultRule>> rounds = {
        {{vexsim::FaultKind::Split, -1, 0, -1}},
        {{vexsim::FaultKind::StaleAnswer, -1, 0, -1}},
        {{vexsim::FaultKind::DoubleAnswer, -1, 0, -1}},
        {{vexsim::FaultKind::Garbage, 0x50, 1, 1},
         {vexsim::FaultKind::Garbage, 0x55, 2, 1},
         {vexsim::FaultKind::Garbage, 0x51, 1, 1}},
    };
    for (const auto& rules : rounds)
    {
        SCOPED_TRACE(vexsim::FaultKindName(rules[0].kind));
        sim->ClearFaults();
        for (const vexsim::FaultRule& rule : rules)
            sim->AddFault(rule);
        sim->ClearLog();
        EXPECT_TRUE(App().GetSession().ReadTransmitter()) << App().GetSession().GetErrors();
        EXPECT_EQ(Frame()->m_serialText, wxT("SN123456"));
        EXPECT_TRUE(Frame()->m_infoText.StartsWith(wxT("Type:\tZT123-FT\nCO2:\t0..2000 ppm\n")))
            << Frame()->m_infoText;
    }
}

// ---------------------------------------------------------------------------------------------
// Customer calibration (factory state, range 0..2000 ppm)

namespace
{
struct CalCase
{
    double uncorrected;  // what the simulated transmitter measures
    const char* reference;
    std::vector<Write> writes;  // the first two; the date follows
};
}  // namespace

TEST_F(OperationsTest, CalibrationWritesTheComputedWords)
{
    StartGerman();
    const CalCase cases[] = {
        // Upper half: gain 31507.69 -> 31508, offset 0; the reference at 0x5e.
        {1040, "1000", {{0x58, {0x00, 0x00, 0x14, 0x7b}}, {0x5e, {0xe8, 0x03}}}},
        // Lower half: gain 33182.78 -> 33183, offset -25.32 -> -25; the reference at 0x5c.
        {420, "400", {{0x58, {0xe7, 0xff, 0x9f, 0x81}}, {0x5c, {0x90, 0x01}}}},
        // Lower half, offset 462 below the limit 500.
        {700, "1000", {{0x58, {0xce, 0x01, 0x76, 0x62}}, {0x5c, {0xe8, 0x03}}}},
        // Exactly the middle counts as the lower half: pivot 2000, point at 0x5c.
        {1000, "1010,0", {{0x58, {0x14, 0x00, 0xb8, 0x7e}}, {0x5c, {0xf2, 0x03}}}},
    };
    for (const CalCase& c : cases)
    {
        SCOPED_TRACE(c.uncorrected);
        sim->SetTransmitter(vexsim::TransmitterConfig{});  // back to the factory state
        sim->SetUncorrectedCo2(c.uncorrected);
        sim->ClearLog();
        KalDlgSeen seen;
        wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                      wxExpectModal<KalDlg>(c.reference, wxID_OK, &seen));
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.parent, Frame());
        EXPECT_EQ(seen.id, 10084);
        // Names the transmitter just read, so that the technician calibrates the one meant.
        EXPECT_EQ(seen.title,
                  wxT("Kalibration, Seriennummer ") + App().GetSession().GetSerialNumber());
        EXPECT_FALSE(App().GetSession().GetSerialNumber().empty());
        EXPECT_EQ(seen.isCO2, 1);
        EXPECT_EQ(seen.isHumidity, 0);
        EXPECT_EQ(seen.boxLabel, wxT("CO2-Kalibration"));
        EXPECT_EQ(seen.measured, c.uncorrected);
        EXPECT_EQ(seen.measuredText, wxString::Format(wxT("%.2f"), c.uncorrected));
        EXPECT_EQ(seen.referenceText, wxT(""));  // no preset 0 that could be saved by mistake

        std::vector<Write> expected = c.writes;
        expected.push_back({0x80, Today()});
        expected.push_back({0x8c, Today()});
        EXPECT_EQ(Writes(), expected);
        // Read again afterwards: the page shows today's date.
        EXPECT_NE(Frame()->m_infoText.Find(wxT("Letzte Kunden-Kalibration:\t") + TodayText()),
                  wxNOT_FOUND)
            << Frame()->m_infoText;
        EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
    }
}

TEST_F(OperationsTest, SecondCalibrationOnACalibratedTransmitter)
{
    StartGerman();
    sim->SetUncorrectedCo2(420);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("400"));
    ASSERT_EQ(CustomerWord(0x58), 0xffe7);  // -25
    ASSERT_EQ(CustomerWord(0x5a), 33183);
    ASSERT_EQ(CustomerWord(0x5c), 400);
    ASSERT_EQ(CustomerWord(0x5e), 2000);

    // Now the gas changes; the transmitter shows its corrected reading.
    sim->SetUncorrectedCo2(1500);
    sim->ClearLog();
    KalDlgSeen seen;
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1520", wxID_OK, &seen));
    ASSERT_TRUE(seen.shown);

    // By hand, from the reading the dialog showed: take the correction out, then turn the
    // line about the lower point 400 (upper half) so the reading becomes 1520.
    const double measured = seen.measured;
    EXPECT_NEAR(measured, 1500.0 * 33183 / 32768 - 25, 1.0);
    const double uncorrected = (measured + 25) / (33183.0 / 32768);
    ASSERT_GT(uncorrected, 1000);
    const double gain = 32768 * (33183.0 / 32768 + (1520 - measured) / (uncorrected - 400));
    const double offset = (33183.0 / 32768 - gain / 32768) * 400 - 25;
    const long g = std::lround(gain);
    const long o = std::lround(offset);
    const std::vector<Write> expected = {
        {0x58, {uint8_t(o & 0xff), uint8_t((o >> 8) & 0xff), uint8_t(g & 0xff), uint8_t(g >> 8)}},
        {0x5e, {0xf0, 0x05}},
        {0x80, Today()},
        {0x8c, Today()},
    };
    EXPECT_EQ(Writes(), expected) << "gain " << gain << " offset " << offset;
    EXPECT_EQ(CustomerWord(0x5c), 400);  // the lower point keeps its value
}

TEST_F(OperationsTest, CalibrationRefusedOrCancelledWritesNothing)
{
    StartGerman();
    // Gain factor 0.667: beyond the limit.
    sim->SetUncorrectedCo2(1500);
    MessageBoxSeen box;
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"),
                  ExpectMessage(wxT("Die aktuelle Kalibration weicht zu stark von der "
                                    "Werkskalibration ab!\nBitte ueberpruefen Sie Ihren Aufbau "
                                    "oder kontaktieren Sie den Halvor Kundendienst!"),
                                wxICON_ERROR, wxID_OK, &box));
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.caption, wxT("Brenta"));
    EXPECT_TRUE(box.style & wxSTAY_ON_TOP);
    EXPECT_EQ(Count(0x57), 0u);
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));

    // Cancelled.
    sim->SetUncorrectedCo2(1040);
    sim->ClearLog();
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1000", wxID_CANCEL),
                  ExpectMessage(wxT("Kundenkalibration abgebrochen, keine Aenderungen "
                                    "vorgenommen!"),
                                wxICON_INFORMATION));
    EXPECT_EQ(Count(0x57), 0u);
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));

    // The current value cannot be read.
    sim->AddFault({vexsim::FaultKind::Refuse, 0x58, 0, 1});
    wxTEST_DIALOG(
        App().GetSession().CalibrateCustomer(),
        ExpectMessage(wxT("Fehler beim Lesen des aktuellen CO2-Messwertes!"), wxICON_ERROR));
    EXPECT_EQ(Count(0x57), 0u);

    // No transmitter.
    sim->SetPresent(false);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectMessage(wxT("Fehler beim Lesen der Transmitterdaten!"), wxICON_ERROR));
    EXPECT_EQ(Count(0x57), 0u);
    EXPECT_TRUE(sim->Writes().empty());
}

// A calibration refused for its deviation says by how much and goes back to the dialog with
// everything typed kept; a cancel there ends it. The fields are wide enough for a whole lot
// number.
TEST_F(OperationsTest, RefusalSaysByHowMuchAndReturnsToTheDialogWithTheEntries)
{
    StartGerman();
    // Gain factor 0.667 at 1000 ppm: beyond the limit.
    sim->SetUncorrectedCo2(1500);
    struct Entries
    {
        wxString reference, gasId, pressure, temperature, customer, location;
        int gasIdWidth = 0, gasIdNeeded = 0;
    } second;
    auto fill = [](KalDlg* dlg)
    {
        dlg->m_referenceCtrl->ChangeValue(wxT("1000"));
        dlg->m_gasIdCtrl->ChangeValue(wxT("CO2-1000-LOT7-2026"));
        dlg->m_pressureCtrl->ChangeValue(wxT("1013"));
        dlg->m_temperatureCtrl->ChangeValue(wxT("22,5"));
        dlg->m_customerCtrl->ChangeValue(wxT("Stadtwerke Kiel"));
        dlg->m_locationCtrl->ChangeValue(wxT("Halle B"));
        return guitest::PressButton(dlg, wxID_OK);
    };
    auto look = [&second](KalDlg* dlg)
    {
        second.reference = dlg->m_referenceCtrl->GetValue();
        second.gasId = dlg->m_gasIdCtrl->GetValue();
        second.pressure = dlg->m_pressureCtrl->GetValue();
        second.temperature = dlg->m_temperatureCtrl->GetValue();
        second.customer = dlg->m_customerCtrl->GetValue();
        second.location = dlg->m_locationCtrl->GetValue();
        second.gasIdWidth = dlg->m_gasIdCtrl->GetSize().x;
        second.gasIdNeeded = dlg->m_gasIdCtrl->GetTextExtent(wxT("CO2-1000-LOT7-2026")).x;
        return guitest::PressButton(dlg, wxID_CANCEL);
    };
    MessageBoxSeen box;
    wxCommandEvent click(wxEVT_BUTTON, MyFrame::ID_CALIBRATE_CO2);
    wxTEST_DIALOG(Frame()->GetEventHandler()->ProcessEvent(click),
                  guitest::ExpectDialog<KalDlg>(fill),
                  ExpectMessage(wxT("weicht zu stark"), wxICON_ERROR, wxID_OK, &box),
                  guitest::ExpectDialog<KalDlg>(look),
                  ExpectMessage(wxT("Kundenkalibration abgebrochen"), wxICON_INFORMATION));
    // By how much: the offset and the gain factor the calibration would have written, each
    // with its limit (the range ends at 2000 ppm: offset limit 500 ppm, gain 0.75 to 1.25).
    EXPECT_NE(box.message.Find(wxT("Offset +0 ppm")), wxNOT_FOUND) << box.message;
    EXPECT_NE(box.message.Find(wxT("500 ppm")), wxNOT_FOUND) << box.message;
    EXPECT_NE(box.message.Find(wxT("0.6667")) + box.message.Find(wxT("0,6667")), -2) << box.message;
    EXPECT_NE(box.message.Find(wxT("0.7500")) + box.message.Find(wxT("0,7500")), -2) << box.message;
    EXPECT_TRUE(second.reference.StartsWith(wxT("1000"))) << second.reference;  // "1000,00"
    EXPECT_EQ(second.gasId, wxT("CO2-1000-LOT7-2026"));
    EXPECT_EQ(second.pressure, wxT("1013"));
    EXPECT_NE(second.temperature, wxT(""));
    EXPECT_EQ(second.customer, wxT("Stadtwerke Kiel"));
    EXPECT_EQ(second.location, wxT("Halle B"));
    EXPECT_GT(second.gasIdWidth, second.gasIdNeeded);
    EXPECT_EQ(Count(0x57), 0u);
}

TEST_F(OperationsTest, CalibrationRefusesWhatCannotBeComputed)
{
    StartGerman();
    // Stored gain 0: refused before the technician is asked.
    sim->SetCustomer(0x5a, {0x00, 0x00});
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectMessage(wxT("Kalibration nicht moeglich: gespeicherter "
                                    "Verstaerkungsfaktor ist 0"),
                                wxICON_ERROR));
    EXPECT_TRUE(sim->Writes().empty());

    // The reading lies on the pivot: upper half with the lower point moved to 1500.
    sim->SetTransmitter(vexsim::TransmitterConfig{});
    sim->SetCustomer(0x5c, {0xdc, 0x05});
    sim->SetUncorrectedCo2(1500);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectMessage(wxT("Kalibration nicht moeglich: Messwert liegt auf dem "
                                    "Kalibrationspunkt"),
                                wxICON_ERROR));
    EXPECT_TRUE(sim->Writes().empty());

    // A reference that is no positive number inside the range (here one that would not fit
    // the unsigned point word) is a typing error in the dialog: told there, nothing written,
    // nothing recorded. (Under the test hook the dialog then ends as if cancelled.)
    sim->SetTransmitter(vexsim::TransmitterConfig{});
    sim->SetUncorrectedCo2(3);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("-0,6"),
                  ExpectMessage(wxT("Bitte einen Referenzwert in ppm eingeben"), wxICON_ERROR),
                  ExpectMessage(wxT("Kundenkalibration abgebrochen"), wxICON_INFORMATION));
    EXPECT_TRUE(sim->Writes().empty());
}

namespace
{
class NaNRangeTest : public OperationsTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = OperationsTest::SimConfig();
        config.transmitter.rangeHigh = std::numeric_limits<float>::quiet_NaN();
        return config;
    }
};
}  // namespace

TEST_F(NaNRangeTest, CalibrationAndResetRefuseANaNRange)
{
    StartGerman();
    sim->SetUncorrectedCo2(420);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectMessage(wxT("Kalibration nicht moeglich: Messbereich des Transmitters "
                                    "ungueltig"),
                                wxICON_ERROR));
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO | wxICON_QUESTION, wxID_YES),
                  ExpectMessage(wxT("Ruecksetzen nicht moeglich: Messbereich des Transmitters "
                                    "ungueltig"),
                                wxICON_ERROR));
    EXPECT_TRUE(sim->Writes().empty());
}

TEST_F(OperationsTest, CalibrationWriteFailures)
{
    StartGerman();
    const wxString comm = wxT("Kommunikationsfehler, Daten wurden nicht vollstaendig uebertragen!");
    // The first write is refused: nothing else is written.
    sim->SetUncorrectedCo2(1040);
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 0, 1});
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"),
                  ExpectMessage(comm, wxICON_ERROR));
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(Count(0x57), 1u);

    // The third write (first date) is refused: offset/gain and point stay written.
    sim->ClearLog();
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 2, 1});
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"),
                  ExpectMessage(comm, wxICON_ERROR));
    EXPECT_EQ(Writes(),
              (std::vector<Write>{{0x58, {0x00, 0x00, 0x14, 0x7b}}, {0x5e, {0xe8, 0x03}}}));
    EXPECT_EQ(Count(0x57), 3u);
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
}

TEST_F(OperationsTest, HangUpInTheMiddleOfACalibration)
{
    StartGerman();
    sim->SetUncorrectedCo2(420);
    // The interface goes away before it answers the second write: whether the transmitter
    // took it cannot be known, and the message says that it may hold the new values.
    sim->AddFault({vexsim::FaultKind::HangUp, 0x57, 1, 1});
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("400"),
                  ExpectMessage(wxT("kann die neuen Werte bereits enthalten"), wxICON_ERROR));
    EXPECT_EQ(Writes(), (std::vector<Write>{{0x58, {0xe7, 0xff, 0x9f, 0x81}}}));
    // The line is gone: instead of "Bereit" the status line says so.
    EXPECT_EQ(StatusText(Frame()), wxT("Verbindung zum COM-Port COM7 unterbrochen!"));
    // Nothing more is tried after the failure.
    EXPECT_EQ(Count(0x57), 2u);
}

// ---------------------------------------------------------------------------------------------
// Factory reset

TEST_F(CalibratedTransmitterTest, ResetAnsweredNoTouchesNothing)
{
    StartGerman();
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("Transmitter auf WERKSEINSTELLUNGEN ruecksetzen?"),
                                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, wxID_NO));
    EXPECT_EQ(sim->RequestCount(), 0u);
}

TEST_F(CalibratedTransmitterTest, ResetWritesTheFactoryState)
{
    StartGerman();
    // A customer calibration in the transmitter.
    sim->SetCustomer(0x58, {0xe7, 0xff, 0x9f, 0x81, 0x90, 0x01, 0xd0, 0x07});
    wxTEST_DIALOG(
        App().GetSession().ResetToFactory(),
        ExpectMessage(wxT("Transmitter auf WERKSEINSTELLUNGEN ruecksetzen?"), wxYES_NO, wxID_YES));
    EXPECT_EQ(Writes(), (std::vector<Write>{
                            {0x58, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xd0, 0x07}},
                            {0x80, {0x01, 0x01, 0x01}},
                            {0x8c, {0x01, 0x01, 0x01}},
                        }));
    EXPECT_NE(Frame()->m_infoText.Find(
                  wxT("Letzte Kunden-Kalibration:\tWerkskalibration (rueckgesetzt)")),
              wxNOT_FOUND)
        << Frame()->m_infoText;
    // Read before and after the writes.
    EXPECT_EQ(Count(0x51), 8u);
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
}

TEST_F(OperationsTest, ResetFailures)
{
    StartGerman();
    // A write fails: the writes before it stay, the message follows, and the read-back shows
    // what the transmitter now holds.
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 1, 1});
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES),
                  ExpectMessage(wxT("Kommunikationsfehler, Daten wurden nicht vollstaendig "
                                    "uebertragen!"),
                                wxICON_ERROR));
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Count(0x57), 2u);
    EXPECT_EQ(Count(0x51), 8u);  // the read before and the read after

    // No transmitter.
    sim->ClearLog();
    sim->SetPresent(false);
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES),
                  ExpectMessage(wxT("Fehler beim Lesen der Transmitterdaten!"), wxICON_ERROR));
    EXPECT_EQ(Count(0x57), 0u);
}

namespace
{
class WideRangeTest : public OperationsTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = OperationsTest::SimConfig();
        config.transmitter.rangeHigh = 100000;  // does not fit the 16-bit point word
        return config;
    }
};
}  // namespace

TEST_F(WideRangeTest, ResetRefusesRangeEndsBeyondTheWord)
{
    StartGerman();
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES),
                  ExpectMessage(wxT("Ruecksetzen nicht moeglich"), wxICON_ERROR));
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
}

// ---------------------------------------------------------------------------------------------
// Measurement rate

TEST_F(OperationsTest, RateIsWrittenInTenthsCutTowardsZero)
{
    StartGerman();
    const struct
    {
        const char* text;
        Bytes word;
        int tenths;
    } cases[] = {
        {"15", {0x96, 0x00}, 150},
        {"15,05", {0x96, 0x00}, 150},
        {"15.5", {0x9b, 0x00}, 155},  // "." under German: 15.5 s, not 15 s
        {"3600", {0xa0, 0x8c}, 36000},
        {" 20 ", {0xc8, 0x00}, 200},  // blanks around the number; a unit ("20 s") is no number
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        sim->ClearLog();
        App().GetSession().SetMeasurementRate(wxString::FromUTF8(c.text));
        EXPECT_EQ(Writes(), (std::vector<Write>{{0xc6, c.word}}));
        // Read before (the record names the transmitter) and back: the transmitter's value is
        // shown.
        EXPECT_EQ(App().GetSession().GetMeasRate(), c.tenths);
        EXPECT_EQ(Count(0x51), 8u);
        EXPECT_EQ(Frame()->m_rateInfoText,
                  wxString::Format(wxT("(aktuelle Messrate: %.1f Sek.)"), c.tenths * 0.1));
        EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
    }
}

TEST_F(OperationsTest, RateOutsideTheLimitsIsRefused)
{
    StartGerman();
    for (const char* text : {"14.99", "14,99", "3600.5", "-20", "0"})
    {
        SCOPED_TRACE(text);
        MessageBoxSeen box;
        wxTEST_DIALOG(App().GetSession().SetMeasurementRate(wxString::FromUTF8(text)),
                      ExpectMessage(wxT("CO2-Messrate ausserhalb des zulaessigen Bereichs "
                                        "(min: 15, max: 3600)!"),
                                    wxICON_ERROR, wxID_OK, &box));
        EXPECT_TRUE(box.shown);
    }
    EXPECT_EQ(sim->RequestCount(), 0u);
}

TEST_F(OperationsTest, RateThatIsNoNumberAsksForOne)
{
    StartGerman();
    for (const char* text : {"abc", "", "nan"})
    {
        SCOPED_TRACE(text);
        MessageBoxSeen box;
        wxTEST_DIALOG(App().GetSession().SetMeasurementRate(wxString::FromUTF8(text)),
                      ExpectMessage(wxT("Bitte eine Messrate in Sekunden eingeben!"), wxICON_ERROR,
                                    wxID_OK, &box));
        EXPECT_TRUE(box.shown);
    }
    EXPECT_EQ(sim->RequestCount(), 0u);
    EXPECT_FALSE(App().GetSession().HasOutcome());
}

TEST_F(OperationsTest, RateWriteFailureStillReadsBack)
{
    StartGerman();
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 0, 1});
    wxTEST_DIALOG(App().GetSession().SetMeasurementRate(wxT("30")),
                  ExpectMessage(wxT("CO2-Messrate konnte nicht gesetzt werden!"), wxICON_ERROR));
    EXPECT_TRUE(sim->Writes().empty());
    // The read afterwards replaces the stored 300 by the transmitter's 150.
    EXPECT_EQ(Count(0x51), 8u);
    EXPECT_EQ(App().GetSession().GetMeasRate(), 150);
}

// ---------------------------------------------------------------------------------------------
// Auto-calibration

TEST_F(OperationsTest, AutoCalibrationStarts)
{
    StartGerman();
    wxTEST_DIALOG(App().GetSession().StartAutoCalibration(),
                  ExpectMessage(wxT("Autokalibration wurde gestartet, Dauer 1,5 Minuten!"),
                                wxICON_INFORMATION));
    // The transmitter read first (the record names it), then two single writes and one
    // single read; no read after.
    const std::vector<Req> requests = Requests();
    ASSERT_EQ(requests.size(), 17u);
    EXPECT_EQ(
        std::vector<Req>(requests.end() - 3, requests.end()),
        (std::vector<Req>{{0x50, {0x10, 0xd9, 0x01}}, {0x50, {0x50, 0x00, 0xd9}}, {0x51, {0x51}}}));
    EXPECT_EQ(StatusText(Frame()), wxT("Bereit"));
}

namespace
{
class SilentAutoCalTest : public OperationsTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = OperationsTest::SimConfig();
        config.transmitter.autoCalAcknowledges = false;
        return config;
    }
};
}  // namespace

TEST_F(SilentAutoCalTest, AutoCalibrationWithBit0ClearFails)
{
    StartGerman();
    wxTEST_DIALOG(
        App().GetSession().StartAutoCalibration(),
        ExpectMessage(wxT("Autokalibration konnte nicht ausgeloest werden!"), wxICON_ERROR));
    EXPECT_EQ(Count(0x51), 5u);  // the read, then both writes accepted, the read-back said no
}

TEST_F(OperationsTest, AutoCalibrationWithFailedTransactionFails)
{
    StartGerman();
    // The trigger refused (after the read's five unlock steps): its read-back shows that it
    // did not take.
    sim->AddFault({vexsim::FaultKind::Refuse, 0x50, 5, 1});
    wxTEST_DIALOG(
        App().GetSession().StartAutoCalibration(),
        ExpectMessage(wxT("Autokalibration konnte nicht ausgeloest werden!"), wxICON_ERROR));
    EXPECT_EQ(Count(0x50), 7u);
    EXPECT_EQ(Count(0x51), 5u);
}

TEST_F(OperationsTest, WithoutProtocolObjectOperationsReportFailure)
{
    StartGerman();
    App().CleanUp();  // deletes the protocol object (as when the window closes)
    ASSERT_TRUE(App().GetConnection()->IsReleased());
    wxTEST_DIALOG(App().GetSession().StartAutoCalibration(),
                  ExpectMessage(wxT("Fehler beim Lesen der Transmitterdaten!"), wxICON_ERROR));
    EXPECT_FALSE(App().ReadTransmitter());
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectMessage(wxT("Fehler beim Lesen der Transmitterdaten!"), wxICON_ERROR));
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES),
                  ExpectMessage(wxT("Fehler beim Lesen der Transmitterdaten!"), wxICON_ERROR));
    wxTEST_DIALOG(App().GetSession().SetMeasurementRate(wxT("20")),
                  ExpectMessage(wxT("Fehler beim Lesen der Transmitterdaten!"), wxICON_ERROR));
    EXPECT_EQ(sim->RequestCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Closing the window in the middle of an operation

// The window closes during the first yield of an operation (the read's hint): the operation
// stops there, with no message box without a window (any box would fail the test) and no
// further bus traffic.
namespace
{
class ClosingTest : public OperationsTest
{
protected:
    void CloseDuring(const std::function<void()>& operation)
    {
        StartGerman();
        MyFrame* frame = Frame();
        size_t atClose = 0;
        bool closed = false;
        frame->CallAfter(
            [&, frame]
            {
                atClose = sim->RequestCount();
                closed = true;
                frame->Close();  // as the close box
            });
        operation();
        EXPECT_TRUE(closed);
        EXPECT_TRUE(App().IsCleanedUp());
        EXPECT_EQ(sim->RequestCount(), atClose);
    }
};
}  // namespace

TEST_F(ClosingTest, CalibrationStopsQuietly)
{
    CloseDuring([&] { App().GetSession().CalibrateCustomer(); });
    EXPECT_TRUE(sim->Writes().empty());
}

TEST_F(ClosingTest, FactoryResetStopsQuietly)
{
    CloseDuring(
        [&]
        {
            wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                          ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES));
        });
    EXPECT_TRUE(sim->Writes().empty());
}

TEST_F(ClosingTest, RateStopsQuietlyBeforeItsWrite)
{
    // The transmitter is read before the rate is written; that read's hint is the first yield.
    CloseDuring([&] { App().GetSession().SetMeasurementRate(wxT("30")); });
    EXPECT_TRUE(sim->Writes().empty());
}

// ---------------------------------------------------------------------------------------------
// The window and the command-line tool write the same bytes

namespace
{
// The frames of every write request (block writes and single-byte bus writes into the customer
// area), as the simulator received them.
std::vector<Req> WriteFrames(const vexsim::VexSim& s)
{
    std::vector<Req> out;
    for (const vexsim::Request& r : s.Requests())
        if (r.command == 0x57 || (r.command == 0x50 && !r.data.empty() && r.data[0] == 0x10))
            out.push_back({r.command, r.data});
    return out;
}
}  // namespace

TEST_F(OperationsTest, WindowAndCommandLineWriteTheSameBytes)
{
    StartGerman();
    const struct
    {
        const char* name;
        std::function<void()> window;
        std::vector<std::string> cli;
    } cases[] = {
        {"calibration",
         [&]
         { wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("400")); },
         {"calibrate", "--reference", "400", "--yes"}},
        {"factory reset",
         [&]
         {
             wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                           ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES));
         },
         {"factory-reset", "--yes"}},
        {"rate", [&] { App().GetSession().SetMeasurementRate(wxT("42,7")); }, {"rate", "42.7"}},
        {"auto-calibration",
         [&]
         {
             wxTEST_DIALOG(
                 App().GetSession().StartAutoCalibration(),
                 ExpectMessage(wxT("Autokalibration wurde gestartet"), wxICON_INFORMATION));
         },
         {"autocal"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vexsim::TransmitterConfig tc;
        tc.uncorrectedCo2 = 420;
        tc.calYear = 10;
        tc.calMonth = 3;
        tc.calDay = 5;
        sim->SetTransmitter(tc);
        sim->ClearLog();
        c.window();
        const std::vector<Req> window = WriteFrames(*sim);
        ASSERT_FALSE(window.empty());

        // The command-line tool reaches the same simulator through a device path while the
        // window program lets the port go.
        App().GetConnection()->Close();
        sim->SetTransmitter(tc);
        sim->ClearLog();
        std::vector<std::string> args = c.cli;
        args.insert(args.end(), {"--port", SimPath(), "--ini", IniPath()});
        clitest::CliRun run(AppDir(), args, {"LANG=C.UTF-8"});
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        EXPECT_EQ(WriteFrames(*sim), window);
        ASSERT_TRUE(App().GetConnection()->Open(App().GetComPort()).Reachable());
    }
}
