#pragma once
// SHA-256 and random record ids for the hash chain of the service journal (record_chain.h).
// From the system's own cryptography: OpenSSL's libcrypto on Linux (record_digest_posix.cpp),
// CNG (bcrypt) on Windows (record_digest_win.cpp). Window-free.

#include <cstddef>
#include <memory>
#include <string>

#include <wx/string.h>

// SHA-256 over bytes handed in pieces.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, size_t n);
    // The digest as 64 lower-case hex digits; "" when the system could not compute it.
    std::string HexDigest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// SHA-256 of bytes as 64 lower-case hex digits ("" when the system could not compute it).
std::string Sha256Hex(const std::string& bytes);

// n bytes from the system's random generator for keys; false when it could not give them.
bool SystemRandomBytes(unsigned char* out, size_t n);

// A random UUID (version 4, RFC 4122 variant), lower case: "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
// "" when the system's random generator failed.
wxString NewRecordId();
