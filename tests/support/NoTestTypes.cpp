/*
 * Defines the hook as a no-op, so Main.cpp's call links.
 */
#include "tests/support/TestRegistration.h"

void registerTestOnlyTypes() {}
