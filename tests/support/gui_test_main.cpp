// main() of every GUI test program.
//
// Started normally (by ctest or by hand), the program runs each selected test in a process of
// its own, from a hard link (or copy) of itself inside a fresh temporary directory: the
// program's settings live beside its program file, so that directory gives every test its own
// INI file, "lang" folder and single-instance lock (HOME points into it), and ctest may run the
// tests in parallel. Listing the tests (--gtest_list_tests) runs in-process and never touches
// the display.
//
// In the test process (BRENTA_TEST_SANDBOX set), toolkit assertion failures and modal dialogs
// that no wxTEST_DIALOG expects become test failures.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/my_app.h"
#include "framework/app_paths.h"
#include "tests/support/gui_test.h"
#include "tests/support/test_process.h"

// The program's wxIMPLEMENT_APP lives in ui/main.cpp, which the tests do not link; the
// application object is the one that AppRunner creates.
MyApp& wxGetApp()
{
    return *static_cast<MyApp*>(wxApp::GetInstance());
}

namespace
{
namespace fs = std::filesystem;

// Answers every dialog that no wxTEST_DIALOG expects with wxID_CANCEL and fails the test.
class StrictModalHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dlg) override
    {
        if (guitest::LiveTestHooks() > 0)
            return wxID_NONE;  // the test's own expectations decide
        ADD_FAILURE() << "unexpected modal dialog: " << guitest::DescribeDialog(dlg).utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void AssertToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion \"" << cond.utf8_string() << "\" failed in " << func.utf8_string()
        << (msg.empty() ? std::string() : ": " + msg.utf8_string());
}

// The full names of the tests that the arguments select, as the program lists them.
std::vector<std::string> ListSelected(const std::string& self, std::vector<std::string> args)
{
    args[0] = self;
    args.push_back("--gtest_list_tests");
    std::string listing;
    std::vector<std::string> names;
    if (guitest::RunProcess(args, {}, &listing) != 0)
        return names;
    std::string suite;
    size_t pos = 0;
    while (pos < listing.size())
    {
        size_t end = listing.find('\n', pos);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(pos, end - pos);
        pos = end + 1;
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        // A Windows console program ends its lines with CR LF.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] != ' ')
            suite = line;  // "Suite."
        else
            names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
    return names;
}

bool IsExactFilter(const std::string& filter)
{
    return !filter.empty() && filter.find_first_of("*?:-") == std::string::npos;
}

int RunEachInSandbox(const std::vector<std::string>& originalArgs)
{
    const std::string self = guitest::SelfPath();
    if (self.empty())
    {
        std::cerr << "cannot find the test program's own path\n";
        return 1;
    }
    const std::string base = fs::u8path(self).filename().u8string();
    const std::string buildDir = fs::u8path(self).parent_path().u8string();

    std::vector<std::string> passThrough;
    std::string filter;
    for (size_t i = 1; i < originalArgs.size(); ++i)
    {
        const std::string& a = originalArgs[i];
        if (a.rfind("--gtest_filter=", 0) == 0)
            filter = a.substr(std::strlen("--gtest_filter="));
        else if (a.rfind("--gtest_output", 0) != 0)  // each process would overwrite the report
            passThrough.push_back(a);
    }
    std::vector<std::string> tests;
    if (IsExactFilter(filter))
        tests.push_back(filter);
    else
        tests = ListSelected(self, originalArgs);

    int failed = 0;
    for (const std::string& test : tests)
    {
        const std::string made = guitest::MakeTempDir("brenta-" + base + "-");
        if (made.empty())
        {
            std::cerr << "cannot make a sandbox directory\n";
            return 1;
        }
        const fs::path dir = fs::u8path(made);
        const fs::path exe = dir / base;
        std::error_code ec;
        fs::create_hard_link(self, exe, ec);
        if (ec)
            fs::copy_file(self, exe, ec);
        fs::create_directory(dir / "home", ec);
        if (!fs::exists(exe))
        {
            std::cerr << "cannot place the test program in " << dir << "\n";
            return 1;
        }
        std::vector<std::string> args = {exe.u8string()};
        args.insert(args.end(), passThrough.begin(), passThrough.end());
        args.push_back("--gtest_filter=" + test);
        // A fixed, neutral locale; tests that need a language set it themselves.
        const std::vector<std::string> env = {"BRENTA_TEST_SANDBOX=" + dir.u8string(),
                                              "BRENTA_TEST_BUILD_DIR=" + buildDir,
                                              "HOME=" + (dir / "home").u8string(),
                                              "LANG=C.UTF-8",
                                              "LC_ALL",
                                              "LC_MESSAGES",
                                              "LC_NUMERIC",
                                              "LANGUAGE"};
        int rc = guitest::RunProcess(args, env, nullptr);
        // The display refused the test process (a loaded virtual X server): try again, a few
        // times, before the test counts as failed.
        for (int retry = 0; rc == guitest::kDisplayRefusedExit && retry < 3; ++retry)
        {
            std::cerr << "retrying " << test << " (display refused the connection)\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            rc = guitest::RunProcess(args, env, nullptr);
        }
        if (rc != 0)
        {
            ++failed;
            std::cerr << "FAILED in its own process: " << test << " (exit " << rc << ")\n";
        }
        if (!std::getenv("BRENTA_KEEP_SANDBOX"))
            fs::remove_all(dir, ec);
        else
            std::cerr << "sandbox kept: " << dir << "\n";
    }
    if (tests.size() > 1)
        std::cout << "[ sandboxes ] " << tests.size() - failed << " of " << tests.size()
                  << " tests passed, each in its own process\n";
    return failed == 0 ? 0 : 1;
}

bool ListingOnly()
{
#ifdef GTEST_FLAG_GET
    return GTEST_FLAG_GET(list_tests);
#else
    return ::testing::GTEST_FLAG(list_tests);
#endif
}
}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> originalArgs(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    const char* sandbox = std::getenv("BRENTA_TEST_SANDBOX");
    if (ListingOnly())
        return RUN_ALL_TESTS();
    if (!sandbox)
        return RunEachInSandbox(originalArgs);

    // The test process.
    if (GetAppDir(true).utf8_string() != sandbox)
    {
        std::cerr << "the application directory " << GetAppDir(true).utf8_string()
                  << " is not the sandbox " << sandbox
                  << " (a build folder name in the temporary path?)\n";
        return 1;
    }
    wxSetAssertHandler(AssertToFailure);
    StrictModalHook strict;
    strict.Register();
    const int rc = RUN_ALL_TESTS();
    strict.Unregister();
    return rc;
}
