// SHA-256 and random bytes from the system's CNG (bcrypt).
#include "record/record_digest.h"

#include <windows.h>

#include <bcrypt.h>

struct Sha256::State
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // True only between a successful setup and the first failure or the finished digest; nothing
    // after the constructor sets it back to true.
    bool ok = false;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    // An NTSTATUS of zero or more is success. The && keeps a hash from being created on a provider
    // that did not open; a failure here shows only later, as "" from HexDigest.
    m_state->ok =
        ::BCryptOpenAlgorithmProvider(&m_state->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
        ::BCryptCreateHash(m_state->alg, &m_state->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

Sha256::~Sha256()
{
    // The hash goes first, since it was created from the provider closed after it.
    if (m_state->hash)
        ::BCryptDestroyHash(m_state->hash);
    if (m_state->alg)
        ::BCryptCloseAlgorithmProvider(m_state->alg, 0);
}

void Sha256::Add(const void* data, size_t n)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // In pieces a ULONG can count.
    while (m_state->ok && n > 0)
    {
        // At most 1 GiB per call: 2.5 GiB goes in as 1, 1 and 0.5.
        const ULONG piece = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n);
        m_state->ok = ::BCryptHashData(m_state->hash, const_cast<PUCHAR>(bytes), piece, 0) >= 0;
        bytes += piece;
        n -= piece;
    }
}

std::string Sha256::HexDigest()
{
    unsigned char out[32];
    if (!m_state->ok || ::BCryptFinishHash(m_state->hash, out, sizeof out, 0) < 0)
        return std::string();
    m_state->ok = false;  // finished: a second call gives ""
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : out)
    {
        // High half first: 0xA7 gives 'a' (10), then '7', so 32 bytes become 64 characters.
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

bool SystemRandomBytes(unsigned char* out, size_t n)
{
    return ::BCryptGenRandom(nullptr, out, static_cast<ULONG>(n),
                             BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}
