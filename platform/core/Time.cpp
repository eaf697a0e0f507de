// The game clock and the application facts.

#include "platform/core/Engine.h"
#include "platform/core/Time.h"

#include <cctype>
#include <string>

#ifndef INVERTIA_VERSION
#define INVERTIA_VERSION "1.0"
#endif

namespace inv {

namespace {
// Stands in while there is no current engine, so the getters and setters work then too.
Engine::Clock g_idleClock;
Engine::Clock& clock() {
    Engine* e = Engine::currentOrNull();
    return e ? e->clock() : g_idleClock;
}
} // namespace

float Time::deltaTime() {
    // Inside a fixed step the step length replaces the frame's, so the same play code integrates
    // correctly in both places.
    const auto& c = clock();
    return c.inFixedStep ? c.fixedDeltaTime : c.deltaTime;
}
float Time::unscaledDeltaTime() { return clock().unscaledDeltaTime; }
double Time::time() { return clock().time; }
double Time::unscaledTime() { return clock().unscaledTime; }
float Time::timeScale() { return clock().timeScale; }
// NaN fails the comparison as well and becomes 0.
void Time::setTimeScale(float scale) { clock().timeScale = scale > 0.0f ? scale : 0.0f; }
float Time::fixedDeltaTime() { return clock().fixedDeltaTime; }
void Time::setFixedDeltaTime(float seconds) {
    // Written as a negated "greater than" so that NaN is refused along with 0 and negative steps.
    if (!(seconds > 0.0f)) throw std::invalid_argument("the physics step must be longer than 0 s");
    clock().fixedDeltaTime = seconds;
}
std::int64_t Time::frameCount() { return clock().frameCount; }
bool Time::inFixedStep() { return clock().inFixedStep; }

namespace {
bool g_quit = false;
std::string& languageSlot() {
    static std::string lang = "en";
    return lang;
}
} // namespace

int Application::targetFrameRate() { return clock().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { clock().targetFrameRate = fps; }
const char* Application::version() { return INVERTIA_VERSION; }
void Application::quit() { g_quit = true; }
bool Application::quitRequested() { return g_quit; }
const std::string& Application::systemLanguage() { return languageSlot(); }
std::string Application::languageOf(const std::string& locale) {
    // "es", "ES", "es-ES", "es_MX" and "es_ES.UTF-8" all name Spanish.
    std::string code;
    // Reads letters up to the first separator: "es_ES.UTF-8" stops at '_' with "es". A digit or
    // other sign before that gives an empty result.
    for (char ch : locale) {
        if (ch == '-' || ch == '_' || ch == '.' || ch == '@') break;
        if (!std::isalpha(static_cast<unsigned char>(ch))) return {};
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    // Length is the only test of a code: "C" and "POSIX" are dropped for having 1 and 5 letters,
    // while an unknown three-letter word passes.
    return code.size() >= 2 && code.size() <= 3 ? code : std::string();
}

void Application::setSystemLanguage(std::string code) {
    const std::string language = languageOf(code);
    // An unusable code resets the language to "en" rather than keeping the previous one.
    languageSlot() = language.empty() ? "en" : language;
}

} // namespace inv
