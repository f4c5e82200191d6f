#include "link/serial_device_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Plain string comparison, except that runs of digits compare by their value, so that ttyUSB10
// follows ttyUSB9.
bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db)
        {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// An existing file that is not a folder (symbolic links followed). Real devices are character
// devices; anything else that stands in for one (a test's plain file) is accepted as well.
bool ExistsAsDevice(const fs::path& p)
{
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

// Same file after every link is followed; the path itself when that fails.
std::string Canonical(const fs::path& p)
{
    std::error_code ec;
    const fs::path c = fs::canonical(p, ec);
    return ec ? p.string() : c.string();
}

// The kernel creates ttyS0..ttyS31 whether or not a UART is behind them. The serial core
// reports each port's UART type in sysfs; 0 means no port was found there.
bool IsRealBuiltInPort(const fs::path& sysRoot, const std::string& name)
{
    std::ifstream in(sysRoot / "class" / "tty" / name / "type");
    long type = 0;
    return in && (in >> type) && type != 0;
}

fs::path WithoutTrailingSlashes(std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return fs::path(root.empty() ? "/" : root);
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& devRoot)
{
    const fs::path dev = WithoutTrailingSlashes(devRoot);
    // sysfs sits beside the device folder: /sys for /dev, <root>/sys for a copy of a system.
    const fs::path sysRoot = dev.parent_path() / "sys";

    std::vector<SerialDeviceInfo> result;
    std::set<std::string> devicesSeen;  // canonical device paths already listed

    // Names under by-id first: they are what a [Ports] line should keep.
    std::vector<std::string> byIdNames;
    std::error_code ec;
    for (fs::directory_iterator it(dev / "serial" / "by-id", ec), end; !ec && it != end;
         it.increment(ec))
        byIdNames.push_back(it->path().filename().string());
    std::sort(byIdNames.begin(), byIdNames.end(), NaturalLess);
    for (const std::string& name : byIdNames)
    {
        const fs::path link = dev / "serial" / "by-id" / name;
        if (!ExistsAsDevice(link))
            continue;  // the adapter behind a stale link is gone
        const std::string device = Canonical(link);
        if (!devicesSeen.insert(device).second)
            continue;
        result.push_back({link.string(), device, name});
    }

    std::vector<std::string> names;
    for (fs::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM"))
            names.push_back(name);
        else if (StartsWith(name, "ttyS") && IsRealBuiltInPort(sysRoot, name))
            names.push_back(name);
    }
    for (const std::string& name : names)
    {
        const fs::path p = dev / name;
        if (!ExistsAsDevice(p))
            continue;
        if (!devicesSeen.insert(Canonical(p)).second)
            continue;
        result.push_back({p.string(), p.string(), name});
    }

    std::sort(result.begin(), result.end(),
              [](const SerialDeviceInfo& a, const SerialDeviceInfo& b)
              { return NaturalLess(a.path, b.path); });
    return result;
}

bool SerialPortNamesAreMapped()
{
    return true;
}

bool SerialDeviceHeldElsewhere(const std::string& device)
{
    // O_NONBLOCK: no wait for a modem line; O_NOCTTY: never our controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also drops our lock
    return locked;
}
