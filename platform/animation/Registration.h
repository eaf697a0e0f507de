#pragma once
// Registers the component types and engine modules of animators and tweens; called once by
// every program that runs scenes (a second call does nothing).

namespace inv {

void registerAnimation();

} // namespace inv
