// The test programs' main: registers the game's types and the tests' own, then runs the tests.

#include "app/GameRegistration.h"
#include "tests/support/TestRegistration.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    registerGame();
    registerTestOnlyTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
