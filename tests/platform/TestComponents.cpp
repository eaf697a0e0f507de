/*
 * Gives the test components their behaviour and tells the engine the names by which scene files
 * reach their fields and methods. What the components do ends up in one shared journal, which
 * tests read back by position, or in static line numbers that trace tests compare with logged
 * stack traces. registerTestOnlyTypes ties each class to its type name and has to run before a
 * scene naming one is loaded.
 */
#include "platform/core/FieldReflection.h"
#include "tests/platform/TestComponents.h"

#include "tests/support/TestRegistration.h"
#include <stdexcept>

namespace testing_components {

// Built on first use and shared by the whole process, so lines stay from one test to the next
// until clear() is called.
std::vector<std::string>& Journal::lines() {
    static std::vector<std::string> l;
    return l;
}

// Compares whole lines; when a line occurs twice, the earlier index is returned.
int Journal::indexOf(const std::string& line) {
    const auto& l = lines();
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i] == line) return static_cast<int>(i);
    return -1;
}

void Recorder::describe(inv::ComponentTypeBuilder<Recorder>& type) {
    type.field("label", &Recorder::label).field("logFrames", &Recorder::logFrames).field("removeOnWake", &Recorder::removeOnWake);
}

// Inheriting brings in Recorder's fields, so a file can set label here too.
void EarlyRecorder::describe(inv::ComponentTypeBuilder<EarlyRecorder>& type) {
    type.inherit<Recorder>().wakeOrder(-100);
}

void Linker::describe(inv::ComponentTypeBuilder<Linker>& type) {
    type.field("target", &Linker::target)
        .field("recorder", &Linker::recorder)
        .field("where", &Linker::where)
        .field("list", &Linker::list)
        .field("onClick", &Linker::onClick)
        .field("onValue", &Linker::onValue)
        .field("value", &Linker::value)
        .field("count", &Linker::count)
        .field("text", &Linker::text)
        .field("point", &Linker::point)
        .field("tint", &Linker::tint)
        .field("flag", &Linker::flag)
        .method("Bump", &Linker::Bump)
        .method("Add", &Linker::Add)
        .method("Say", &Linker::Say)
        .method("SetValue", &Linker::SetValue)
        .method("Fail", &Linker::Fail);
}

// Writes its line first, so the journal shows that the handler was reached even though it throws.
void Linker::Fail() {
    Journal::add("Fail");
    throw std::runtime_error("binding failed");
}

void Waiter::onStart() { startRoutine(Run()); }

// The frame number in each line lets a test work out how long each wait took. "done" comes a frame
// after "waited", whichever clock was used.
inv::Routine Waiter::Run() {
    Journal::add(name() + ":begin@" + std::to_string(inv::Time::frameCount()));
    if (realtime) {
        co_await inv::WaitRealSeconds{seconds};
    } else {
        co_await inv::WaitSeconds{seconds};
    }
    Journal::add(name() + ":waited@" + std::to_string(inv::Time::frameCount()));
    co_await inv::NextFrame{};
    Journal::add(name() + ":done@" + std::to_string(inv::Time::frameCount()));
}

void Waiter::describe(inv::ComponentTypeBuilder<Waiter>& type) {
    type.field("seconds", &Waiter::seconds).field("realtime", &Waiter::realtime);
}

// Counts before throwing, so the failing frame is included and later frames show whether updates
// go on. A file that starts updates at 1 or more gets no throw.
void Thrower::onFrame() {
    ++updates;
    if (updates == 1) throw std::runtime_error("boom from " + name());
}

void Thrower::describe(inv::ComponentTypeBuilder<Thrower>& type) { type.field("updates", &Thrower::updates); }

namespace {
// Records the line it is about to throw from: the assignment's own line plus 1 for the platform
// error, plus 2 for the other. The three statements must stay on consecutive lines, with nothing
// inserted between them.
[[gnu::noinline]] void failDeepInside(bool platformError) {
    DeepThrower::frameThrowLine = __LINE__ + (platformError ? 1 : 2);
    if (platformError) throw inv::PlatformError("deep platform failure");
    throw std::runtime_error("deep failure");
}
[[gnu::noinline]] void callTheFailingPart(bool platformError) {
    failDeepInside(platformError);
    asm volatile("" ::: "memory"); // not a tail call
}
} // namespace

int DeepThrower::frameThrowLine = 0;
int DeepThrower::routineThrowLines[2] = {0, 0};

void DeepThrower::onStart() {
    if (routineLine) startRoutine(FailLater());
}

// thrown is set before the call because the call doesn't return; set afterwards, it would stay
// false and every frame would throw again.
void DeepThrower::onFrame() {
    if (routineLine || thrown) return;
    thrown = true;
    callTheFailingPart(platformError);
}

// Throws after one frame for routineLine 1 and after two for 2; other values run to the end. Each
// recorded number is the next line's, so each pair must stay together.
inv::Routine DeepThrower::FailLater() {
    co_await inv::NextFrame{};
    routineThrowLines[0] = __LINE__ + 1;
    if (routineLine == 1) throw std::runtime_error("routine failure 1");
    co_await inv::NextFrame{};
    routineThrowLines[1] = __LINE__ + 1;
    if (routineLine == 2) throw std::runtime_error("routine failure 2");
    co_await inv::NextFrame{};
}

void DeepThrower::describe(inv::ComponentTypeBuilder<DeepThrower>& type) {
    type.field("routineLine", &DeepThrower::routineLine).field("platformError", &DeepThrower::platformError);
}

void Ticker::describe(inv::ComponentTypeBuilder<Ticker>& type) { type.field("phase", &Ticker::phase); }

} // namespace testing_components


void registerTestOnlyTypes() {
    registerRenderTestComponents();
    registerCameraRigTestComponents();
    registerAudioTestComponents();
    registerPhysicsTestComponents();
    registerTweenTestComponents();
    inv::registerComponentType<testing_components::Recorder>("Recorder");
    inv::registerComponentType<testing_components::EarlyRecorder>("EarlyRecorder");
    inv::registerComponentType<testing_components::Linker>("Linker");
    inv::registerComponentType<testing_components::Waiter>("Waiter");
    inv::registerComponentType<testing_components::Thrower>("Thrower");
    inv::registerComponentType<testing_components::Ticker>("Ticker");
    inv::registerComponentType<testing_components::DeepThrower>("DeepThrower");
}
