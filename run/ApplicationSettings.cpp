/*
 * Sets the engine's target frame rate once, when the component wakes.
 */
#include "run/ApplicationSettings.h"

#include "platform/Time.h"

void ApplicationSettings::Awake() { inv::Application::setTargetFrameRate(60); }

INV_REGISTER_COMPONENT(ApplicationSettings)
