#pragma once
// Registers the component types of the scenery and visual effects; called once by every program
// that runs scenes (a second call does nothing).

void registerEffects();
