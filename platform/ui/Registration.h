#pragma once
// Registers the component types and engine modules of the interface toolkit; called once by
// every program that runs scenes (a second call does nothing).

namespace inv {

void registerInterface();

} // namespace inv
