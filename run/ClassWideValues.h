#pragma once
// Every class-wide value of the game in one table. The headless report shows the reported
// ones (the run state, the continue flag, the signed-in flag), and a fresh launch puts every
// one back as the process began, so each test starts where a player's first launch does.
// A new class-wide value goes into the table in ClassWideValues.cpp.

#include "platform/core/Fields.h"

// Takes the values as they stand before the first scene; registerRun() calls it.
void recordFreshLaunchValues();
void resetToFreshLaunch();
// state["Player"]["score"] and the like, for the report.
void reportClassWideValues(inv::Json& state);
