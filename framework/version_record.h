#pragma once
// Layout of the version record that the build embeds in a program file (Linux programs have
// no version resource). brenta_embed_version(<target>) in framework/CMakeLists.txt generates
// one from the CMake project version and links it into the target; wxMyVersionInfo::Load finds
// it by its marker in the file's bytes.
//
// Layout, 280 bytes, no padding (every member is a byte array):
//   offset   0  marker      16 bytes  the ASCII text BRENTA-VERSION-1 (not NUL-terminated)
//   offset  16  numbers      8 bytes  major, minor, release, build: 16-bit little-endian each
//   offset  24  product     64 bytes  UTF-8, NUL-terminated within the field
//   offset  88  company     64 bytes  UTF-8, NUL-terminated within the field
//   offset 152  copyright  128 bytes  UTF-8, NUL-terminated within the field

#include <cstddef>

struct BrentaVersionRecord
{
    unsigned char marker[16];
    unsigned char numbers[8];
    char product[64];
    char company[64];
    char copyright[128];
};
static_assert(sizeof(BrentaVersionRecord) == 280, "the record layout is fixed");
static_assert(offsetof(BrentaVersionRecord, product) == 24, "the record layout is fixed");

// The marker's text. Code that searches for the record must not keep this text as one piece
// in the program file, or it would find itself: version_info.cpp builds it at run time.
// "BRENTA-VERSION-1" is written here only as documentation, never compiled into a string.
constexpr std::size_t kVersionRecordMarkerSize = 16;
