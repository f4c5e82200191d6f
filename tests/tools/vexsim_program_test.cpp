// The vexsim program: options, the published link, the request log, ending on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raw_client.h"
#include "tests/support/file_text.h"

using rawclient::Bytes;
using rawclient::Client;

extern char** environ;

namespace
{

// The program running with its stdout on a pipe; killed if a test ends early.
class Program
{
public:
    explicit Program(std::vector<std::string> args)
    {
        args.insert(args.begin(), VEXSIM_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawn(&pid_, VEXSIM_PROGRAM, &fa, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        out_ = out[0];
    }
    ~Program()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    // First line of its standard output ("" if it ended without one).
    std::string FirstLine()
    {
        std::string line;
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Exit status after SIGTERM (or after it ended by itself); -1 if it did not end normally.
    int Terminate()
    {
        kill(pid_, SIGTERM);
        return Wait();
    }
    void Signal(int sig) { kill(pid_, sig); }
    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(VexsimProgram, ServesTheLinkLogsRequestsAndCleansUpOnSigterm)
{
    rawclient::TempDir dir;
    const std::string link = dir / "com7", log = dir / "vexsim.log";
    Program p({"--link", link, "--firmware", "3.7", "--serial", "AB12", "--log", log, "--pw",
               "0x5a", "--fault", "refuse:0x52:0:1"});
    ASSERT_EQ(p.FirstLine(), link);
    Client client(link);
    ASSERT_TRUE(client.IsOpen());
    bool ok;
    EXPECT_EQ(client.Transact(0x5A, {}, &ok), (Bytes{0x06, 0x00, '3', '7'}));
    EXPECT_EQ(client.Transact(0x52, {210}, &ok), (Bytes{0x15, 0x00}));
    EXPECT_EQ(client.Transact(0x50, {0x80, 0x00, 0x5a}, &ok), (Bytes{0x06, 0x00}));
    EXPECT_EQ(client.Transact(0x57, {0x10, 0xc6, 5, 0x02, 0x5a, 0x96, 0x00}, &ok),
              (Bytes{0x06, 0x00}));
    EXPECT_EQ(client.Transact(0x55, {0x01, 0xee, 5}, &ok),
              (Bytes{0x06, 0x00, 'A', 'B', '1', '2', 0}));
    EXPECT_EQ(p.Terminate(), 0);
    EXPECT_NE(access(link.c_str(), F_OK), 0);

    const std::string s = testutil::ReadFile(log);
    EXPECT_NE(s.find("request 5A:\n"), std::string::npos) << s;
    EXPECT_NE(s.find("request 52: D2 [fault refuse]\n"), std::string::npos) << s;
    EXPECT_NE(s.find("request 57: 10 C6 05 02 5A 96 00\n"), std::string::npos) << s;
    EXPECT_NE(s.find("write 10 at C6: 96 00\n"), std::string::npos) << s;
}

// The averaged CO2 reading (ppm) as the transmitter reports it now.
int AveragedCo2(Client& client)
{
    bool ok = false;
    const Bytes a = client.Transact(0x58, {0x01, 0x80, 25}, &ok);
    if (!ok || a.size() != 4 || a[0] != 0x06)
        return -1;
    return a[2] | (a[3] << 8);
}

TEST(VexsimProgram, SettlingAndDriftingGas)
{
    rawclient::TempDir dir;
    {
        // A slow approach has only just begun; a fast one has arrived.
        Program slow({"--link", dir / "slow", "--co2-settle", "1500:800:1000"});
        Program fast({"--link", dir / "fast", "--co2-settle", "1500:800:0.05"});
        ASSERT_EQ(slow.FirstLine(), dir / "slow");
        ASSERT_EQ(fast.FirstLine(), dir / "fast");
        Client a(dir / "slow"), b(dir / "fast");
        const int moving = AveragedCo2(a);
        EXPECT_GT(moving, 1300);
        EXPECT_LE(moving, 1500);
        usleep(1500 * 1000);
        EXPECT_EQ(AveragedCo2(b), 800);
        EXPECT_LT(AveragedCo2(a), moving + 1);  // it only comes down
    }
    // 6000 ppm per minute: at least 100 ppm more for every second that passes.
    Program drift({"--link", dir / "drift", "--co2", "500", "--co2-drift", "6000"});
    ASSERT_EQ(drift.FirstLine(), dir / "drift");
    Client c(dir / "drift");
    const int first = AveragedCo2(c);
    EXPECT_GE(first, 500);
    usleep(1200 * 1000);
    EXPECT_GE(AveragedCo2(c), first + 120);
}

// --co2 and --co2-settle given again are further gases; SIGUSR1 applies the next one (its
// settling starting then) and, after the last, leaves the gas as it is.
TEST(VexsimProgram, SigusrOneAppliesTheNextGas)
{
    rawclient::TempDir dir;
    Program p(
        {"--link", dir / "g", "--co2", "470", "--co2", "1790", "--co2-settle", "1790:600:0.05"});
    ASSERT_EQ(p.FirstLine(), dir / "g");
    Client c(dir / "g");
    EXPECT_EQ(AveragedCo2(c), 470);
    // Polls until the reading is `ppm` (bounded: a lost signal fails the test, not hangs it).
    auto reaches = [&](int ppm)
    {
        for (int i = 0; i < 100; ++i)
        {
            if (AveragedCo2(c) == ppm)
                return true;
            usleep(50 * 1000);
        }
        return false;
    };
    p.Signal(SIGUSR1);
    EXPECT_TRUE(reaches(1790));
    p.Signal(SIGUSR1);
    EXPECT_TRUE(reaches(600));
    p.Signal(SIGUSR1);  // no further gas
    usleep(200 * 1000);
    EXPECT_EQ(AveragedCo2(c), 600);
    EXPECT_EQ(p.Terminate(), 0);
}

TEST(VexsimProgram, RejectsBadOptions)
{
    rawclient::TempDir dir;
    const std::vector<std::vector<std::string>> bad = {
        {},  // --link missing
        {"--link", dir / "a", "--range", "2000..0"},
        {"--link", dir / "a", "--date", "2010-13-01"},
        {"--link", dir / "a", "--fault", "sometimes"},
        {"--link", dir / "a", "--serial", "0123456789abcdefX"},
        {"--link", dir / "a", "--bogus"},
        {"--link", dir / "a", "--co2-settle", "1500:800"},
        {"--link", dir / "a", "--co2-settle", "1500:800:0"},
        {"--link", dir / "a", "--co2-drift", "fast"},
    };
    for (const auto& args : bad)
    {
        Program p(args);
        EXPECT_EQ(p.Wait(), 2) << (args.empty() ? "" : args.back());
    }
    Program help({"--help"});
    EXPECT_EQ(help.FirstLine().rfind("Usage: vexsim", 0), 0u);
    EXPECT_EQ(help.Wait(), 0);
}

}  // namespace
