/*
 * Turns a command line into a running game and steps it frame by frame. parseOptions fills
 * RunOptions; the Session constructor then takes the store's lock, opens the store, loads the
 * settings, makes the engine and loads the first scene, in that order. Scripted events wait in a
 * multimap keyed by frame number, and step queues those of the coming frame before the engine runs
 * it. Reports and pictures are checked against the files the game keeps before the first frame.
 * runHeadless drives all this and turns exceptions into exit statuses.
 */
#include "platform/session/Session.h"

#include "platform/core/Clipboard.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/SceneFile.h"
#include "platform/core/Settings.h"
#include "platform/core/Stacktrace.h"
#include "platform/core/Time.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace inv {

namespace {

// Null until setLanguageProbe is called. The Session constructor reads it, so a probe installed
// later has no effect on that session.
LanguageProbe g_languageProbe = nullptr;

// The whole text has to be the number: "12a" stops at the a, and "+5" or " 5" does not start as
// one. A value beyond 64 bits is refused as well, not clipped. A minus sign passes, so callers
// check the range themselves.
std::int64_t parseWhole(const std::string& text, const std::string& what) {
    std::int64_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || text.empty())
        throw UsageError(what + " must be a whole number, not '" + Files::printable(text) + "'");
    return v;
}

float parseReal(const std::string& text, const std::string& what) {
    std::istringstream in(text);
    // The classic locale keeps the dot as decimal point, whatever global locale the program has
    // set.
    in.imbue(std::locale::classic());
    float v = 0;
    in >> v;
    // Reading "1.5" runs into the end of the text, which sets eof. "1.5x" leaves the x unread and
    // is refused, as is an empty text, which fails the read itself.
    if (!in || !in.eof() || !std::isfinite(v))
        throw UsageError(what + " must be a number, not '" + Files::printable(text) + "'");
    return v;
}

// Turns a file error into a UsageError, so an unreadable build list or input script ends the run
// the way a bad option does.
std::string readText(const std::filesystem::path& file, const char* what, std::uintmax_t maxBytes) {
    try {
        return Files::readRegular(file, maxBytes, what);
    } catch (const Files::FileError& e) {
        throw UsageError(Files::printable(e.what(), 1024));
    }
}

// The files the game keeps for the player, never to be replaced by a report or a picture:
// the store and its lock, every file an engine module keeps (the leaderboard, wherever a
// setting moves it), and the files SQLite keeps beside each.
std::vector<std::filesystem::path> keptFiles(const std::filesystem::path& prefs, const Engine& engine) {
    // The engine has to exist by now, since its modules name files of their own. Each store gives
    // four names and the lock one: a preference store plus one module file make 1 + 2 * 4 = 9
    // entries.
    std::vector<std::filesystem::path> stores{prefs};
    for (const auto& module : engine.modules())
        for (const auto& file : module->keptFiles()) stores.push_back(file);
    std::vector<std::filesystem::path> kept{StoreLock::fileFor(prefs)};
    // The empty suffix stands for the store itself.
    for (const auto& store : stores)
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) kept.emplace_back(store.string() + suffix);
    return kept;
}

// Refuses an output path before anything is written to it. The constructor calls this ahead of the
// first frame, and writeReport again at each write.
void checkOutput(const std::filesystem::path& file, const std::vector<std::filesystem::path>& keptFiles,
                 const std::string& what) {
    // Compared by the file each path leads to, so no link, second name or spelling gets past.
    for (const auto& kept : keptFiles)
        if (Files::sameFile(file, kept))
            throw UsageError(what + " '" + Files::printable(file.string(), 256) + "' is the game's own store " +
                             Files::printable(kept.string(), 256) + "; give another path");
    try {
        Files::checkWritable(file, what);
    } catch (const Files::FileError& e) {
        throw UsageError(e.what());
    }
}

// A path as a message shows it: any byte that could garble the terminal escaped.
std::string shown(const std::filesystem::path& p) { return Files::printable(p.string(), 4096); }

// The folder the game reads its scenes, settings and pictures from, and what named it.
struct ResourceFolder {
    std::filesystem::path path;
    std::string namedBy; // where it came from, as the error messages say it
};

// The option wins over the environment variable, and that over the built-in folder. A variable
// that is set but empty counts as not set. namedBy travels along so that a later error can say
// which of the three to correct.
ResourceFolder resourceFolderOf(const RunOptions& options) {
    if (!options.resourceDir.empty()) return {options.resourceDir, "given by --resources"};
    if (const char* env = std::getenv("INVERTIA_RESOURCES"); env && *env) return {env, "given by INVERTIA_RESOURCES"};
    return {resourceRoot(), "where the game was built; give another with --resources"};
}

// A folder that is missing, or is not one, would otherwise end in a puzzling "no scene".
void checkResourceFolder(const ResourceFolder& folder) {
    // With an error_code a failed lookup comes back as a status, not as a filesystem_error, and so
    // ends in one of the two messages below.
    std::error_code ec;
    const auto status = std::filesystem::status(folder.path, ec);
    if (!std::filesystem::exists(status))
        throw UsageError("the resources folder " + shown(folder.path) + " does not exist (" + folder.namedBy + ")");
    if (!std::filesystem::is_directory(status))
        throw UsageError("the resources folder " + shown(folder.path) + " is not a folder (" + folder.namedBy + ")");
}

// Shows at most eight names, so a long build list cannot flood the message: nine names give the
// first eight and then ", ...".
std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) out += (i ? ", " : "") + ("'" + Files::printable(names[i]) + "'");
    if (names.size() > 8) out += ", ...";
    return out;
}

} // namespace

// The defaults in this text are copies. The 600 frames are also written in parseOptions and
// runHeadless, and 1280x720 in RunOptions; a change to one needs the others.
std::string usageText() {
    return "usage: invertia [OPTION]...   (the game in a window, or without one with --headless)\n"
           "  --headless               run without a window or sound, 1/60 s a frame\n"
           "  --scene NAME|INDEX       a scene of the build list by name or build index\n"
           "  --scene-file PATH        a scene file anywhere\n"
           "  --frames N               frames to run (headless default 600)\n"
           "  --seed S                 the random seed, so runs repeat\n"
           "  --prefs PATH             the preference store file\n"
           "  --input PATH             an input script\n"
           "  --report PATH            write the report at the end\n"
           "  --report-every N         write the report every N frames too\n"
           "  --lang CODE              the device language, for example es\n"
           "  --screenshot FRAME:PATH  write that frame as a PNG (repeatable)\n"
           "  --size WxH               the logical screen, 1280x720 by default\n"
           "  --resources DIR          another resources folder\n"
           "  --set KEY=VALUE          override a setting of resources/Settings.json (repeatable)\n"
           "  --help                   this list\n";
}

// Takes both "--name value" and "--name=value". An option given twice keeps its last value, except
// --screenshot and --set, which collect. Checks that involve two options wait until the loop is
// over, because the options may come in either order.
RunOptions parseOptions(const std::vector<std::string>& args) {
    RunOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Only the first equals sign splits, so "--set=a.b=c=d" becomes the option --set with
            // the value "a.b=c=d", which is split again further down.
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        // Gives the inline value or else takes the following argument and moves i past it, so it
        // must be called once per option. The following argument is taken whatever it looks like:
        // "--frames -5" reaches the range check below.
        auto next = [&]() -> std::string {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
                value = args[++i];
            }
            // An empty path would quietly mean "the default" (the real store in the home folder).
            if (value.empty()) throw UsageError(arg + " needs a value, not an empty one");
            return value;
        };
        if (arg == "--headless") {
            if (hasInlineValue) throw UsageError("--headless takes no value, not '" + Files::printable(value) + "'");
            o.headless = true;
        } else if (arg == "--scene") {
            o.scene = next();
        } else if (arg == "--scene-file") {
            o.sceneFile = next();
        } else if (arg == "--frames") {
            o.frames = parseWhole(next(), "--frames");
            // A negative count is how RunOptions says "not given", so it cannot be passed by hand.
            // Zero is allowed and runs no frame.
            if (o.frames < 0) throw UsageError("--frames must not be negative");
        } else if (arg == "--seed") {
            const std::string s = next();
            std::uint64_t v = 0;
            // Parsed as unsigned and not through parseWhole, so the upper half of the 64-bit range
            // is usable and a minus sign is refused.
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (ec != std::errc() || p != s.data() + s.size() || s.empty())
                throw UsageError("--seed must be a whole number, not '" + Files::printable(s) + "'");
            o.seed = v;
        } else if (arg == "--prefs") {
            o.prefs = next();
        } else if (arg == "--input") {
            o.input = next();
        } else if (arg == "--report") {
            o.report = next();
        } else if (arg == "--report-every") {
            o.reportEvery = parseWhole(next(), "--report-every");
            // Zero is the value that means no periodic report, and runHeadless divides by this
            // number.
            if (o.reportEvery <= 0) throw UsageError("--report-every must be at least 1");
        } else if (arg == "--lang") {
            o.lang = next();
            // The lookup only tests the code; the text is kept as it was typed.
            if (Application::languageOf(o.lang).empty())
                throw UsageError("--lang needs a language code or locale name (en, es, es-ES, es_MX), not '" +
                                 Files::printable(o.lang) + "'");
        } else if (arg == "--screenshot") {
            const std::string s = next();
            // The first colon splits, so the path may hold colons itself: "10:C:/a.png" is frame
            // 10 and the path "C:/a.png".
            const auto colon = s.find(':');
            if (colon == std::string::npos || colon + 1 == s.size())
                throw UsageError("--screenshot wants FRAME:PATH, not '" + Files::printable(s, 256) + "'");
            const std::int64_t frame = parseWhole(s.substr(0, colon), "--screenshot's frame");
            if (frame < 1) throw UsageError("--screenshot's frame must be 1 or more");
            o.screenshots.emplace_back(frame, s.substr(colon + 1));
        } else if (arg == "--size") {
            const std::string s = next();
            // The rest after the first x has to be one whole number, so "1280x720x2" fails on the
            // height "720x2".
            const auto x = s.find('x');
            if (x == std::string::npos) throw UsageError("--size wants WxH, not '" + Files::printable(s) + "'");
            // Checked as 64-bit numbers: narrowed first, 4294967312 would pass as 16.
            const std::int64_t w = parseWhole(s.substr(0, x), "--size's width");
            const std::int64_t h = parseWhole(s.substr(x + 1), "--size's height");
            if (w < 1 || h < 1 || w > 16384 || h > 16384)
                throw UsageError("--size must be between 1x1 and 16384x16384, not '" + Files::printable(s) + "'");
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (arg == "--resources") {
            o.resourceDir = next();
        } else if (arg == "--set") {
            const std::string s = next();
            const auto eq = s.find('=');
            // "KEY=" is accepted and sets an empty value; "=VALUE" has no key and is refused.
            // Further equals signs belong to the value.
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--set wants KEY=VALUE, not '" + Files::printable(s, 256) + "'");
            o.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else {
            throw UsageError("unknown option '" + Files::printable(args[i]) + "'");
        }
    }
    if (!o.scene.empty() && !o.sceneFile.empty()) throw UsageError("give --scene or --scene-file, not both");
    // A picture of a frame that never runs would be missing without a word.
    const std::int64_t lastFrame = o.frames >= 0 ? o.frames : o.headless ? 600 : -1;
    for (const auto& [frame, file] : o.screenshots)
        if (lastFrame >= 0 && frame > lastFrame)
            throw UsageError("--screenshot " + std::to_string(frame) + ":" + Files::printable(file.string(), 256) +
                             " is past the last frame (" +
                             std::to_string(lastFrame) + ")");
    return o;
}

// Reads one event per line and returns them in the order of the text. The frames need not ascend,
// since Session sorts them by frame. "30 down 640 360 # tap" loses its comment and leaves four
// words: the frame, the kind, X and Y.
std::vector<ScriptedEvent> parseInputScript(const std::string& text, const std::string& label) {
    std::vector<ScriptedEvent> events;
    // A byte-order mark, as some editors write, is no part of the first line.
    const bool bom = text.rfind("\xEF\xBB\xBF", 0) == 0;
    std::istringstream lines(bom ? text.substr(3) : text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // Splitting at whitespace also drops the carriage return that a Windows line end leaves
        // behind.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Blank and comment lines are skipped after lineNo has counted them, so messages name the
        // line an editor shows.
        if (w.empty()) continue;
        const std::string where = Files::printable(label, 256) + ":" + std::to_string(lineNo) + ": ";
        try {
            ScriptedEvent e;
            e.frame = parseWhole(w[0], "the frame");
            if (e.frame < 1) throw UsageError("the frame must be 1 or more");
            if (w.size() < 2) throw UsageError("an event needs a kind after the frame");
            const std::string& kind = w[1];
            if (kind == "down" || kind == "move" || kind == "up") {
                if (w.size() != 4 && w.size() != 5)
                    throw UsageError("'" + kind + "' wants X and Y, and an optional pointer number");
                e.kind = kind == "down" ? ScriptedEvent::Kind::Down
                       : kind == "move" ? ScriptedEvent::Kind::move
                                        : ScriptedEvent::Kind::Up;
                e.position = {parseReal(w[2], "X"), parseReal(w[3], "Y")};
                if (w.size() == 5) {
                    const std::int64_t pointer = parseWhole(w[4], "the pointer number");
                    // Checked before the cast to int, which could otherwise turn a huge number
                    // into a valid pointer.
                    if (pointer < 0 || pointer > kMaxScriptedPointer)
                        throw UsageError("the pointer number must be 0 to " + std::to_string(kMaxScriptedPointer));
                    e.pointer = static_cast<int>(pointer);
                }
            } else if (kind == "key" || kind == "keyup") {
                if (w.size() != 3) throw UsageError("'" + kind + "' wants a key name");
                e.kind = kind == "key" ? ScriptedEvent::Kind::Key : ScriptedEvent::Kind::KeyUp;
                e.key = keyFromName(w[2]);
                if (e.key == Key::Unknown) throw UsageError("unknown key '" + Files::printable(w[2]) + "'");
            } else {
                throw UsageError("unknown event '" + Files::printable(kind) + "' (down, move, up, key, keyup)");
            }
            events.push_back(e);
        } catch (const UsageError& err) {
            // The checks above know nothing of the line they are in; the label and line number are
            // put in front here, once for all of them.
            throw UsageError(where + err.what());
        }
    }
    return events;
}

void setLanguageProbe(LanguageProbe probe) { g_languageProbe = probe; }

// The order of the steps is part of the contract: each one uses what the earlier ones set up, and
// a failure throws before the later ones begin. A folder that does not exist, for example, is
// reported before the lock is taken or the store opened.
Session::Session(const RunOptions& options) : options_(options) {
    const ResourceFolder resources = resourceFolderOf(options_);
    checkResourceFolder(resources);
    // Every log message carries its stack trace for the console: the debug information is read beside
    // the session's set-up, before the first message asks for it.
    warmUpStackTraces();
    const std::filesystem::path prefsPath = options_.prefs.empty() ? PreferenceStore::defaultPath() : options_.prefs;
    // Before the store opens: a second game on it says so and touches nothing.
    lock_ = std::make_unique<StoreLock>(prefsPath);
    prefs_ = std::make_unique<PreferenceStore>(prefsPath);
    // Set before the engine is made, so that modules and scenes reading Prefs find this store from
    // the start.
    Prefs::use(prefs_.get());

    // --lang comes first, then the probe, then "en". An empty answer from the probe counts as no
    // answer.
    std::string lang = options_.lang;
    if (lang.empty() && g_languageProbe) lang = g_languageProbe();
    Application::setSystemLanguage(lang.empty() ? "en" : lang);

    EngineConfig config;
    config.screenWidth = static_cast<float>(options_.width);
    config.screenHeight = static_cast<float>(options_.height);
    config.seed = options_.seed;
    config.resourceDir = resources.path;
    config.headless = options_.headless;
    // Read back from Application, so this has to follow setSystemLanguage above.
    config.language = Application::systemLanguage();
    // Settings first: engine modules read them when they are made.
    Settings::clear();
    try {
        Settings::load(resources.path.string());
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
    // Overrides go in after the file is loaded, so they lie over its values, and before the engine
    // is made, so its modules already see them.
    for (const auto& [key, value] : options_.settings) {
        try {
            Settings::override(key, value);
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("--set: ") + Files::printable(e.what(), 1024));
        }
    }
    engine_ = std::make_unique<Engine>(config);
    // Before the first frame, not after the last.
    keptFiles_ = keptFiles(prefs_->path(), *engine_);
    if (!options_.report.empty()) checkOutput(options_.report, keptFiles_, "the report");
    for (const auto& [frame, file] : options_.screenshots) checkOutput(file, keptFiles_, "the screenshot");

    const auto scenes = engine_->config().resourceDir / "Scenes";
    const auto buildFile = scenes / "BuildList.json";
    // A missing build list is no error yet: a run with --scene-file or a scene name can do without
    // one. The flag is kept for the messages further down.
    const bool hasBuildList = std::filesystem::exists(buildFile);
    if (hasBuildList) {
        try {
            const Json doc = Json::parse(readText(buildFile, "the build list", Files::kMaxSceneFileBytes));
            // A document without "scenes", or with something other than an array of strings there,
            // throws a Json exception, which the handler turns into a SceneError naming the file.
            engine_->setBuildList(doc.at("scenes").get<std::vector<std::string>>());
        } catch (const Json::exception& e) {
            throw SceneError(buildFile.string() + ": " + e.what());
        }
    }

    if (!options_.input.empty()) {
        // A multimap keeps entries of equal key in the order they were put in, so a "down" and an
        // "up" written for the same frame are played in that order.
        for (const auto& e : parseInputScript(readText(options_.input, "the input script", Files::kMaxInputScriptBytes),
                                              options_.input.string()))
            script_.emplace(e.frame, e);
    }

    // Picks the first scene in one of three ways: the given file, the given name or index, or the
    // first entry of the build list that has a file.
    if (!options_.sceneFile.empty()) {
        std::error_code missing;
        if (!std::filesystem::exists(options_.sceneFile, missing))
            throw UsageError("no scene file '" + Files::printable(options_.sceneFile.string(), 256) + "'");
        engine_->loadSceneFileNow(options_.sceneFile);
    } else if (!options_.scene.empty()) {
        std::string name = options_.scene;
        if (!SceneFile::isResourceName(name))
            throw UsageError("--scene wants a scene name of the build list, not a path: '" + Files::printable(name) + "'");
        // A name of digits alone is read as a build index, even if a scene is called that. With a
        // list of three scenes "2" is the last one and "3" is refused. "-1" is not all digits and
        // is looked up as a name.
        const bool numeric = name.find_first_not_of("0123456789") == std::string::npos;
        if (numeric) {
            const auto index = parseWhole(name, "--scene");
            const auto& list = engine_->buildList();
            if (index >= static_cast<std::int64_t>(list.size()))
                throw UsageError("no scene at build index " + name + " (" +
                                 (hasBuildList ? shown(buildFile) + " names " + std::to_string(list.size()) + " scenes"
                                               : "the resources folder " + shown(resources.path) +
                                                     " has no build list Scenes/BuildList.json") +
                                 ")");
            // The index is swapped for its name, so the check for the scene's file below serves
            // both forms.
            name = list[static_cast<std::size_t>(index)];
        }
        std::error_code missing;
        if (!std::filesystem::exists(engine_->scenePath(name), missing))
            throw UsageError("no scene named '" + Files::printable(name) + "' (no file " +
                             shown(engine_->scenePath(name)) + ")");
        engine_->loadSceneNow(name);
    } else {
        std::string first;
        // Entries without a file are passed over silently as long as a later one has its file.
        for (const auto& name : engine_->buildList()) {
            if (std::filesystem::exists(engine_->scenePath(name))) {
                first = name;
                break;
            }
        }
        // The three messages tell apart a folder without a build list, a list that is empty and a
        // list whose scenes have no files. The last test relies on the first two having been ruled
        // out.
        if (first.empty() && !hasBuildList)
            throw UsageError("no scene to start: the resources folder " + shown(resources.path) +
                             " has no build list Scenes/BuildList.json (" + resources.namedBy + ")");
        if (first.empty() && engine_->buildList().empty())
            throw UsageError("no scene to start: the build list " + shown(buildFile) + " names no scene");
        if (first.empty())
            throw UsageError("no scene to start: the build list " + shown(buildFile) + " names " +
                             joinNames(engine_->buildList()) + ", and none of them has a file in " + shown(scenes));
        engine_->loadSceneNow(first);
    }
}

// The engine goes first, while the store is still open and current, so that anything its shutdown
// saves has somewhere to go. Prefs is cleared only if it still points here, since another session
// may have put its own store in place. The store and then its lock follow as members are destroyed
// in reverse order.
Session::~Session() {
    engine_.reset();
    if (Prefs::current() == prefs_.get()) Prefs::use(nullptr);
}

// Events join those already waiting for the same frame, behind them. step looks up only the next
// frame, so an event for a frame that has already run is never played.
void Session::addScriptedEvents(const std::vector<ScriptedEvent>& events) {
    for (const auto& e : events) script_.emplace(e.frame, e);
}

void Session::step(double seconds) {
    // framesRun_ counts finished frames, so the first step plays the events of frame 1, the lowest
    // frame a script may name.
    const std::int64_t frame = framesRun_ + 1;
    auto [from, to] = script_.equal_range(frame);
    for (auto it = from; it != to; ++it) {
        const ScriptedEvent& e = it->second;
        switch (e.kind) {
        case ScriptedEvent::Kind::Down: Input::queuePointer({PointerEvent::Kind::Down, e.pointer, e.position}); break;
        case ScriptedEvent::Kind::move: Input::queuePointer({PointerEvent::Kind::move, e.pointer, e.position}); break;
        case ScriptedEvent::Kind::Up: Input::queuePointer({PointerEvent::Kind::Up, e.pointer, e.position}); break;
        case ScriptedEvent::Kind::Key: Input::queueKey(e.key, true); break;
        case ScriptedEvent::Kind::KeyUp: Input::queueKey(e.key, false); break;
        }
    }
    // The events have to be queued before this call for the frame to see them.
    engine_->frame(seconds);
    // Changes that waited for another program's lock go to disk as soon as it lets go.
    prefs_->saveWaiting();
    // Counted last, so a frame that throws is not counted as run.
    ++framesRun_;
}

// Runs the full count without looking at a quit request; a count of zero or less does nothing.
void Session::stepFrames(std::int64_t count, double seconds) {
    for (std::int64_t i = 0; i < count; ++i) step(seconds);
}

namespace {
// Walks the object and its children depth first, so the report nests as the scene does. The engine
// adds its own entries to j before the children are attached.
Json objectReport(const SceneObject& o) {
    const Vec3 p = o.transform().position();
    Json j = {{"name", o.name()}, {"tag", o.tag()}, {"active", o.activeSelf()}, {"position", {p.x, p.y, p.z}}};
    Engine::reportObject(o, j);
    Json children = Json::array();
    for (const Transform* child : o.transform().children()) children.push_back(objectReport(child->sceneObject()));
    j["children"] = std::move(children);
    return j;
}
} // namespace

// Works without a Session. A null prefs gives an empty "prefs" object, so a reader of the report
// finds the key either way.
Json buildReport(const Engine& engine, const PreferenceStore* prefs, std::int64_t frames) {
    Json r;
    r["frames"] = frames;
    r["scene"] = engine.activeSceneName();
    Json objects = Json::array();
    for (const SceneObject* root : engine.roots()) objects.push_back(objectReport(*root));
    r["objects"] = std::move(objects);
    r["state"] = engine.reportState();
    Json p = Json::object();
    if (prefs) {
        for (const auto& e : prefs->entries()) {
            // The stored kind decides the JSON type, so a stored number 1 and a stored text "1"
            // stay distinct in the report.
            switch (e.kind) {
            case PreferenceStore::Entry::Kind::Int: p[e.key] = e.i; break;
            case PreferenceStore::Entry::Kind::Float: p[e.key] = e.f; break;
            case PreferenceStore::Entry::Kind::String: p[e.key] = e.s; break;
            }
        }
    }
    r["prefs"] = std::move(p);
    Json log = Json::array();
    for (const auto& rec : Log::history()) log.push_back({{"level", logTypeName(rec.type)}, {"message", rec.message}});
    r["log"] = std::move(log);
    // The log keeps only its newest messages: this many older ones went before them.
    r["logDropped"] = Log::droppedFromHistory();
    r["clipboard"] = Clipboard::text();
    return r;
}

Json Session::report() const { return buildReport(*engine_, prefs_.get(), framesRun_); }

// The path is checked again at each write: it comes from the caller and may differ from the option
// checked at the start, and what it leads to may have changed while the game ran.
void Session::writeReport(const std::filesystem::path& path) const {
    checkOutput(path, keptFiles_, "the report");
    // Stored texts, settings and names may hold any bytes: invalid UTF-8 becomes U+FFFD
    // rather than failing the whole report after the last frame.
    const std::string text = report().dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
    try {
        Files::write(path, text, "the report");
    } catch (const Files::FileError& e) {
        throw UsageError(e.what());
    }
}

int runHeadless(const RunOptions& options) {
    try {
        // Cleared before the session is made, so the report keeps the messages of its set-up but
        // none of an earlier run in the same process.
        Log::clearHistory();
        // Lives inside the try block, so by the time a handler prints its message the store is
        // closed and its lock released.
        Session session(options);
        const std::int64_t frames = options.frames < 0 ? 600 : options.frames;
        // A quit request ends the loop early, yet the final report below is still written. Frames
        // count from 1, as they do in --screenshot and in input scripts.
        for (std::int64_t f = 1; f <= frames && !Application::quitRequested(); ++f) {
            session.step();
            for (const auto& [frame, file] : options.screenshots) {
                if (frame != f) continue;
                bool written = false;
                // The first module that writes the picture ends the search: once written is true,
                // the remaining modules are not asked.
                for (const auto& m : session.engine().modules()) written = written || m->writeScreenshot(file);
                if (!written)
                    throw UsageError("no renderer could write the screenshot " + Files::printable(file.string(), 256));
            }
            // With 600 frames and --report-every 250 the report is written after frames 250 and
            // 500 here, and after 600 by the final write, each time to the same path.
            if (options.reportEvery > 0 && !options.report.empty() && f % options.reportEvery == 0)
                session.writeReport(options.report);
        }
        if (!options.report.empty()) session.writeReport(options.report);
        return 0;
    } catch (const UsageError& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        return 2;
    } catch (const StoreInUse& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        // The only failure with status 1, so a caller can tell a store in use from bad input. This
        // handler has to stand before the one for std::exception, which would otherwise take it
        // and return 2.
        return 1;
    } catch (const SceneError& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "invertia: " << e.what() << '\n';
        return 2;
    }
}

} // namespace inv
