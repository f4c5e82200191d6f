// SHA-256 and random bytes from OpenSSL's libcrypto.
#include "record/record_digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

// ok drops to false at the first failed step and is never set again: later Adds do nothing and
// HexDigest gives "", so a caller needs to test only the result.
struct Sha256::State
{
    EVP_MD_CTX* ctx = nullptr;
    bool ok = false;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    m_state->ctx = EVP_MD_CTX_new();
    m_state->ok = m_state->ctx && EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256()
{
    // Freeing a null context is allowed, so a failed allocation needs no test.
    EVP_MD_CTX_free(m_state->ctx);
}

void Sha256::Add(const void* data, size_t n)
{
    if (m_state->ok && n > 0)
        m_state->ok = EVP_DigestUpdate(m_state->ctx, data, n) == 1;
}

std::string Sha256::HexDigest()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_state->ok || EVP_DigestFinal_ex(m_state->ctx, out, &length) != 1 || length != 32)
        return std::string();
    m_state->ok = false;  // finished: a second call gives ""
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        // High four bits first: the byte 0x3f becomes "3f".
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex;
}

bool SystemRandomBytes(unsigned char* out, size_t n)
{
    // RAND_bytes reports failure as 0 or -1, hence the comparison with 1.
    return RAND_bytes(out, static_cast<int>(n)) == 1;
}
