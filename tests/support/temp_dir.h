#pragma once
// A fresh folder per test under $TMPDIR (or /tmp): ctest runs tests in parallel, so each test
// gets its own. Removed with its contents at the end, also where a test took away the write
// or search permission of something inside it. Header-only, window-free, POSIX.

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace testutil
{
class TempDir
{
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ =
            std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/brenta_test_XXXXXX";
        if (char* made = ::mkdtemp(templ.data()))
            m_path = made;
    }
    ~TempDir()
    {
        if (!m_path.empty())
        {
            const std::string cmd =
                "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'";
            if (std::system(cmd.c_str()) != 0)
            {
            }
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
}  // namespace testutil
