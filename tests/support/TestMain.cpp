#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/TestDisplay.h"

// Points HOME (and the XDG folders JUCE reads) at a fresh temporary folder before anything runs, so
// that no test reads or writes a real user's presets.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/motekiln2-test-XXXXXX";
    if (const char* home = ::mkdtemp (pattern))
    {
        ::setenv ("HOME", home, 1);
        ::setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    }

    testsupport::createWindowManagerAtoms();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
