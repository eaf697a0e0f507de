#pragma once
// Registers the component types and engine modules of the front end; called once by
// every program that runs scenes (a second call does nothing).

void registerFrontend();
