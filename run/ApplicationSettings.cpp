#include "run/ApplicationSettings.h"

#include "platform/core/Time.h"

void ApplicationSettings::Awake() { inv::Application::setTargetFrameRate(60); }

