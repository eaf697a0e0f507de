#pragma once
// A running game: the preference store, the engine with its modules, the
// build list and the first scene. The window, the headless runner and the
// tests all make one of these and step it.

#include "platform/core/Engine.h"
#include "platform/core/Input.h"
#include "platform/core/Prefs.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace inv {

// A bad command line or input script: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    bool headless = false;
    std::string scene;                  // by name or build index
    std::filesystem::path sceneFile;    // or a scene file anywhere
    std::int64_t frames = -1;           // headless: frames to run (default 600); window: until closed
    std::uint64_t seed = 0;
    std::filesystem::path prefs;        // empty: the user's data folder
    std::filesystem::path input;
    std::filesystem::path report;
    std::int64_t reportEvery = 0;
    std::string lang;                   // empty: the device language
    std::vector<std::pair<std::int64_t, std::filesystem::path>> screenshots;
    int width = 1280, height = 720;     // the logical screen
    std::filesystem::path resourceDir;  // empty: resourceRoot()
    std::vector<std::pair<std::string, std::string>> settings; // --set KEY=VALUE, over resources/Settings.json
};

// Parses the command line (argv[0] is skipped). Throws UsageError.
RunOptions parseOptions(const std::vector<std::string>& args);
std::string usageText();

struct ScriptedEvent {
    enum class Kind { Down, move, Up, Key, KeyUp };
    std::int64_t frame = 0;
    Kind kind = Kind::Down;
    Vec2 position;
    Key key = Key::Unknown;
    int pointer = 0; // which finger: a second one down while the first is held is pointer 1
};
inline constexpr int kMaxScriptedPointer = 9;
// "FRAME down X Y [POINTER]", "FRAME move X Y [POINTER]", "FRAME up X Y [POINTER]", "FRAME key NAME",
// "FRAME keyup NAME";
// '#' starts a comment. Throws UsageError naming the line.
std::vector<ScriptedEvent> parseInputScript(const std::string& text, const std::string& label);

// Reads the device language (the window backend installs a better one).
using LanguageProbe = std::string (*)();
void setLanguageProbe(LanguageProbe probe);

class Session {
public:
    explicit Session(const RunOptions& options);
    ~Session();

    Engine& engine() { return *engine_; }
    PreferenceStore& prefs() { return *prefs_; }
    const RunOptions& options() const { return options_; }

    // Feeds this frame's scripted events, then steps one frame of `seconds`.
    void step(double seconds = 1.0 / 60.0);
    void stepFrames(std::int64_t count, double seconds = 1.0 / 60.0);
    std::int64_t framesRun() const { return framesRun_; }
    void addScriptedEvents(const std::vector<ScriptedEvent>& events);

    Json report() const;
    void writeReport(const std::filesystem::path& path) const;

private:
    RunOptions options_;
    std::unique_ptr<StoreLock> lock_; // outlives the store: released once it is closed
    std::unique_ptr<PreferenceStore> prefs_;
    std::vector<std::filesystem::path> keptFiles_;
    std::unique_ptr<Engine> engine_;
    std::multimap<std::int64_t, ScriptedEvent> script_;
    std::int64_t framesRun_ = 0;
};

// The report of an engine: frames, scene, objects, state, prefs, log.
Json buildReport(const Engine& engine, const PreferenceStore* prefs, std::int64_t frames);

// 0 when the run went through, 1 when another game has the store open, 2 for a bad
// command line, script or scene.
int runHeadless(const RunOptions& options);

} // namespace inv
