// libFuzzer target: random chunks into the receive hook of the Tul protocol, interleaved with
// frame searches, parses, clears and clock steps (for the receive-gap rule). Every result is
// compared with a plain reference model of the ring and the frame search written here, and
// the invariants are checked: at most 1023 bytes held, parsed frames have a correct checksum,
// nothing is read outside the ring (the sanitizers watch that).
#include "framework/my_clock.h"
#include "link/tul_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace
{

int64_t g_now = 1000000;
int64_t FuzzClock()
{
    return g_now;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The reference: the bytes held, oldest first, and the rules in their plainest form.
struct Reference
{
    std::deque<uint8_t> held;
    int64_t lastRx = 0;
    bool addressMode = false;
    int gap = 0;

    int Receive(const uint8_t* data, int count)
    {
        if (gap > 0)
        {
            if (lastRx != 0 && g_now - lastRx > gap)
            {
                held.clear();
                lastRx = 0;
            }
            lastRx = g_now;
        }
        if (count < 1)
            return 1;
        int stored = 0;
        while (stored < count && held.size() < 1023)
            held.push_back(data[stored++]);
        return stored == count ? 1 : 0;
    }

    // Position of the first complete frame with a correct checksum, or -1 (also when a
    // candidate's length reaches beyond what is held: the search waits there).
    long Find() const
    {
        const size_t m = addressMode ? 5 : 3;
        const size_t lengthAt = addressMode ? 3 : 1;
        for (size_t start = 0; held.size() - start >= m; ++start)
        {
            const size_t total = held[start + lengthAt] + m;
            if (held.size() - start < total)
                return -1;
            unsigned sum = 0;
            for (size_t i = 0; i + 1 < total; ++i)
                sum += held[start + i];
            if (static_cast<uint8_t>(sum) == held[start + total - 1])
                return static_cast<long>(start);
        }
        return -1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    MySetSteadyClock(&FuzzClock);
    g_now = 1000000;
    MyTulProtocol p;
    Reference ref;
    ref.addressMode = (data[0] & 1) != 0;
    ref.gap = (data[0] & 2) ? 500 : 0;
    p.SetAddressMode(ref.addressMode);
    p.SetRxGapTimeout(ref.gap);
    size_t pos = 1;
    while (pos < size)
    {
        const uint8_t op = data[pos++];
        switch (op % 8)
        {
        case 0:
        case 1:
        case 2:
        {
            // A chunk: its length from the op byte, its bytes from the input. A large burst now
            // and then overflows the ring.
            size_t n = op / 8u;
            if (op % 8 == 2)
                n *= 40;
            n = std::min(n, size - pos);
            const uint8_t* bytes = data + pos;
            pos += n;
            std::vector<uint8_t> copy(bytes,
                                      bytes + n);  // exact-size heap copy: ASan sees overreads
            const int want = ref.Receive(copy.data(), static_cast<int>(n));
            Check(p.OnSerPortRx(copy.data(), static_cast<int>(n)) == want);
            break;
        }
        case 3:
        {
            const long at = ref.Find();
            Check(p.IsValidFrame() == (at >= 0));
            if (at > 0)
                ref.held.erase(ref.held.begin(), ref.held.begin() + at);
            break;
        }
        case 4:
        case 5:
        {
            const long at = ref.Find();
            const bool parsed = p.ParseTulFrame();
            Check(parsed == (at >= 0));
            if (!parsed)
                break;
            ref.held.erase(ref.held.begin(), ref.held.begin() + at);
            const size_t head = ref.addressMode ? 2 : 0;
            const size_t n = ref.held[head + 1];
            Check(p.GetLastCommand() == ref.held[head]);
            Check(p.GetLastDataLength() == static_cast<int>(n));
            if (ref.addressMode)
                Check(p.GetLastAddress() == (ref.held[0] | (ref.held[1] << 8)));
            unsigned sum = 0;
            for (size_t i = 0; i < head + 2 + n; ++i)
                sum += ref.held[i];
            Check(static_cast<uint8_t>(sum) == ref.held[head + 2 + n]);  // correct checksum
            Check(std::equal(p.GetLastData(), p.GetLastData() + n, ref.held.begin() + head + 2));
            ref.held.erase(ref.held.begin(), ref.held.begin() + head + 3 + n);
            break;
        }
        case 6:
            p.ClearSCIRxBuf();
            ref.held.clear();
            ref.lastRx = 0;
            break;
        default:
            g_now += (op / 8) * 17;  // up to about 0.5 s, so both sides of the 500 ms gap occur
            break;
        }
        Check(p.GetRxCount() == static_cast<int>(ref.held.size()));
        Check(p.GetRxCount() <= MyTulProtocol::kMaxHeld);
    }
    MySetSteadyClock(nullptr);
    return 0;
}
