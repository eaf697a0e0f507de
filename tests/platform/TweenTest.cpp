// Tweens: easing curves, delays, time scale, targets that die, handles, and the
// kill-all that completes every running tween before it kills them all.

#include "platform/core/FieldReflection.h"
#include "tests/support/Harness.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/animation/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace inv;
using harness::FixtureSession;

namespace tween_test {

// The decorative pulse: grow to scaleAmount times, shrink back, again, each half a chain link.
class ScalePulse : public Component {
public:
    // Despite its name this is a duration: it is passed as the seconds of each half, so a larger
    // number gives a slower pulse.
    float speed = 0;
    float scaleAmount = 1;
    Vec3 startScale, endScale;
    void onStart() override {
        // Both ends are taken once, from the scale at start. Each half then tweens to an absolute
        // scale, so repeated cycles cannot drift.
        startScale = transform().localScale();
        endScale = startScale * scaleAmount;
        Perform();
    }
    // The loop lives only in the completion callbacks: growing completes and starts the shrink,
    // whose completion calls this method again. Kill the current tween without completing it, or
    // kill the one its completion has just started, and the pulse is over for good.
    void Perform() {
        // The callbacks hold a bare this. They rely on a tween being dropped together with the
        // object whose transform it moves, which the destroyed-target test below checks.
        Tween::scale(transform(), endScale, speed).onComplete([this] {
            Tween::scale(transform(), startScale, speed).onComplete([this] { Perform(); });
        });
    }
    static void describe(ComponentTypeBuilder<ScalePulse>& type) {
        type.field("speed", &ScalePulse::speed).field("scaleAmount", &ScalePulse::scaleAmount);
    }
};

// Like a button glow: switching it off completes and kills every tween of the game.
class KillAllOnDisable : public Component {
public:
    // Runs inside the setEnabled(false) call, so the tests can check the outcome on the next line
    // without stepping a frame.
    void onDisable() override { Tween::killAll(true); }
};

// The now-playing slide: in over 1 s, held 2 s, out over 2 s, then the button shows again.
class SlidePanel : public Component {
public:
    Ref<SceneObject> musicButton;
    void AnimateIn() {
        // The button stays hidden until the slide-out completes. If that tween is killed first,
        // nothing here shows the button again.
        musicButton->setActive(false);
        Tween::moveLocalX(transform(), -370, 1).onComplete([this] { AnimateOut(); });
    }
    void AnimateOut() {
        Tween::moveLocalX(transform(), -580, 2).setDelay(2).onComplete([this] { musicButton->setActive(true); });
    }
    static void describe(ComponentTypeBuilder<SlidePanel>& type) { type.field("musicButton", &SlidePanel::musicButton); }
};

} // namespace tween_test

// Outside the unnamed namespace, so it has external linkage and another file can call it.
void registerTweenTestComponents() {
    inv::registerComponentType<tween_test::ScalePulse>("TestScalePulse");
    inv::registerComponentType<tween_test::KillAllOnDisable>("TestKillAllOnDisable");
    inv::registerComponentType<tween_test::SlidePanel>("TestSlidePanel");
}

namespace {

using tween_test::KillAllOnDisable;
using tween_test::ScalePulse;
using tween_test::SlidePanel;

// A float that tweens read and write, and a journal of what their callbacks saw.
struct Value {
    float v = 0;
    std::vector<std::string> log;
    // The callbacks capture this, so the Value must stay at its address for as long as the tween
    // runs. The name is captured by copy because the callbacks run after the argument is gone. A
    // tween holds one callback of each kind: calling onUpdate or onComplete again on the returned
    // handle replaces the one set here, and some kill-all cases depend on that.
    TweenRef to(float end, float seconds, const std::string& name) {
        return Tween::to([this] { return v; }, [this](float x) { v = x; }, end, seconds)
            .setEase(Ease::Linear)
            .onUpdate([this, name] { log.push_back(name + " update " + fmt(v)); })
            .onComplete([this, name] { log.push_back(name + " complete"); });
    }
    // Rounds to three decimals so that small float errors do not reach the expected strings:
    // 4.99998 prints as "5" and 0.16667 as "0.167".
    static std::string fmt(float x) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", std::round(x * 1000) / 1000);
        return buf;
    }
};

TEST(Tweens, EasingCurvesAtStartMiddleAndEnd) {
    struct Case {
        Ease ease;
        float half;
    };
    const float sq = std::sqrt(0.5f);
    // An In curve is its Out curve turned by 180 degrees, so their middle values add up to 1: 0.25
    // + 0.75 for quad, -0.0876975 + 1.0876975 for back. By the same symmetry the InOut curves pass
    // through 0.5.
    const Case cases[] = {
        {Ease::Linear, 0.5f},           {Ease::InQuad, 0.25f},          {Ease::OutQuad, 0.75f},
        {Ease::InOutQuad, 0.5f},        {Ease::InCubic, 0.125f},        {Ease::OutCubic, 0.875f},
        {Ease::InOutCubic, 0.5f},       {Ease::InSine, 1.0f - sq},      {Ease::OutSine, sq},
        {Ease::InOutSine, 0.5f},        {Ease::InBack, -0.0876975f},    {Ease::OutBack, 1.0876975f},
        {Ease::InOutBack, 0.5f},        {Ease::InBounce, 0.234375f},    {Ease::OutBounce, 0.765625f},
        {Ease::InOutBounce, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(easeName(c.ease));
        EXPECT_NEAR(easeValue(c.ease, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(easeValue(c.ease, 0.5f), c.half, 1e-5f);
        EXPECT_NEAR(easeValue(c.ease, 1.0f), 1.0f, 1e-6f);
    }
    // The bounces touch the end value at each bounce and never leave [0, 1].
    for (float t = 0; t <= 1.0f; t += 0.01f) {
        EXPECT_GE(easeValue(Ease::OutBounce, t), -1e-6f);
        EXPECT_LE(easeValue(Ease::OutBounce, t), 1.0f + 1e-6f);
        EXPECT_GE(easeValue(Ease::InOutBounce, t), -1e-6f);
        EXPECT_LE(easeValue(Ease::InOutBounce, t), 1.0f + 1e-6f);
    }
    // The first bounce lands at t = 1 / 2.75, about 0.364, and already touches the end value
    // there.
    EXPECT_NEAR(easeValue(Ease::OutBounce, 1.0f / 2.75f), 1.0f, 1e-5f);
}

TEST(Tweens, DefaultEasingIsOutQuadAndTheEndValueIsExact) {
    FixtureSession s("Plain");
    EXPECT_EQ(Tween::defaultEase(), Ease::OutQuad);
    float v = 0;
    int completions = 0;
    Tween::to([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f).onComplete([&] { ++completions; });
    // A frame is 1/60 s, so 30 of them are half of the tween. OutQuad gives 1 - 0.5 * 0.5 = 0.75
    // there, hence 7.5 of 10.
    s.step(30);
    EXPECT_NEAR(v, 7.5f, 1e-3f) << "half-way through OutQuad";
    s.step(30);
    // Compared exactly: the last frame has to write the end value itself, not an interpolation
    // that lands a rounding error beside it.
    EXPECT_EQ(v, 10.0f);
    EXPECT_EQ(completions, 1);
    s.step(30);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST(Tweens, DelayWaitsAndTheStartValueIsReadWhenTheTweenFirstRuns) {
    FixtureSession s("Plain");
    Value value;
    value.v = 0;
    TweenRef t = value.to(10, 1, "t").setDelay(0.5f);
    s.step(15);
    value.v = 4; // changed during the delay: the tween must start from here
    s.step(14);
    EXPECT_EQ(value.v, 4.0f);
    EXPECT_TRUE(value.log.empty()) << "no updates during the delay";
    // One frame to finish the 30 of the delay, then 30 of the run. Half-way from 4 to 10 is 7; a
    // start value read when the tween was made would give 5.
    s.step(31); // 0.5 s into the run, linear
    EXPECT_NEAR(value.v, 7.0f, 1e-3f);
    s.step(30);
    EXPECT_EQ(value.v, 10.0f);
    EXPECT_FALSE(t.isActive());
    EXPECT_THROW(value.to(1, 1, "bad").setDelay(-1), std::invalid_argument);
    // NaN is worth its own check, since NaN < 0 is false and a plain test for negative lengths
    // would let it pass.
    EXPECT_THROW(value.to(1, NAN, "bad"), std::invalid_argument);
}

TEST(Tweens, ZeroLengthTweenCompletesOnTheNextUpdateNotInsideTheCall) {
    FixtureSession s("Plain");
    Value value;
    value.v = 1;
    TweenRef t = value.to(5, 0, "zero");
    EXPECT_EQ(value.v, 1.0f);
    // Nothing may run inside the creating call, because the caller is still chaining callbacks
    // onto the returned handle.
    EXPECT_TRUE(value.log.empty());
    EXPECT_TRUE(t.isActive());
    s.step();
    EXPECT_EQ(value.v, 5.0f);
    EXPECT_EQ(value.log, (std::vector<std::string>{"zero update 5", "zero complete"}));
    EXPECT_FALSE(t.isActive());
}

TEST(Tweens, TimeScaleZeroFreezesTweensAndDelaysUnlessTheyIgnoreIt) {
    FixtureSession s("Plain");
    float a = 0, b = 0, c = 0;
    Tween::to([&] { return a; }, [&](float x) { a = x; }, 1.0f, 1.0f).setEase(Ease::Linear);
    Tween::to([&] { return b; }, [&](float x) { b = x; }, 1.0f, 1.0f).setEase(Ease::Linear).setDelay(0.25f);
    Tween::to([&] { return c; }, [&](float x) { c = x; }, 1.0f, 1.0f).setEase(Ease::Linear).setIgnoreTimeScale();
    s.step(30);
    EXPECT_NEAR(a, 0.5f, 1e-4f);
    EXPECT_NEAR(b, 0.25f, 1e-4f);
    Time::setTimeScale(0);
    // Two real seconds in which no scaled time passes: a and b stand still, while c ignores the
    // scale and reaches its end.
    s.step(120);
    EXPECT_NEAR(a, 0.5f, 1e-4f);
    EXPECT_NEAR(b, 0.25f, 1e-4f);
    EXPECT_EQ(c, 1.0f) << "an unscaled tween runs on";
    Time::setTimeScale(1);
    s.step(15);
    EXPECT_NEAR(a, 0.75f, 1e-4f) << "goes on from where it stood";
}

TEST(Tweens, ATweenWhoseTargetIsDestroyedEndsWithoutTouchingIt) {
    FixtureSession s("Plain");
    SceneObject& box = s.engine().createObject("Box");
    struct Holder : Component {
        float alpha = 1;
    };
    auto& holder = box.addComponent<Holder>();
    Holder* raw = &holder; // dangles once the object goes: the tween must never use it then
    bool scaleCallbacks = false, floatCallbacks = false;
    TweenRef scale = Tween::scale(box.transform(), 3.0f, 1.0f)
                         .onUpdate([&] { scaleCallbacks = true; })
                         .onComplete([&] { scaleCallbacks = true; });
    // Tween::to sees only two lambdas and cannot know which object they touch. setTarget ties the
    // tween to the holder; without it the getter and setter would go on using raw after the object
    // is freed.
    TweenRef fade = Tween::to([raw] { return raw->alpha; }, [raw](float a) { raw->alpha = a; }, 0.0f, 1.0f)
                        .setTarget(&holder)
                        .onComplete([&] { floatCallbacks = true; });
    s.step(10);
    EXPECT_GT(box.transform().localScale().x, 1.0f);
    destroy(&box);
    s.step(); // destroyed at the end of this frame, after the tweens ran once more
    // The earlier frames rightly set this flag through onUpdate, so it is cleared before the
    // frames that count. floatCallbacks needs no reset: only a completion sets it, and the fade is
    // just 11 frames into its 60.
    scaleCallbacks = false;
    s.step(120);
    EXPECT_FALSE(scaleCallbacks);
    EXPECT_FALSE(floatCallbacks);
    EXPECT_FALSE(scale.isActive());
    EXPECT_FALSE(fade.isActive());
    EXPECT_EQ(Tween::activeCount(), 0);
}

TEST(Tweens, HandlesKillCompleteAndNeverReachALaterTweenInTheSameSlot) {
    FixtureSession s("Plain");
    Value value;
    TweenRef first = value.to(10, 1, "first");
    s.step(30);
    first.kill();
    EXPECT_FALSE(first.isActive());
    EXPECT_NEAR(value.v, 5.0f, 1e-3f) << "a plain kill leaves the value where it stands";
    // A killed tween gives up its slot in the next update, not inside kill(). The stale calls
    // below mean something only once second can take that same slot.
    s.step(); // the slot is free now
    TweenRef second = value.to(20, 1, "second");
    first.kill();
    first.complete();
    // If this reached second, it would replace the callback that logs "second complete", and the
    // journal check below would find "stale" instead.
    first.onComplete([&] { value.log.push_back("stale"); });
    EXPECT_TRUE(second.isActive()) << "a stale handle must not reach the tween that took its slot";
    value.log.clear();
    // complete() works at once, without a frame: the value jumps to its end, then the update and
    // the completion callbacks run, and the handle goes inactive.
    second.complete();
    EXPECT_EQ(value.v, 20.0f);
    EXPECT_EQ(value.log, (std::vector<std::string>{"second update 20", "second complete"}));
    EXPECT_FALSE(second.isActive());
    EXPECT_FALSE(TweenRef{}.isActive());
}

TEST(Tweens, TransformTweensMoveOnlyWhatTheyName) {
    FixtureSession s("Plain");
    SceneObject& parent = s.engine().createObject("Parent");
    parent.transform().setPosition({100, 0, 0});
    SceneObject& panel = s.engine().createObject("Panel", &parent.transform());
    panel.transform().setLocalPosition({-580, 40, 2});
    Tween::moveLocalX(panel.transform(), -370, 1).setEase(Ease::Linear);
    Tween::scale(panel.transform(), Vec3{2, 3, 1}, 0.5f);
    Color tint{0, 0, 0, 0};
    Tween::to([&] { return tint; }, [&](Color c) { tint = c; }, Color{1, 0.5f, 0.25f, 1}, 1.0f).setEase(Ease::Linear);
    s.step(30);
    // Only y changes here, from 40 to 7. A move tween that remembered the whole position from its
    // start would put y back to 40 on the next frame.
    panel.transform().setLocalPosition({panel.transform().localPosition().x, 7, 2}); // someone else moves y
    s.step(30);
    EXPECT_EQ(panel.transform().localPosition(), (Vec3{-370, 7, 2}));
    EXPECT_EQ(panel.transform().localScale(), (Vec3{2, 3, 1}));
    EXPECT_EQ(tint, (Color{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(panel.transform().position().x, -270.0f);
}

TEST(Tweens, ACallbackThatThrowsIsLoggedAndEndsOnlyItsOwnTween) {
    FixtureSession s("Plain");
    float a = 0, b = 0;
    TweenRef bad = Tween::to([&] { return a; }, [&](float) { throw std::runtime_error("setter failed"); }, 1.0f, 1.0f);
    TweenRef good = Tween::to([&] { return b; }, [&](float x) { b = x; }, 1.0f, 1.0f);
    // Two frames, not one: a tween that outlived its exception would throw again in the second and
    // be logged twice.
    s.step(2);
    EXPECT_FALSE(bad.isActive());
    EXPECT_TRUE(good.isActive());
    int exceptions = 0;
    for (const LogRecord& r : Log::history())
        if (r.type == LogType::Exception && r.message.find("setter failed") != std::string::npos) ++exceptions;
    EXPECT_EQ(exceptions, 1) << "logged once, not every frame";
    s.step(60);
    EXPECT_EQ(b, 1.0f);
}

// ---- the kill-all ----

struct KillAllCase {
    const char* name;
    bool complete;
    int framesBefore;
    // Starts the tweens; returns nothing, logs through `value`.
    std::function<void(FixtureSession&, Value&)> setup;
    float valueAfter;
    // Only what is written during the killAll call itself; entries from the frames before it are
    // cleared first.
    std::vector<std::string> logDuringKill;
};

TEST(TweenKillAll, CompletesWhatRunsAndKillsWhatTheCompletionsStart) {
    const KillAllCase cases[] = {
        {"a running tween jumps to its end and runs both callbacks", true, 30,
         [](FixtureSession&, Value& v) { v.to(10, 1, "a"); }, 10, {"a update 10", "a complete"}},
        {"without completion nothing runs and the value stays", false, 30,
         [](FixtureSession&, Value& v) { v.to(10, 1, "a"); }, 5, {}},
        {"the next link of a chain, started by a completion during the kill-all, is killed unrun", true, 30,
         [](FixtureSession&, Value& v) {
             // This replaces the completion that Value::to attached, so it has to log "a complete"
             // itself.
             v.to(10, 1, "a").onComplete([&v] {
                 v.log.push_back("a complete");
                 v.to(0, 1, "b");
                 // Zero length is no exemption from being killed unrun. Had b or c been completed
                 // as well, the value would end at 0 or -5 rather than 10.
                 v.to(-5, 0, "zero-length c");
             });
         },
         10, {"a update 10", "a complete"}},
        {"a delayed tween that has not started yet skips its delay and completes", true, 30,
         [](FixtureSession&, Value& v) { v.to(10, 1, "late").setDelay(5); }, 10, {"late update 10", "late complete"}},
        {"a tween on a destroyed object ends without a trace", true, 1,
         [](FixtureSession& s, Value& v) {
             SceneObject& o = s.engine().createObject("Doomed");
             // The single frame before the kill-all moves the value by 10 / 60. After that the
             // target is gone, so completing must not carry the value on to 10.
             v.to(10, 1, "doomed").setTarget(&o);
             destroy(&o); // freed at the end of the first frame, before the kill-all notices
         },
         10.0f / 60.0f, {}},
        {"the update callback sees the end value, before the completion", true, 10,
         [](FixtureSession&, Value& v) {
             v.to(3, 1, "a").onUpdate([&v] { v.log.push_back("saw " + Value::fmt(v.v)); });
         },
         3, {"saw 3", "a complete"}},
        {"tweens complete in the order they were made; a finished one is left alone", true, 65,
         [](FixtureSession&, Value& v) {
             // Ends at frame 60, before the kill-all at 65. The other two tweens write the same
             // value, and 8 stands because second completes last.
             v.to(1, 1, "done before");
             v.to(7, 4, "first");
             v.to(8, 4, "second");
         },
         8, {"first update 7", "first complete", "second update 8", "second complete"}},
        {"a completion that calls the kill-all again completes every other tween once", true, 30,
         [](FixtureSession&, Value& v) {
             v.to(10, 1, "outer").onComplete([&v] {
                 v.log.push_back("outer complete");
                 // The inner call must leave outer alone, as it is already completing, and it
                 // completes other. Back in the first kill-all, other must not be completed a
                 // second time.
                 Tween::killAll(true);
             });
             v.to(20, 2, "other");
         },
         20, {"outer update 10", "outer complete", "other update 20", "other complete"}},
    };
    for (const KillAllCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureSession s("Plain");
        Value value;
        c.setup(s, value);
        s.step(c.framesBefore);
        value.log.clear();
        Tween::killAll(c.complete);
        EXPECT_EQ(value.log, c.logDuringKill);
        EXPECT_EQ(Tween::activeCount(), 0);
        const float atKill = value.v;
        EXPECT_NEAR(atKill, c.valueAfter, 1e-3f);
        value.log.clear();
        // Long enough for a survivor to show itself, even the tween with the 5 s delay: it was
        // made 30 frames earlier and would start updating about 300 frames after that.
        s.step(300);
        // front() on an empty vector is undefined, but gtest evaluates the message only when the
        // check fails, and then the log has an entry.
        EXPECT_TRUE(value.log.empty()) << "nothing runs after the kill-all: " << value.log.front();
        EXPECT_EQ(value.v, atKill);
    }
}

TEST(TweenKillAll, ASwitchedOffGlowStopsThePulseOnTheEndOfTheHalfThatRan) {
    struct Case {
        int frames;
        float scale;
    };
    // Halves of 0.5 s: growing in frames 1-30, shrinking in 31-60.
    for (const Case c : {Case{15, 2.0f}, Case{45, 1.0f}, Case{75, 2.0f}}) {
        SCOPED_TRACE(c.frames);
        FixtureSession s("Tweens");
        Transform& pulse = SceneObject::find("Pulse")->transform();
        s.step(c.frames);
        // Shows that the pulse is in mid-half, so the equality after the kill-all can only come
        // from a jump to the end.
        EXPECT_NE(pulse.localScale().x, c.scale);
        // Completes the running half, whose callback starts the next one; the same kill-all then
        // kills that one unrun.
        SceneObject::find("Glow")->getComponent<KillAllOnDisable>()->setEnabled(false);
        EXPECT_EQ(pulse.localScale(), (Vec3{c.scale, c.scale, c.scale}));
        s.step(120);
        EXPECT_EQ(pulse.localScale(), (Vec3{c.scale, c.scale, c.scale})) << "the pulse never starts again";
    }
}

TEST(TweenKillAll, PulseKeepsItsTimingAcrossChainedHalves) {
    FixtureSession s("Tweens");
    Transform& pulse = SceneObject::find("Pulse")->transform();
    // Exact values at frames 30, 60 and 90 leave no room for a lost frame: if a link began one
    // frame late, the shrink would still be short of 1 at frame 60.
    s.step(30);
    EXPECT_EQ(pulse.localScale().x, 2.0f) << "grown after 0.5 s";
    s.step(30);
    EXPECT_EQ(pulse.localScale().x, 1.0f) << "back after 1 s";
    s.step(30);
    EXPECT_EQ(pulse.localScale().x, 2.0f);
}

TEST(TweenKillAll, NowPlayingSlideHitDuringEachPhase) {
    struct Case {
        const char* phase;
        // The slide-in takes frames 1-60, the hold lasts to 180 and the slide-out to 300, so 30,
        // 90 and 240 fall into different phases.
        int frames;
        float x;
        // Only the slide-out's completion shows the button. In the first case that tween is killed
        // unrun, so the button stays hidden.
        bool buttonShown;
    };
    const Case cases[] = {
        {"sliding in: ends in view, its slide-out is killed", 30, -370, false},
        {"held: the delayed slide-out completes", 90, -580, true},
        {"sliding out", 240, -580, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        FixtureSession s("Tweens");
        SceneObject* panel = SceneObject::find("Panel");
        SceneObject* button = SceneObject::find("Music Button");
        panel->getComponent<SlidePanel>()->AnimateIn();
        EXPECT_FALSE(button->activeSelf());
        s.step(c.frames);
        SceneObject::find("Glow")->getComponent<KillAllOnDisable>()->setEnabled(false);
        EXPECT_EQ(panel->transform().localPosition(), (Vec3{c.x, 40, 0}));
        EXPECT_EQ(button->activeSelf(), c.buttonShown);
        // Longer than the whole 300-frame timetable, so a tween that survived would have moved the
        // panel or shown the button by now.
        s.step(400);
        EXPECT_EQ(panel->transform().localPosition().x, c.x);
        EXPECT_EQ(button->activeSelf(), c.buttonShown);
    }
}

TEST(TweenKillAll, UndisturbedSlideFollowsItsTimetable) {
    FixtureSession s("Tweens");
    SceneObject* panel = SceneObject::find("Panel");
    SceneObject* button = SceneObject::find("Music Button");
    panel->getComponent<SlidePanel>()->AnimateIn();
    s.step(60);
    EXPECT_EQ(panel->transform().localPosition().x, -370.0f);
    s.step(120);
    EXPECT_NEAR(panel->transform().localPosition().x, -370.0f, 1e-3f) << "held until 3 s";
    EXPECT_FALSE(button->activeSelf());
    // One frame more than the 2 s slide needs, which leaves room for rounding in the summed frame
    // times.
    s.step(121);
    EXPECT_EQ(panel->transform().localPosition().x, -580.0f);
    EXPECT_TRUE(button->activeSelf());
}

} // namespace
