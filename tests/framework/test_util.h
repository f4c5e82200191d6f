#pragma once
// Helpers shared by the framework tests: per-test temporary folders (ctest runs tests in
// parallel, so each test gets its own), a C-locale guard, small file helpers.

#include "tests/support/temp_dir.h"
#include "tests/support/file_text.h"
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fwtest
{

using TempDir = testutil::TempDir;

// Switches the C library's locale for the test and restores it afterwards.
class LocaleGuard
{
public:
    explicit LocaleGuard(const char* name)
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old != nullptr ? old : "C";
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool Ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

inline void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

inline bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace fwtest

// For tests that need the German C locale with its decimal comma.
#define FWTEST_GERMAN_LOCALE(guard)                                                                \
    fwtest::LocaleGuard guard("de_DE.UTF-8");                                                      \
    if (!guard.Ok())                                                                               \
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/setup.sh makes it)"
