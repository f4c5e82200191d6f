// What the digests do the same way on every system.
#include "record/record_digest.h"

std::string Sha256Hex(const std::string& bytes)
{
    Sha256 sha;
    sha.Add(bytes.data(), bytes.size());
    return sha.HexDigest();
}

wxString NewRecordId()
{
    unsigned char b[16];
    if (!SystemRandomBytes(b, sizeof b))
        return wxString();
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += kHex[b[i] >> 4];
        id += kHex[b[i] & 15];
    }
    return wxString::FromAscii(id.c_str());
}
