#pragma once
// The whole content of a file as bytes, empty when it cannot be read: what the tests compare a
// written file (settings, logs, reports, captured output) with. Header-only, for every test
// program.

#include <fstream>
#include <sstream>
#include <string>

namespace testutil
{

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testutil
