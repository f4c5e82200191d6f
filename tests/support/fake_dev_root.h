#pragma once
// A stand-in for a machine's /dev (and the sysfs beside it) in a temporary folder, for code that
// lists serial devices: <root>/dev/ttyUSB0 ... as plain files or as links to pseudo-terminals,
// <root>/dev/serial/by-id/<name> links as udev makes them (relative, "../../ttyUSB0"), and
// <root>/sys/class/tty/ttySn/type saying whether a UART is behind a built-in port.
// Window-free; used by the link and the GUI tests.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport
{

class FakeDevRoot
{
public:
    FakeDevRoot()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/brenta_devroot_XXXXXX";
        if (char* made = ::mkdtemp(templ.data()))
        {
            m_root = made;
            std::filesystem::create_directories(Dev() + "/serial/by-id");
        }
    }
    ~FakeDevRoot()
    {
        std::error_code ec;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ec);
    }
    FakeDevRoot(const FakeDevRoot&) = delete;
    FakeDevRoot& operator=(const FakeDevRoot&) = delete;

    bool Ok() const { return !m_root.empty(); }
    // What ListSerialDevices takes as devRoot.
    std::string Dev() const { return m_root + "/dev"; }

    // <dev>/<name> as an empty plain file standing in for a device.
    std::string AddDevice(const std::string& name)
    {
        std::ofstream(Dev() + "/" + name).flush();
        return Dev() + "/" + name;
    }
    // <dev>/<name> as a link to target (a pseudo-terminal the test owns).
    std::string AddDeviceLink(const std::string& name, const std::string& target)
    {
        std::error_code ec;
        std::filesystem::create_symlink(target, Dev() + "/" + name, ec);
        return Dev() + "/" + name;
    }
    // <dev>/serial/by-id/<name> pointing at target as written (udev writes "../../ttyUSB0").
    std::string AddById(const std::string& name, const std::string& target)
    {
        std::error_code ec;
        std::filesystem::create_symlink(target, Dev() + "/serial/by-id/" + name, ec);
        return Dev() + "/serial/by-id/" + name;
    }
    // The kernel's UART type of a built-in port (0: no port behind the name).
    void SetUartType(const std::string& ttyName, int type)
    {
        const std::string dir = m_root + "/sys/class/tty/" + ttyName;
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/type") << type << "\n";
    }

private:
    std::string m_root;
};

}  // namespace testsupport
