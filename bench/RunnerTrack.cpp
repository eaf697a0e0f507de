// The runner-track workload: a game-shaped scene made of the engine's own objects, transforms, bodies,
// colliders, trigger handlers and per-frame components, stepped frame after frame by Engine::frame, as the
// game is. Other engines run the very same workload, so the figures it prints can be set side by side.
//
//   runner_track [N] [--render] [--expect NAME=VALUE[:TOLERANCE]]...
//
// Prints, after N frames (20,000 by default):
//   frames=N wall_ms=T ms_per_frame=X
//   engine=invertia variant=headless setup_ms=S coins=C obstacle_hits=O runner_x=X runner_y=Y recycles=R ...
// and, on standard error, how many heap allocations the frame loop made. Each --expect checks one printed
// value (or "allocations") and makes the exit status 1 when it is off; the smoke test runs it that way.
//
// --render draws every frame into a real 1280x720 window, back to back (no vsync, no sleep): every part,
// decoration and the runner carry a sprite of one 4x4 white texture, and the main camera follows the
// runner on x. Standard error then also names SDL's video driver and renderer (SDL_VIDEODRIVER and
// SDL_RENDER_DRIVER choose them). Without a window to be had it exits with status 3.

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Registration.h"
#include "platform/core/Time.h"
#ifndef RUNNER_TRACK_HEADLESS_ONLY
#include "platform/render/Camera.h"
#include "platform/render/RenderModule.h"
#include "platform/render/Registration.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/window/SdlWindow.h"
#else
#include <climits>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// ---- counting heap allocations ----------------------------------------------------------------------

namespace {
bool g_countAllocations = false;
long g_allocations = 0;

void* allocate(std::size_t size) {
    if (g_countAllocations) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using inv::SceneObject;
using inv::Vec2;
using inv::Vec3;

// World units, y up; the workload's numbers.
constexpr int kSegments = 40;
constexpr double kSegmentStride = 19.8; // 20 long, starting 0.2 before the previous one ends
constexpr double kFirstStart = -10.0;
constexpr int kDecor = 200;
constexpr float kGravity = -30.0f;
constexpr int kTapEvery = 45;
constexpr float kTopSpeed = 10.0f;
constexpr double kCoinAway = 2.0;
constexpr double kRecycleBehind = 100.0;

// Collision layers: solid surfaces, the runner, sensors.
constexpr int kSolidLayer = 0, kRunnerLayer = 1, kSensorLayer = 2;

struct RunStats {
    int coins = 0;
    int obstacleHits = 0;
    int recycles = 0;
    int stalledFrames = 0;
};

// ---- how a variant shows the world ----

// The headless variant shows nothing. A drawing variant gives every part a sprite of one small white texture
// and a camera that follows the runner on x; the parts are the same either way.
class Presentation {
public:
    virtual ~Presentation() = default;
    virtual const char* name() const = 0;
    virtual void show(SceneObject& part, Vec2 size) = 0;
    virtual void follow(SceneObject& runner) = 0;
};

class Headless final : public Presentation {
public:
    const char* name() const override { return "headless"; }
    void show(SceneObject&, Vec2) override {}
    void follow(SceneObject&) override {}
};

#ifndef RUNNER_TRACK_HEADLESS_ONLY
// Keeps the camera over the runner on x; late, so it sees where this frame's physics step left the runner.
class FollowX final : public inv::Component {
public:
    inv::Transform* target = nullptr;
    void onLateFrame() override {
        const Vec3 at = transform().position();
        transform().setPosition({target->position().x, at.y, at.z});
    }
};

class Drawn final : public Presentation {
public:
    explicit Drawn(inv::Engine& engine)
        : engine_(engine),
          texture_(std::make_shared<inv::Texture>("White", 4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255))) {}
    const char* name() const override { return "render"; }
    void show(SceneObject& part, Vec2 size) override { part.addComponent<inv::SpriteRenderer>().sprite = spriteOf(size); }
    void follow(SceneObject& runner) override {
        SceneObject& cam = engine_.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 0, -10});
        // Twelve units high, so the floor and ceiling (their inner faces at y = -5 and +5) are in view.
        cam.addComponent<inv::Camera>().orthographicSize = 6;
        cam.addComponent<FollowX>().target = &runner.transform();
    }

private:
    // The whole texture's width (or height) stretched to the part's longer side: a 20x1 floor is the
    // texture's 4 x 0.2 texels at 0.2 texels per unit. One sprite per size, all of the one texture.
    std::shared_ptr<inv::Sprite> spriteOf(Vec2 size) {
        for (const auto& [s, sprite] : sprites_)
            if (s.x == size.x && s.y == size.y) return sprite;
        const float side = static_cast<float>(texture_->width());
        const float longer = std::max(size.x, size.y);
        const inv::Rect rect{0, 0, side * size.x / longer, side * size.y / longer};
        auto sprite = inv::Sprite::create(texture_, rect, {0.5f, 0.5f}, side / longer);
        sprites_.emplace_back(size, sprite);
        return sprite;
    }
    inv::Engine& engine_;
    std::shared_ptr<inv::Texture> texture_;
    std::vector<std::pair<Vec2, std::shared_ptr<inv::Sprite>>> sprites_;
};
#endif

// ---- the benchmark's components ----

class Coin;

// Owns the away coins' timers (step e).
class CoinTimers final : public inv::Component {
public:
    std::vector<Coin*> away;
    void onFrame() override;
};

class Coin final : public inv::Component {
public:
    RunStats* stats = nullptr;
    CoinTimers* timers = nullptr;
    Vec3 home;
    double timer = 0;
    bool isAway = false;
    void onTriggerEnter(inv::Collider& other) override {
        if (isAway || !other.compareTag("Player")) return;
        ++stats->coins;
        isAway = true;
        timer = kCoinAway;
        transform().setLocalPosition(home + Vec3(0, 100, 0));
        timers->away.push_back(this);
    }
    void comeBack() {
        isAway = false;
        transform().setLocalPosition(home);
    }
};

void CoinTimers::onFrame() {
    const double dt = inv::Time::deltaTime();
    for (std::size_t i = 0; i < away.size();) {
        Coin* c = away[i];
        c->timer -= dt;
        if (c->timer <= 0) {
            c->comeBack();
            away[i] = away.back();
            away.pop_back();
        } else {
            ++i;
        }
    }
}

class Obstacle final : public inv::Component {
public:
    RunStats* stats = nullptr;
    void onTriggerEnter(inv::Collider& other) override {
        if (other.compareTag("Player")) ++stats->obstacleHits;
    }
};

// The tap, the velocity, the speed ramp, and the stall count (steps a, b, f).
class Runner final : public inv::Component {
public:
    RunStats* stats = nullptr;
    inv::RigidBody* body = nullptr;
    float actualSpeed = 5.0f;
    float gravityScale = 1.0f;
    float speedThisStep = 0;
    float lastX = 0;
    long frame = 0;
    void onPhysicsStep() override {
        if (++frame % kTapEvery == 0) {
            gravityScale = -gravityScale;
            body->setGravityScale(gravityScale);
        }
        speedThisStep = actualSpeed;
        body->setVelocity(inv::Physics::gravity() * gravityScale + Vec2(actualSpeed, 0));
    }
    void onFrame() override {
        const float x = transform().position().x;
        // Caught on the side of the next floor box at a seam.
        if (x - lastX < 0.5f * speedThisStep * inv::Time::deltaTime()) ++stats->stalledFrames;
        lastX = x;
        actualSpeed = std::min(kTopSpeed, actualSpeed + 0.5f * inv::Time::deltaTime());
    }
};

// Sends segments far behind the runner to the end of the track (step g).
class Recycler final : public inv::Component {
public:
    RunStats* stats = nullptr;
    inv::Transform* runner = nullptr;
    std::vector<inv::Transform*> segments;
    std::vector<double> starts;
    double nextStart = kFirstStart + kSegmentStride * kSegments;
    void onFrame() override {
        const double x = runner->position().x;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (x - starts[i] <= kRecycleBehind) continue;
            starts[i] = nextStart;
            nextStart += kSegmentStride;
            segments[i]->setPosition({static_cast<float>(starts[i]), 0, 0});
            ++stats->recycles;
        }
    }
};

// A decoration that turns and bobs (step h); not physical.
class Decor final : public inv::Component {
public:
    double baseX = 0, baseY = 0, speed = 0, phase = 0;
    double angle = 0, t = 0, y = 0;
    void onFrame() override {
        const double dt = inv::Time::deltaTime();
        angle += speed * dt;
        t += dt;
        y = baseY + 0.1 * std::sin(3.0 * t + phase);
        transform().setLocalPosition({static_cast<float>(baseX), static_cast<float>(y), 0});
        transform().setLocalRotation(static_cast<float>(angle) * inv::kRadToDeg);
    }
};

// ---- set-up ----

struct World {
    RunStats stats;
    SceneObject* runner = nullptr;
    std::vector<Decor*> decor;
};

SceneObject& part(inv::Engine& engine, Presentation& view, inv::Transform& segment, const char* name, Vec2 at, Vec2 size,
                 bool sensor) {
    SceneObject& o = engine.createObject(name, &segment);
    o.setLayer(sensor ? kSensorLayer : kSolidLayer);
    o.transform().setLocalPosition({at.x, at.y, 0});
    auto& box = o.addComponent<inv::BoxCollider>();
    box.setSize(size);
    box.setIsTrigger(sensor);
    view.show(o, size);
    return o;
}

void build(inv::Engine& engine, Presentation& view, World& world) {
    inv::Physics::setGravity({0, kGravity});
    inv::Physics::setIterations(8, 3);
    // Solids and sensors meet only the runner.
    for (int a = 0; a < inv::Physics::kLayerCount; ++a)
        for (int b = a; b < inv::Physics::kLayerCount; ++b) inv::Physics::ignoreLayerCollision(a, b, true);
    inv::Physics::ignoreLayerCollision(kRunnerLayer, kSolidLayer, false);
    inv::Physics::ignoreLayerCollision(kRunnerLayer, kSensorLayer, false);

    SceneObject& track = engine.createObject("Track");
    auto& timers = track.addComponent<CoinTimers>();
    timers.away.reserve(3 * kSegments);

    SceneObject& runner = engine.createObject("Runner");
    world.runner = &runner;
    runner.setTag("Player");
    runner.setLayer(kRunnerLayer);
    runner.transform().setPosition({0, -4.5f, 0});
    auto& body = runner.addComponent<inv::RigidBody>();
    body.setFreezeRotation(true);
    body.setSleepingAllowed(false);
    runner.addComponent<inv::BoxCollider>().setSize({1, 1});
    auto& script = runner.addComponent<Runner>();
    script.stats = &world.stats;
    script.body = &body;
    script.lastX = 0;
    view.show(runner, {1, 1});
    view.follow(runner);

    // Added after the runner's script, so recycling sees the runner's place after this frame's ramp.
    auto& recycler = track.addComponent<Recycler>();
    recycler.stats = &world.stats;
    recycler.runner = &runner.transform();
    for (int i = 0; i < kSegments; ++i) {
        const double start = kFirstStart + kSegmentStride * i;
        SceneObject& segment = engine.createObject("Segment " + std::to_string(i), &track.transform());
        segment.transform().setPosition({static_cast<float>(start), 0, 0});
        inv::Transform& s = segment.transform();
        const bool even = i % 2 == 0;
        part(engine, view, s, "Floor", {10, -5.5f}, {20, 1}, false);
        part(engine, view, s, "Ceiling", {10, 5.5f}, {20, 1}, false);
        part(engine, view, s, "Obstacle", {15, even ? -4.5f : 4.5f}, {1, 1}, true)
            .addComponent<Obstacle>()
            .stats = &world.stats;
        // Coins on the surface without the obstacle.
        const float coinY = even ? 4.5f : -4.5f;
        for (int k = 0; k < 3; ++k) {
            SceneObject& c = part(engine, view, s, "Coin", {9.0f + static_cast<float>(k), coinY}, {0.5f, 0.5f}, true);
            auto& coin = c.addComponent<Coin>();
            coin.stats = &world.stats;
            coin.timers = &timers;
            coin.home = c.transform().localPosition();
        }
        recycler.segments.push_back(&s);
        recycler.starts.push_back(start);
    }

    for (int k = 0; k < kDecor; ++k) {
        SceneObject& o = engine.createObject("Decor");
        auto& d = o.addComponent<Decor>();
        d.baseX = -9.5 + (k % 20);
        d.baseY = -4.5 + (k / 20);
        d.speed = 0.5 + 0.25 * (k % 7);
        d.phase = 0.3 * k;
        d.y = d.baseY;
        o.transform().setLocalPosition({static_cast<float>(d.baseX), static_cast<float>(d.baseY), 0});
        view.show(o, {0.5f, 0.5f});
        world.decor.push_back(&d);
    }
    // Bodies and colliders are built now, as part of the set-up, not in the first measured frame.
    inv::Physics::syncTransforms();
}

// ---- the command line ----

struct Expectation {
    std::string name;
    double value = 0;
    double tolerance = 0;
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "runner_track: %s\nusage: runner_track [FRAMES] [--render] [--expect NAME=VALUE[:TOLERANCE]]...\n",
                 problem.c_str());
    std::exit(2);
}

double number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) usage(what + " is not a number: '" + text + "'");
    return v;
}

} // namespace

int main(int argc, char** argv) {
    inv::registerPhysics();
#ifndef RUNNER_TRACK_HEADLESS_ONLY
    inv::registerRender();
#endif
    long frames = 20000;
    bool render = false;
    std::vector<Expectation> expectations;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--render") {
            render = true;
        } else if (arg == "--expect") {
            if (i + 1 >= argc) usage("--expect wants NAME=VALUE[:TOLERANCE]");
            const std::string wanted = argv[++i];
            const auto eq = wanted.find('=');
            if (eq == std::string::npos || eq == 0) usage("--expect wants NAME=VALUE[:TOLERANCE], not '" + wanted + "'");
            Expectation e;
            e.name = wanted.substr(0, eq);
            const std::string rest = wanted.substr(eq + 1);
            const auto colon = rest.find(':');
            e.value = number(rest.substr(0, colon), e.name);
            if (colon != std::string::npos) e.tolerance = number(rest.substr(colon + 1), e.name + "'s tolerance");
            expectations.push_back(e);
        } else if (!arg.empty() && arg[0] != '-') {
            const double n = number(arg, "the frame count");
            if (n < 1 || n != std::floor(n)) usage("the frame count must be a whole number of 1 or more");
            frames = static_cast<long>(n);
        } else {
            usage("unknown option '" + arg + "'");
        }
    }
    inv::Log::setEchoToStderr(true);
#ifdef RUNNER_TRACK_HEADLESS_ONLY
    // This build carries no drawing code, so a headless run maps none of the window and media
    // libraries; the drawn variant is its sibling program.
    if (render) {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) usage("cannot find the drawn variant beside this program");
        self[n] = 0;
        std::string sibling(self);
        sibling = sibling.substr(0, sibling.rfind('/') + 1) + "runner_track_render";
        argv[0] = sibling.data();
        execv(sibling.c_str(), argv);
        std::fprintf(stderr, "runner_track: cannot run %s for --render\n", sibling.c_str());
        return 3;
    }
    struct NoWindow {
        bool pollQuit() { return false; }
    };
    std::unique_ptr<NoWindow> window;
#else
    // Opened before the engine, so it closes after the renderer has let go of it.
    std::unique_ptr<inv::SdlWindow> window;
    if (render) {
        inv::WindowOptions w;
        w.title = "runner_track";
        w.width = 1280;
        w.height = 720;
        w.fitToDesktop = false; // measured at the full size, whatever the (virtual) desktop
        w.resizable = false;
        w.vsync = false;
        try {
            window = inv::SdlWindow::open(w);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "runner_track: no window for --render: %s\n", e.what());
            return 3;
        }
        std::fprintf(stderr, "window: video driver %s, renderer %s, vsync %s\n", window->videoDriver().c_str(),
                     window->rendererName().c_str(), window->vsync() ? "on" : "off");
    }
#endif
    long ran = 0;
    double setupMs = 0, wallMs = 0, decorSum = 0;
    Vec3 runnerAt;
    const char* variant = nullptr;
    World world;
    {
        inv::Engine engine;
        std::unique_ptr<Presentation> view = std::make_unique<Headless>();
#ifndef RUNNER_TRACK_HEADLESS_ONLY
        if (render) view = std::make_unique<Drawn>(engine);
        inv::RenderModule* renderer = engine.module<inv::RenderModule>();
        if (window) {
            if (!renderer) usage("this build has no renderer");
            window->attach(*renderer);
        }
#endif
        variant = view->name();
        using Clock = std::chrono::steady_clock;
        const auto setupStart = Clock::now();
        build(engine, *view, world);
        setupMs = std::chrono::duration<double, std::milli>(Clock::now() - setupStart).count();

        const auto loopStart = Clock::now();
        g_countAllocations = true;
#ifndef RUNNER_TRACK_HEADLESS_ONLY
        if (window) {
            for (; ran < frames; ++ran) {
                if (window->pollQuit()) break;
                engine.frame(1.0 / 60.0);
                renderer->present();
            }
        } else
#endif
        {
            for (; ran < frames; ++ran) engine.frame(1.0 / 60.0);
        }
        g_countAllocations = false;
        wallMs = std::chrono::duration<double, std::milli>(Clock::now() - loopStart).count();

        for (const Decor* d : world.decor) decorSum += d->angle + d->y;
        runnerAt = world.runner->transform().position();
#ifndef RUNNER_TRACK_HEADLESS_ONLY
        if (window) window->detach(*renderer);
#endif
    }
    if (ran < frames) std::fprintf(stderr, "runner_track: the window was closed after %ld frames\n", ran);

    std::printf("frames=%ld wall_ms=%.3f ms_per_frame=%.6f\n", ran, wallMs, wallMs / static_cast<double>(std::max(1L, ran)));
    std::printf("engine=invertia variant=%s setup_ms=%.3f coins=%d obstacle_hits=%d runner_x=%.3f runner_y=%.3f "
                "recycles=%d stalled_frames=%d decor_sum=%.2f\n",
                variant, setupMs, world.stats.coins, world.stats.obstacleHits, runnerAt.x, runnerAt.y,
                world.stats.recycles, world.stats.stalledFrames, decorSum);
    std::fflush(stdout);
    std::fprintf(stderr, "allocations in the frame loop: %ld\n", g_allocations);

    const std::map<std::string, double> results = {
        {"coins", world.stats.coins},       {"obstacle_hits", world.stats.obstacleHits},
        {"runner_x", runnerAt.x},           {"runner_y", runnerAt.y},
        {"recycles", world.stats.recycles}, {"stalled_frames", world.stats.stalledFrames},
        {"decor_sum", decorSum},            {"allocations", static_cast<double>(g_allocations)}};
    int failures = 0;
    for (const Expectation& e : expectations) {
        const auto it = results.find(e.name);
        if (it == results.end()) usage("nothing named '" + e.name + "' to expect");
        if (std::fabs(it->second - e.value) > e.tolerance) {
            std::fprintf(stderr, "runner_track: %s is %.6g, expected %.6g within %.6g\n", e.name.c_str(), it->second,
                         e.value, e.tolerance);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
