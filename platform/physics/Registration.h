#pragma once
// Registers the component types and engine modules of physics; called once by
// every program that runs scenes (a second call does nothing).

namespace inv {

void registerPhysics();

} // namespace inv
