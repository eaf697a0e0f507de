// Routines resumed once per frame: waits, time scale 0, ownership and exceptions.

#include "tests/support/Harness.h"
#include "tests/platform/TestComponents.h"

#include "platform/core/Engine.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

using namespace inv;
using harness::anyObject;
using harness::FixtureSession;
using testing_components::Journal;

namespace {

// Test component whose routines record progress in plain fields, so a test can read how far each
// one got between steps.
class Counter : public Component {
public:
    int resumed = 0;
    bool finished = false;
    bool flag = false;
    // Awaited three times by Reuse, so each co_await has to begin a fresh half second instead of
    // counting as already elapsed.
    WaitSeconds reusable{0.5f};

    Routine Reuse() {
        for (int i = 0; i < 3; ++i) {
            co_await reusable;
            ++resumed;
        }
        finished = true;
    }
    Routine Until() {
        // The lambda reads flag through this on each poll, so the routine must not outlive its
        // component.
        co_await WaitUntil{[this] { return flag; }};
        finished = true;
    }
    Routine Throws() {
        // Waiting first makes the throw happen during a later frame's resume, not inside the
        // startRoutine call.
        co_await NextFrame{};
        throw std::runtime_error("routine failure");
    }
    Routine Immediate() {
        ++resumed; // runs inside startRoutine, before the first wait
        co_await NextFrame{};
        ++resumed;
    }
};

TEST(Routines, ScaledWaitsStandStillAtTimeScaleZeroWhileRealtimeWaitsGoOn) {
    Journal::clear();
    FixtureSession s("Routines");
    s.step(30); // Start ran in frame 1
    Time::setTimeScale(0);
    // Frames 31 to 130 are frozen. The scaled wait has used 29 frames (2 to 30) and needs 31 more,
    // which puts its end at frame 161.
    s.step(100);
    EXPECT_EQ(Journal::indexOf("Scaled:waited@61"), -1);
    EXPECT_NE(Journal::indexOf("Real:waited@61"), -1) << "real-time waits ignore the time scale";
    Time::setTimeScale(1);
    s.step(40);
    EXPECT_NE(Journal::indexOf("Scaled:begin@1"), -1);
    EXPECT_NE(Journal::indexOf("Scaled:waited@161"), -1) << "1 s of scaled time: 60 frames plus the 100 frozen ones";
    EXPECT_NE(Journal::indexOf("Scaled:done@162"), -1);
    EXPECT_EQ(s.engine().routineCount(), 0u);
}

TEST(Routines, RoutinesEndWithTheirOwnerAndWaitObjectsCanBeReused) {
    FixtureSession s("Plain");
    SceneObject& o = s.engine().createObject("Owner");
    auto& c = o.addComponent<Counter>();
    c.startRoutine(c.Reuse());
    // 0.5 s is 30 frames, so this covers one wait and the next 60 frames cover the other two.
    s.step(30);
    EXPECT_EQ(c.resumed, 1);
    s.step(60);
    EXPECT_EQ(c.resumed, 3);
    EXPECT_TRUE(c.finished);

    // Runs up to its first wait at once.
    c.resumed = 0;
    c.startRoutine(c.Immediate());
    EXPECT_EQ(c.resumed, 1);
    s.step();
    EXPECT_EQ(c.resumed, 2);

    // Deactivating the owner's object ends its routines for good.
    c.finished = false;
    c.startRoutine(c.Until());
    o.setActive(false);
    c.flag = true;
    // The flag is already true here, so a routine that had only been paused would finish within
    // the next steps and fail the check.
    o.setActive(true);
    s.step(3);
    EXPECT_FALSE(c.finished);
    EXPECT_EQ(s.engine().routineCount(), 0u);

    // A condition is polled each frame.
    c.flag = false;
    c.startRoutine(c.Until());
    s.step(5);
    EXPECT_FALSE(c.finished);
    c.flag = true;
    s.step();
    EXPECT_TRUE(c.finished);

    // Destroying the owner ends them too; nothing runs on freed memory (ASan watches).
    c.flag = false;
    c.finished = false;
    c.startRoutine(c.Until());
    // From here on only the engine's count is checked, because c and o refer to destroyed objects.
    destroy(&o);
    s.step(2);
    EXPECT_EQ(s.engine().routineCount(), 0u);
}

TEST(Routines, AnExceptionEndsOnlyThatRoutineAndIsLogged) {
    FixtureSession s("Plain");
    SceneObject& o = s.engine().createObject("Owner");
    auto& c = o.addComponent<Counter>();
    c.startRoutine(c.Throws());
    c.startRoutine(c.Reuse());
    // 40 frames lie between the first wait's end at 30 and the second's at 60, hence exactly one
    // resume.
    s.step(40);
    EXPECT_EQ(c.resumed, 1) << "the other routine goes on";
    bool logged = false;
    // One single record must carry the exception text, the owner's name and a stack trace.
    for (const auto& rec : Log::history())
        logged = logged || (rec.type == LogType::Exception && rec.message.find("routine failure") != std::string::npos &&
                            rec.message.find("Owner") != std::string::npos && !rec.stackTrace.empty());
    EXPECT_TRUE(logged);
}

TEST(Routines, StartingOnAnInactiveObjectIsRefusedWithAWarning) {
    FixtureSession s("Plain");
    SceneObject& o = s.engine().createObject("Sleeper");
    auto& c = o.addComponent<Counter>();
    o.setActive(false);
    c.startRoutine(c.Immediate());
    // Immediate increments before its first wait, so 0 shows that its body never began.
    EXPECT_EQ(c.resumed, 0);
    // ASSERT leaves the test here, since back() on an empty history would be undefined.
    ASSERT_FALSE(Log::history().empty());
    EXPECT_EQ(Log::history().back().type, LogType::Warning);
}

} // namespace
