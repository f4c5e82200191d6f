// The service log's hash chain through brenta-cli against the simulated VexInterface: every
// line carries a random record id, the hash of the line before and its own hash over its
// canonical text (recomputed here with the system's sha256sum), a calibration's line the
// SHA-256 of its report; `history --verify` names the first line that was changed, removed or
// inserted, and a log begun by an older version continues with a chain of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "record/service_record.h"
#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tests/support/service_log_records.h"

namespace
{

class CliRecordChainTest : public clitest::CliSimTest
{
protected:
    std::string ExtraIni() const override { return "[Service]\nTechnician=Erika Muster\n"; }
    std::string LogPath() const { return dir / "service/service-log.csv"; }

    // The log's lines without their line ends; [0] is the header.
    std::vector<std::string> Lines() const
    {
        const std::string text = clitest::ReadFile(LogPath());
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    void WriteLines(const std::vector<std::string>& lines) const
    {
        std::ofstream out(LogPath(), std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }

    // sha256sum of bytes: the chain recomputed by a tool of the system, not by our code.
    std::string Sha256Sum(const std::string& bytes) const
    {
        const std::string file = dir / "sha-input";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        FILE* pipe = popen(("sha256sum '" + file + "'").c_str(), "r");
        char hex[65] = {};
        const bool read = pipe && std::fread(hex, 1, 64, pipe) == 64;
        if (pipe)
            pclose(pipe);
        return read ? std::string(hex) : std::string("sha256sum failed");
    }

    // A record line whose record_hash cell (hash) is emptied and recomputed: what a forger
    // who knows the rule would write.
    std::string Rehashed(std::string line, const std::string& hash) const
    {
        line.replace(line.find("," + hash + ","), hash.size() + 2, ",,");
        const std::string fresh = Sha256Sum(line);
        const size_t at = line.rfind(",,");
        return line.replace(at, 2, "," + fresh + ",");
    }

    // Three operations: a check (one line), a calibration (started and done, a report), a
    // measurement interval (started and done).
    void FiveRecords()
    {
        sim->SetUncorrectedCo2(1040);
        ASSERT_EQ(Run({"verify", "--reference", "1000"}), 0) << Err();
        ASSERT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 0) << Err();
        ASSERT_EQ(Run({"rate", "20"}), 0) << Err();
    }
};

TEST_F(CliRecordChainTest, EveryLineIsChainedAndACalibrationNamesItsReportsHash)
{
    FiveRecords();
    const auto records = testutil::ServiceLogRecords(wxString(LogPath()));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(records.size(), 5u);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], ServiceLogHeaderLine().ToStdString());
    EXPECT_NE(lines[0].find(",seconds_to_stable,record_id,previous_hash,record_hash,report_sha256"),
              std::string::npos);

    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<wxString> ids;
    wxString previous;  // the first line of a log chains from an empty hash
    int reports = 0;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        EXPECT_TRUE(std::regex_match(r.at("record_id").ToStdString(), uuid4)) << r.at("record_id");
        ids.insert(r.at("record_id"));
        EXPECT_EQ(r.at("previous_hash"), previous) << i;
        const std::string hash = r.at("record_hash").ToStdString();
        std::string canonical = lines[i + 1];
        canonical.replace(canonical.find("," + hash + ","), hash.size() + 2, ",,");
        EXPECT_EQ(hash, Sha256Sum(canonical)) << i;
        previous = r.at("record_hash");

        const wxString report = r.at("report");
        if (report.empty())
            EXPECT_EQ(r.at("report_sha256"), "") << i;
        else
        {
            ++reports;
            const std::string html = clitest::ReadFile(dir / ("service/" + report.ToStdString()));
            ASSERT_FALSE(html.empty()) << report;
            EXPECT_EQ(r.at("report_sha256").ToStdString(), Sha256Sum(html)) << report;
        }
    }
    EXPECT_EQ(ids.size(), records.size()) << "every record its own id";
    EXPECT_EQ(reports, 2);  // the check and the calibration

    EXPECT_EQ(Run({"history", "--verify"}), 0) << Err();
    EXPECT_NE(Out().find("5 Einträge geprüft, die Kette ist unversehrt"), std::string::npos)
        << Out();
}

TEST_F(CliRecordChainTest, VerifyNamesTheFirstLineChangedRemovedOrInserted)
{
    FiveRecords();
    const std::vector<std::string> original = Lines();
    ASSERT_EQ(original.size(), 6u);
    const auto records = testutil::ServiceLogRecords(wxString(LogPath()));
    auto hashOf = [&](size_t fileLine)
    { return records[fileLine - 2].at("record_hash").ToStdString(); };

    // A line in between that chains from line 3 and carries a correct hash of its own.
    std::string forged = original[2];
    forged.replace(forged.find(records[1].at("record_id").ToStdString()), 36,
                   "0f8fad5b-d9cb-469f-a165-70867728950e");
    const std::string link = "," + hashOf(2) + "," + hashOf(3) + ",";
    forged.replace(forged.find(link), link.size(), "," + hashOf(3) + ",,");
    forged.replace(forged.rfind(",,"), 2, "," + Sha256Sum(forged) + ",");

    const struct
    {
        const char* what;
        std::function<void(std::vector<std::string>*)> edit;
        const char* expected;
    } cases[] = {
        {"a cell changed",
         [](std::vector<std::string>* l)
         { (*l)[4].replace((*l)[4].find("Erika Muster"), 12, "Max Mustermann"); },
         "Zeile 5: der Eintrag wurde nachträglich geändert"},
        {"a changed line with its hash recomputed",
         [&](std::vector<std::string>* l)
         {
             (*l)[3].replace((*l)[3].find("Erika Muster"), 12, "Max Mustermann");
             (*l)[3] = Rehashed((*l)[3], hashOf(4));
         },
         "Zeile 5: der Eintrag davor wurde entfernt oder ersetzt"},
        {"a line removed", [](std::vector<std::string>* l) { l->erase(l->begin() + 2); },
         "Zeile 3: der Eintrag davor wurde entfernt oder ersetzt"},
        {"the first record removed", [](std::vector<std::string>* l) { l->erase(l->begin() + 1); },
         "Zeile 2: der Eintrag davor wurde entfernt oder ersetzt"},
        {"a line inserted", [&](std::vector<std::string>* l) { l->insert(l->begin() + 3, forged); },
         "Zeile 4: der Eintrag wurde nachträglich eingefügt"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> lines = original;
        c.edit(&lines);
        WriteLines(lines);
        EXPECT_EQ(Run({"history", "--verify"}), 1) << c.what << "\n" << Out();
        EXPECT_NE(Err().find(c.expected), std::string::npos) << c.what << "\n" << Err();
        EXPECT_EQ(Out(), "") << c.what;
    }
    WriteLines(original);
    EXPECT_EQ(Run({"history", "--verify"}), 0) << Err();
}

TEST_F(CliRecordChainTest, AnOlderLogContinuesWithAChainOfItsOwn)
{
    // A log of the version before the chain: its header ends at seconds_to_stable.
    const std::vector<wxString>& columns = ServiceLogColumns();
    std::string header, oldRow;
    for (const wxString& c : columns)
    {
        if (c == wxT("record_id"))
            break;
        header += (header.empty() ? "" : ",") + c.ToStdString();
        oldRow += oldRow.empty() ? "2020-01-02T03:04:05+00:00" : ",";
    }
    const std::string oldText = header + "\r\n" + oldRow + "\r\n";
    ASSERT_EQ(mkdir((dir / "service").c_str(), 0755), 0);
    std::ofstream(LogPath(), std::ios::binary) << oldText;

    sim->SetUncorrectedCo2(1040);
    ASSERT_EQ(Run({"verify", "--reference", "1000"}), 0) << Err();
    ASSERT_EQ(Run({"verify", "--reference", "1000"}), 0) << Err();
    const std::string file = clitest::ReadFile(LogPath());
    EXPECT_EQ(file.compare(0, oldText.size(), oldText), 0);  // the header is never rewritten
    const auto records = testutil::ServiceLogRecords(wxString(LogPath()));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].at("record_hash"), "");
    EXPECT_EQ(records[1].at("previous_hash"), "");  // the first after older lines
    EXPECT_EQ(records[1].at("record_hash").size(), 64u);
    EXPECT_EQ(records[2].at("previous_hash"), records[1].at("record_hash"));

    EXPECT_EQ(Run({"history", "--verify"}), 0) << Err();
    EXPECT_NE(Out().find("2 Einträge geprüft"), std::string::npos) << Out();
    EXPECT_NE(Out().find("1 ältere Einträge ohne Prüfsumme"), std::string::npos) << Out();
    // An older line put in after the chain began is no older line.
    std::vector<std::string> lines = Lines();
    lines.push_back(oldRow);
    WriteLines(lines);
    EXPECT_EQ(Run({"history", "--verify"}), 1);
    EXPECT_NE(Err().find("Zeile 5: der Eintrag wurde nachträglich geändert"), std::string::npos)
        << Err();
}

}  // namespace
