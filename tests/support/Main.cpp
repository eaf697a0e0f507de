// The test programs' main: registers the game's types and the tests' own, then runs the tests.

#include "app/GameRegistration.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // The game reads the device's number format from the environment: the tests that run inside
    // this process expect the plain one with a point, whatever the machine they run on says.
    // (Tests of another format start the game with an environment of their own.)
    setenv("LC_ALL", "C", 1);
    // A game started without --prefs keeps its store under XDG_DATA_HOME: in a folder of this test
    // program's own, never the user's real progress, and never the store of a test running beside it
    // (a second game on one store is refused).
    harness::TempDir dataHome;
    setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
    registerGame();
    registerTestOnlyTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
