#pragma once
// Registers the component types and engine modules of drawing: sprites, cameras, the camera rig and particles; called once by
// every program that runs scenes (a second call does nothing).

namespace inv {

void registerRender();

} // namespace inv
