/*
 * Sets the target frame rate once, when the component wakes.
 */
#include "run/ApplicationSettings.h"

#include "platform/core/Time.h"

void ApplicationSettings::onWake() { inv::Application::setTargetFrameRate(60); }

