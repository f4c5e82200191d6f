// main() of the console test programs (no windows): the toolkit's base library is initialised
// (strings, configuration, translations and logging need no windows), numbers are formatted
// under the C locale unless a test switches it, then every test runs.
#include <clocale>

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    std::setlocale(LC_ALL, "C");
    return RUN_ALL_TESTS();
}
