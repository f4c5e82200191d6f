#pragma once
// Frame search on the simulator's receive side. Kept apart from the program's own frame code
// on purpose, so that one misunderstanding of the frame layout cannot hide on both sides.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vexsim
{

// 8-bit sum of the bytes, no seed, no complement.
uint8_t Checksum(const uint8_t* p, size_t n);

struct ReceivedFrame
{
    uint8_t command = 0;
    std::vector<uint8_t> data;
    int64_t endNs = 0;  // monotonic time (ns) at which the last byte arrived on the (virtual) wire
};

// Collects received bytes and cuts them into frames: command, length n, n bytes, checksum.
// Used by the simulator thread only.
class FrameReceiver
{
public:
    // Appends n bytes; byte i arrived at firstNs + i * stepNs.
    void Append(const uint8_t* p, size_t n, int64_t firstNs, int64_t stepNs);

    // Takes out the next complete frame with a correct checksum. A candidate whose checksum is
    // wrong loses its first byte and the search goes on from the next byte. A candidate whose
    // length promises more bytes than held is waited for, unless `quiet` says that the line has
    // been idle for a while: then nothing more is coming and it is skipped byte by byte as well.
    bool Next(bool quiet, ReceivedFrame* out);

    size_t Held() const { return bytes_.size(); }
    void Clear();

private:
    std::deque<uint8_t> bytes_;
    std::deque<int64_t> times_;  // arrival time of each byte, ns
};

}  // namespace vexsim
