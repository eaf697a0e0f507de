#pragma once
// The engine: owns the live scene's objects and steps one frame at a time.
//
// One frame, in this order (the window, the headless runner and the tests all
// call Engine::frame, so they step the very same thing):
//   1. time       scaled time advances by the frame time times the time scale
//   2. input      queued touches, mouse and key events are applied
//   3. start      onStart of every component that became active and enabled
//   4. physics    while the step accumulator holds a fixed step: onPhysicsStep
//                 handlers, then the modules' fixed step (the physics step and
//                 its contact handlers), then onStart of what those created
//   5. update     onFrame handlers
//   6. routines   routines whose wait has ended resume, in the order started
//   7. modules    afterUpdate (tweens)
//   8. late       onLateFrame handlers, then the modules' lateUpdate (camera rig)
//   9. render     visibility handlers and drawing
//  10. end        delayed destruction that is due, then destruction requested
//                 during the frame, then a requested scene load
// Within a phase, components run in the order they were created; a scene file
// creates its objects depth first in file order, and an object's components in
// their listed order.

#include "platform/core/Fields.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Routine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace inv {

class PreferenceStore;

// An engine service that hooks into the frame (physics, rendering, audio, tweens...).
class EngineModule {
public:
    virtual ~EngineModule() = default;
    virtual const char* moduleName() const = 0;
    virtual void beginFrame() {}
    virtual void fixedStep(float /*dt*/) {}
    virtual void afterUpdate() {}
    virtual void lateUpdate() {}
    virtual void render() {}
    virtual void endFrame() {}
    // The old scene's objects are about to go (their destroy handlers have run).
    virtual void sceneUnloading() {}
    virtual void sceneLoaded(const std::string& /*name*/) {}
    // Adds this module's part of the headless report's "state".
    virtual void reportState(Json& /*state*/) const {}
    // Writes the last drawn frame as a PNG; false when this module draws nothing.
    virtual bool writeScreenshot(const std::filesystem::path& /*file*/) { return false; }
    // Files this module keeps for the player (the leaderboard): no report or screenshot may replace them.
    virtual std::vector<std::filesystem::path> keptFiles() const { return {}; }
};

struct EngineConfig {
    float screenWidth = 1280;
    float screenHeight = 720;
    std::uint64_t seed = 0;
    std::filesystem::path resourceDir; // empty: resourceRoot()
    bool headless = true;
    std::string language; // empty: from the device
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current(); // throws when no engine runs
    static Engine* currentOrNull();

    const EngineConfig& config() const { return config_; }

    // Steps one frame of `unscaledSeconds` (1/60 in the headless runner).
    void frame(double unscaledSeconds);

    // ---- objects ----
    SceneObject& createObject(const std::string& name, Transform* parent = nullptr);
    struct CopyPlacement {
        std::optional<Vec3> position; // world position; none: the template's own
        std::optional<float> rotation; // world rotation; none: the template's own
        Transform* parent = nullptr;
        bool worldPositionStays = true; // with a parent and no position: keep the template's world placement
    };
    SceneObject& instantiate(const SceneObject& original, const CopyPlacement& placement);
    void destroy(SceneObject* object, float delaySeconds = 0);
    void destroy(Component* component, float delaySeconds = 0);
    void keepAcrossLoads(SceneObject* object);
    // A copy that is not part of the live scene yet (scene files place template instances with it).
    std::vector<std::unique_ptr<SceneObject>> copyDetached(const SceneObject& original) { return copyTree(original); }
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    std::vector<SceneObject*> roots() const;

    // Template files ("Prefabs/Name" -> resources/Prefabs/Name.json), loaded once and
    // kept for the process; they never wake or update. Throws SceneError.
    SceneObject& prefab(const std::string& path);
    // What a copy of a loaded template may build: its objects and, counted as copies, the templates
    // named in its fields (a pool copies its list when it wakes). 0 for anything but a template's root.
    std::size_t prefabWeight(const SceneObject& root) const;

    // The most objects the live scene may hold, those kept across loads included: a copy that would
    // go past it throws SceneError instead (a scene file builds at most 50,000 at its load). Room for
    // a level with the log console open at its cap of records, four objects a row (400,000), and no
    // more: it only stops copying that runs away (a pool told to copy a big object thousands of times).
    static constexpr std::size_t kMaxLiveObjects = 500000;

    // ---- scenes ----
    void setBuildList(std::vector<std::string> sceneNames);
    const std::vector<std::string>& buildList() const { return buildList_; }
    int buildIndexOf(const std::string& name) const; // -1 when not listed
    // Loading now replaces the current scene at once (start-up, tests); a request
    // replaces it at the end of the current frame (game code).
    void loadSceneNow(const std::string& name);
    void loadSceneFileNow(const std::filesystem::path& file);
    void requestSceneLoad(const std::string& name);
    void requestSceneLoad(int buildIndex);
    const std::string& activeSceneName() const { return activeScene_; }
    std::filesystem::path scenePath(const std::string& name) const;
    using SceneLoadedListener = std::function<void(const std::string&)>;
    std::uint64_t addSceneLoadedListener(SceneLoadedListener listener);
    void removeSceneLoadedListener(std::uint64_t id);

    // ---- routines ----
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutinesOf(const Component* owner);
    std::size_t routineCount() const;

    // ---- modules ----
    template <class M> M* module() const {
        for (const auto& m : modules_)
            if (auto* p = dynamic_cast<M*>(m.get())) return p;
        return nullptr;
    }
    void addModule(std::unique_ptr<EngineModule> module);
    const std::vector<std::unique_ptr<EngineModule>>& modules() const { return modules_; }
    using ModuleFactory = std::function<std::unique_ptr<EngineModule>(Engine&)>;
    // Modules made by every engine, ordered by `order` (lower first in each phase).
    static bool registerModuleFactory(int order, ModuleFactory factory);

    // Class-wide game state for the headless report, added by the game's code.
    using StateReporter = std::function<void(Json& state)>;
    static bool registerStateReporter(StateReporter reporter);
    Json reportState() const;
    // What one object shows in the report beside its name and place (a label's text, a sprite's tint,
    // a body's gravity scale, an interface object's screen rectangle), added by each subsystem.
    using ObjectReporter = std::function<void(const SceneObject& object, Json& entry)>;
    static bool registerObjectReporter(ObjectReporter reporter);
    static void reportObject(const SceneObject& object, Json& entry);

    // ---- time ----
    struct Clock {
        float deltaTime = 0, unscaledDeltaTime = 0;
        double time = 0, unscaledTime = 0;
        float timeScale = 1;
        float fixedDeltaTime = 1.0f / 60.0f;
        double fixedAccumulator = 0;
        std::int64_t frameCount = 0;
        bool inFixedStep = false;
        int targetFrameRate = -1;
    };
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    float screenWidth() const { return config_.screenWidth; }
    float screenHeight() const { return config_.screenHeight; }
    void setScreenSize(float width, float height);

    // ---- engine internals used by SceneObject and Component ----
    void componentAdded(Component& c);
    void objectActivationChanged(SceneObject& root, bool nowActive, const std::vector<SceneObject*>& changed);
    void componentEnabledChanged(Component& c);
    // Runs a handler, logging an exception that escapes it (with its stack trace).
    template <class F>
    static void callHandler(Component& c, const char* handler, F&& f) noexcept {
        try {
            f();
        } catch (...) {
            reportHandlerException(c, handler);
        }
    }
    static void reportHandlerException(Component& c, const char* handler) noexcept;

private:
    void runStarts();
    void enlist(Component& c);   // onto the frame walks its class takes part in
    void compactLists();
    template <class Fn>
    void walk(std::vector<Component*>& list, std::uint8_t missingFlag, Fn&& call);
    void resumeRoutines();
    void cleanupRoutines();
    void applyDestruction();
    void applyRequestedDestruction();
    void destroyNow(const std::vector<SceneObject*>& objects, const std::vector<Component*>& components);
    void wake(const std::vector<SceneObject*>& objects);
    void adopt(std::vector<std::unique_ptr<SceneObject>>& built);
    void replaceScene(std::vector<std::unique_ptr<SceneObject>> built, const std::string& name);
    void processSceneRequest();
    std::vector<std::unique_ptr<SceneObject>> copyTree(const SceneObject& original);

    EngineConfig config_;
    Clock clock_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> updateList_, lateList_, fixedList_, startList_;
    bool listsNeedCompaction_ = false;

    struct RoutineEntry {
        Routine::Handle handle;
        Ref<Component> owner;
        std::uint64_t id = 0;
        bool cancelled = false;
    };
    std::vector<RoutineEntry> routines_;
    std::uint64_t nextRoutineId_ = 0;
    int resumeDepth_ = 0;

    struct DelayedDestroy {
        Ref<SceneObject> object;
        Ref<Component> component;
        double due = 0;
    };
    std::vector<DelayedDestroy> delayed_;
    std::vector<Ref<SceneObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;

    std::vector<std::string> buildList_;
    std::string activeScene_;
    std::optional<std::string> requestedScene_;
    std::vector<std::pair<std::uint64_t, SceneLoadedListener>> sceneLoadedListeners_;
    std::uint64_t nextListenerId_ = 0;
    std::uint32_t sceneGeneration_ = 0;

    struct LoadedPrefab {
        std::string path;
        std::vector<std::unique_ptr<SceneObject>> objects;
        std::size_t weight = 0;
    };
    std::vector<LoadedPrefab> prefabs_;
    std::vector<std::unique_ptr<EngineModule>> modules_;
    Engine* previous_ = nullptr;
};

// ---- facades for game code ----
SceneObject& instantiate(const SceneObject& original);
SceneObject& instantiate(const SceneObject& original, Vec3 position); // no rotation, no parent
SceneObject& instantiate(const SceneObject& original, Vec3 position, Transform* parent);
SceneObject& instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays = false);
void destroy(SceneObject* object, float delaySeconds = 0);
void destroy(Component* component, float delaySeconds = 0);
void keepAcrossLoads(SceneObject* object);
template <class T>
T* findObjectOfType() {
    for (const auto& o : Engine::current().objects()) {
        if (!o->activeInHierarchy()) continue;
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

class SceneLoader {
public:
    static void loadScene(const std::string& name);
    static void loadScene(int buildIndex);
    static const std::string& activeSceneName();
    static int activeSceneBuildIndex();
    static std::uint64_t addSceneLoadedListener(Engine::SceneLoadedListener listener);
    static void removeSceneLoadedListener(std::uint64_t id);
};

class Screen {
public:
    static int width();
    static int height();
};

// Where resources/ lives: $INVERTIA_RESOURCES, else the folder the build was configured with.
std::filesystem::path resourceRoot();

} // namespace inv
