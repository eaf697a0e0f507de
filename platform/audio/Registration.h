#pragma once
// Registers the component types and engine modules of sound; called once by
// every program that runs scenes (a second call does nothing).

namespace inv {

void registerAudio();

} // namespace inv
