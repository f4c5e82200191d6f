/*
 * Turns line settings and device facts into the silence wanted before a request, in whole
 * nanoseconds, and into a log line. The character time is the base unit: the frame gap and the
 * FIFO floor are multiples of it, while the USB floor depends on the timer alone. At 19200 baud
 * with 8 data bits, no parity and 1 stop bit the gap is about 1.82 ms, so a USB floor of 17 ms
 * decides.
 */
#include "link/serial_delivery.h"

#include "link/serial_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

int64_t CharacterTimeNs(const SerialLineSettings& settings)
{
    if (settings.baud <= 0)
        return 0;
    const int bits =
        1 + settings.dataBits + (settings.parity != SerialParity::None ? 1 : 0) + settings.stopBits;
    // Rounded up, so the time is never short: 10 bits at 19200 baud give 520834 ns. The product
    // needs 64 bits, as 10 * 1000000000 overflows a 32-bit int.
    return (static_cast<int64_t>(bits) * 1000000000 + settings.baud - 1) / settings.baud;
}

int64_t QuietGapNs(const SerialLineSettings& settings)
{
    // 3.5 as 7/2 in integers, rounded up: 520834 ns becomes 1822919 ns.
    return (CharacterTimeNs(settings) * 7 + 1) / 2;
}

int64_t DeliveryFloorNs(const SerialDeliveryFacts& facts, const SerialLineSettings& settings)
{
    constexpr int64_t kNsPerMs = 1000000;
    if (facts.usb)
    {
        // A timer of 0 is not a setting adapters take; their shortest is 1 ms.
        const int timer =
            facts.latencyTimerMs >= 0 ? std::max(facts.latencyTimerMs, 1) : kUsbAssumedLatencyMs;
        return (static_cast<int64_t>(timer) + kUsbFrameMs) * kNsPerMs;
    }
    // A level of 1 holds nothing back, and -1 is unknown; neither sets a floor. A level of 8 at
    // 520834 ns gives 4166672 ns, more than the gap.
    if (facts.rxTriggerBytes > 1)
        return facts.rxTriggerBytes * CharacterTimeNs(settings);
    return 0;
}

int64_t QuietLineNs(const SerialDeliveryFacts& facts, const SerialLineSettings& settings)
{
    return std::max(QuietGapNs(settings), DeliveryFloorNs(facts, settings));
}

namespace
{
std::string Upper(std::string s)
{
    // toupper is undefined for negative char values, hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

SerialDeliveryFacts WindowsDeliveryFacts(const std::string& port, const std::string& enumerator,
                                         const std::string& friendlyName,
                                         const std::string& service, int latencyTimerMs)
{
    SerialDeliveryFacts facts;
    facts.found = true;
    facts.name = port;
    facts.driver = service;
    const std::string bus = Upper(enumerator);
    facts.usb =
        bus == "USB" || bus == "FTDIBUS" || Upper(friendlyName).find("USB") != std::string::npos;
    // A value outside 0..255 counts as not offered, so a USB adapter then gets the assumed timer.
    facts.latencyTimerMs = latencyTimerMs >= 0 && latencyTimerMs <= 255 ? latencyTimerMs : -1;
    return facts;
}

std::string DescribeDelivery(const SerialDeliveryFacts& facts, const SerialLineSettings& settings)
{
    std::string text = facts.name.empty() ? std::string("serial device") : facts.name;
    if (!facts.found)
        text += ": nothing known about its delivery";
    else if (facts.usb)
    {
        text += ": USB serial adapter";
        if (!facts.driver.empty())
            text += ", driver " + facts.driver;
        text += facts.lowLatency ? ", low latency on" : ", low latency not set";
        if (facts.latencyTimerMs >= 0)
            text += ", latency timer " + std::to_string(facts.latencyTimerMs) + " ms";
        else
            text += ", latency timer not offered (" + std::to_string(kUsbAssumedLatencyMs) +
                    " ms assumed)";
    }
    else
    {
        text += ": not a USB adapter";
        if (!facts.driver.empty())
            text += ", driver " + facts.driver;
        if (facts.rxTriggerBytes > 0)
            text += ", receive FIFO trigger " + std::to_string(facts.rxTriggerBytes) + " bytes";
    }
    char tail[96];
    // Nanoseconds to milliseconds: 17000000 prints as 17.00.
    std::snprintf(tail, sizeof tail, "; quiet line before each request %.2f ms at %d baud",
                  QuietLineNs(facts, settings) / 1e6, settings.baud);
    return text + tail;
}
