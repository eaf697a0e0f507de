#pragma once
// Registers the component types of the background music; called once by every program that
// runs scenes (a second call does nothing).

void registerMusic();
