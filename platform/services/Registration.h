#pragma once
// Registers the component types and engine modules of the local game services; called once by
// every program that runs scenes (a second call does nothing).

namespace inv {

void registerLocalServices();

} // namespace inv
