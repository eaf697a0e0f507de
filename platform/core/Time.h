#pragma once
// Game time. Play code reads the scaled frame time; the unscaled one only where
// real time is meant (a frame-rate label). A time scale of 0 freezes scaled
// time, physics steps, timed waits and delayed destruction.

#include <cstdint>
#include <string>

namespace inv {

class Time {
public:
    static float deltaTime();          // scaled seconds of this frame (fixed step inside onPhysicsStep)
    static float unscaledDeltaTime();
    static double time();              // scaled seconds since start
    static double unscaledTime();
    static double realtimeSinceStartup() { return unscaledTime(); }
    static float timeScale();
    static void setTimeScale(float scale); // negative values are taken as 0
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float seconds);
    static std::int64_t frameCount();
    static bool inFixedStep();
};

class Application {
public:
    static int targetFrameRate();
    static void setTargetFrameRate(int fps); // <= 0: as fast as the display allows
    static const char* version();            // the application's version text
    static void quit();
    static bool quitRequested();
    // The device language as a lower-case ISO code ("en", "es", ...).
    static const std::string& systemLanguage();
    // The language code of a language code or locale name ("es", "ES", "es-ES", "es_MX" give
    // "es"); empty when it is neither.
    static std::string languageOf(const std::string& locale);
    static void setSystemLanguage(std::string code);
};

} // namespace inv
