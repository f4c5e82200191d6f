// Test program of the Windows platform files: the toolkit's base library is initialised (strings
// and the configuration store need no windows), then every test runs.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    return RUN_ALL_TESTS();
}
