#pragma once
// Registers the component types and engine modules of adverts and game services; called once by
// every program that runs scenes (a second call does nothing).

void registerGameServices();
