#pragma once
// Small components that write down what the engine does to them.

#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"

#include <string>
#include <vector>

namespace testing_components {

struct Journal {
    static std::vector<std::string>& lines();
    static void add(const std::string& line) { lines().push_back(line); }
    static void clear() { lines().clear(); }
    // Index of the first line equal to `line`, or -1.
    static int indexOf(const std::string& line);
};

class Recorder : public inv::Component {
public:
    std::string label;
    bool logFrames = false;
    bool removeOnWake = false; // asks for its object's removal while waking, as a second music player does
    void onWake() override {
        note("onWake");
        if (removeOnWake) inv::destroy(&sceneObject());
    }
    void onEnable() override { note("onEnable"); }
    void onStart() override { note("onStart"); }
    void onFrame() override {
        if (logFrames) note("onFrame@" + std::to_string(inv::Time::frameCount()));
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void note(const std::string& what) const { Journal::add(label + ":" + what); }
    static void describe(inv::ComponentTypeBuilder<Recorder>& type);
};

// Wakes before every other component of its scene, whatever its place in the file.
class EarlyRecorder : public Recorder {
public:
    static void describe(inv::ComponentTypeBuilder<EarlyRecorder>& type);
};

class Linker : public inv::Component {
public:
    inv::Ref<inv::SceneObject> target;
    inv::Ref<Recorder> recorder;
    inv::Ref<inv::Transform> where;
    std::vector<inv::Ref<inv::SceneObject>> list;
    inv::Event onClick;
    inv::FloatEvent onValue;
    float value = 0;
    int count = 0;
    std::string text;
    inv::Vec3 point;
    inv::Color tint;
    bool flag = false;

    void Bump() { ++count; Journal::add("Bump"); }
    void Add(int n) { count += n; Journal::add("Add " + std::to_string(n)); }
    void Say(const std::string& s) { Journal::add("Say " + s); }
    void SetValue(float v) { value = v; Journal::add("SetValue " + std::to_string(v)); }
    void Fail();
    static void describe(inv::ComponentTypeBuilder<Linker>& type);
};

// Starts a routine at Start: waits `seconds` of scaled time, then a frame.
class Waiter : public inv::Component {
public:
    float seconds = 1;
    bool realtime = false;
    void onStart() override;
    inv::Routine Run();
    static void describe(inv::ComponentTypeBuilder<Waiter>& type);
};

class Thrower : public inv::Component {
public:
    int updates = 0;
    void onFrame() override;
    static void describe(inv::ComponentTypeBuilder<Thrower>& type);
};

// Throws from two calls deep in its first frame, or from one of two lines of a routine started
// at its start (`routineLine` 1 or 2; 0: no routine).
class DeepThrower : public inv::Component {
public:
    int routineLine = 0;
    bool platformError = false; // the frame's throw is a PlatformError instead of a std::runtime_error
    bool thrown = false;
    void onStart() override;
    void onFrame() override;
    inv::Routine FailLater();
    static void describe(inv::ComponentTypeBuilder<DeepThrower>& type);
    // The lines of the throws, for the tests that read the traces.
    static int frameThrowLine, routineThrowLines[2];
};

// Counts its own Update calls, for the frame benchmark and handler tests.
class Ticker : public inv::Component {
public:
    int ticks = 0;
    float phase = 0;
    void onFrame() override {
        ++ticks;
        phase += inv::Time::deltaTime();
    }
    static void describe(inv::ComponentTypeBuilder<Ticker>& type);
};

} // namespace testing_components

// Registered with the components above by the platform tests' registerTestOnlyTypes().
void registerRenderTestComponents();
void registerCameraRigTestComponents();
void registerAudioTestComponents();
void registerPhysicsTestComponents();
void registerTweenTestComponents();
