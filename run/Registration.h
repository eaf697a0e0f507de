#pragma once
// Registers the component types and engine modules of the run and the track; called once by
// every program that runs scenes (a second call does nothing).

void registerRun();
