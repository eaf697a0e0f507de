#pragma once
// Registers the in-game log console's component types and its resources asset type; called once
// by every program that runs scenes (a second call does nothing).

void registerConsole();
