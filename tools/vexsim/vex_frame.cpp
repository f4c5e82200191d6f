/*
 * Cuts a received byte stream into checksummed frames and finds its way back after noise. Append
 * queues the bytes and their arrival times in two deques that must stay equally long, so every
 * removal takes from both. Next hands out one frame per call and is repeated until it returns
 * false.
 */
#include "vex_frame.h"

namespace vexsim
{

uint8_t Checksum(const uint8_t* p, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i];
    return static_cast<uint8_t>(sum & 0xff);
}

void FrameReceiver::Append(const uint8_t* p, size_t n, int64_t firstNs, int64_t stepNs)
{
    for (size_t i = 0; i < n; ++i)
    {
        bytes_.push_back(p[i]);
        times_.push_back(firstNs + static_cast<int64_t>(i) * stepNs);
    }
}

void FrameReceiver::Clear()
{
    bytes_.clear();
    times_.clear();
}

bool FrameReceiver::Next(bool quiet, ReceivedFrame* out)
{
    while (bytes_.size() >= 3)
    {
        // The length byte counts data only; command, length and checksum add 3. So 5A 00 5A is a
        // whole frame of 3 bytes.
        const size_t total = static_cast<size_t>(bytes_[1]) + 3;
        if (total <= bytes_.size())
        {
            unsigned sum = 0;
            for (size_t i = 0; i + 1 < total; ++i)
                sum += bytes_[i];
            if (static_cast<uint8_t>(sum & 0xff) == bytes_[total - 1])
            {
                out->command = bytes_[0];
                out->data.assign(bytes_.begin() + 2,
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(total) - 1);
                out->endNs = times_[total - 1];
                bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(total));
                times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(total));
                return true;
            }
        }
        else if (!quiet)
        {
            return false;  // wait for the rest
        }
        // Only one byte is dropped, since a real frame may start inside the rejected candidate.
        bytes_.pop_front();
        times_.pop_front();
    }
    if (quiet)
        Clear();  // fewer than 3 bytes after a pause: never a frame
    return false;
}

}  // namespace vexsim
