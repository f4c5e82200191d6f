#include "link/serial_sysfs.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// The name of what a symbolic link points at (sysfs links name their subsystem and driver
// this way); empty when it is not a link.
std::string LinkTargetName(const fs::path& link)
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

}  // namespace

int ReadSysfsNumber(const std::string& file)
{
    std::ifstream in(file);
    long value = -1;
    if (!in || !(in >> value) || value < 0 || value > 1000000)
        return -1;
    return static_cast<int>(value);
}

SerialDeliveryFacts ReadSysfsDeliveryFacts(const std::string& sysRoot, unsigned major,
                                           unsigned minor)
{
    SerialDeliveryFacts facts;
    std::error_code ec;
    const fs::path entry =
        fs::path(sysRoot) / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path tty = fs::canonical(entry, ec);
    if (ec || !fs::is_directory(tty, ec))
        return facts;
    facts.found = true;
    facts.name = tty.filename().string();
    facts.rxTriggerBytes = ReadSysfsNumber((tty / "rx_trig_bytes").string());

    const fs::path device = tty / "device";
    if (!fs::is_directory(device, ec))
        return facts;  // a virtual terminal: no hardware behind it
    const std::string subsystem = LinkTargetName(device / "subsystem");
    facts.usb = subsystem == "usb-serial" || subsystem == "usb";
    facts.driver = LinkTargetName(device / "driver");
    facts.latencyTimerMs = ReadSysfsNumber((device / "latency_timer").string());
    return facts;
}
