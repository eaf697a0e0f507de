#pragma once
#include "platform/session/Session.h"

namespace inv {
// Runs the game in a window until it is closed (or --frames have run). Exit status as runHeadless.
int runWindowed(const RunOptions& options);
} // namespace inv
