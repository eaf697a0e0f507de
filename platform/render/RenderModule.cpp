#include "platform/render/RenderModule.h"

#include "platform/core/Log.h"
#include "platform/render/Rasteriser.h"
#include "platform/render/SdlRenderer.h"
#include "platform/render/Renderer.h"

#include <algorithm>

namespace inv {

namespace {

// Drawn after every other module's render hook has had its say; the order
// only matters for visibility handlers, which see the frame's final placements.

RenderModule* g_cachedModule = nullptr;
Engine* g_cachedEngine = nullptr;

// Strictly overlapping: a box that only touches the view's edge is outside it.
bool overlaps2D(const Bounds& a, const Bounds& b) {
    const Vec3 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
    return amin.x < bmax.x && bmin.x < amax.x && amin.y < bmax.y && bmin.y < amax.y;
}

bool itemBefore(const RenderModule::Item& a, const RenderModule::Item& b) {
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
}

} // namespace

RenderModule::RenderModule() : previousQueue_(RenderQueue::current()) {
    RenderQueue::setCurrent(this);
    // Room for a busy frame up front, so steady frames never grow these.
    frame_.world.reserve(1024);
    frame_.screen.reserve(256);
    held_.reserve(256);
    deliverTo_.reserve(16); // an object's components, for visibility handlers
}

RenderModule::~RenderModule() {
    for (Renderer* r : renderers_)
        if (r) r->module_ = nullptr;
    if (RenderQueue::current() == this) RenderQueue::setCurrent(previousQueue_);
    if (g_cachedModule == this) {
        g_cachedModule = nullptr;
        g_cachedEngine = nullptr;
    }
    frame_.world.clear();
    frame_.screen.clear();
    held_.clear();
    canvas_.reset();
    offscreen_.reset();
}

RenderModule* RenderModule::current() {
    Engine* e = Engine::currentOrNull();
    if (!e) return nullptr;
    if (e == g_cachedEngine && g_cachedModule) return g_cachedModule;
    RenderModule* m = e->module<RenderModule>();
    if (m) {
        g_cachedEngine = e;
        g_cachedModule = m;
    }
    return m;
}

// ---- bookkeeping ----

void RenderModule::addRenderer(Renderer* r) {
    if (r->module_ == this) return;
    r->module_ = this;
    r->visible_ = false;
    renderers_.push_back(r);
}

void RenderModule::removeRenderer(Renderer* r) {
    // A gap, not an erase: this may run while the render phase walks the list.
    for (Renderer*& slot : renderers_) {
        if (slot == r) {
            slot = nullptr;
            renderersHaveGaps_ = true;
        }
    }
    r->module_ = nullptr;
}

void RenderModule::addCamera(Camera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}

void RenderModule::removeCamera(Camera* c) { std::erase(cameras_, c); }

Camera* RenderModule::mainCamera() const {
    for (Camera* c : cameras_) {
        if (c->destroyRequested() || !c->isActiveAndEnabled()) continue;
        if (c->sceneObject().compareTag("MainCamera")) return c;
    }
    return nullptr;
}

// ---- collecting ----

void RenderModule::beginFrame() {
    frame_.world.clear();
    frame_.screen.clear();
    frame_.sorted = false;
    ++frame_.number;
    seq_ = 0;
    held_.clear();
    lastHeld_ = nullptr;
    if (renderersHaveGaps_) {
        std::erase(renderers_, nullptr);
        renderersHaveGaps_ = false;
    }
}

void RenderModule::holdTexture(const Texture* t) {
    if (!t || t == lastHeld_) return;
    lastHeld_ = t;
    if (auto shared = t->weak_from_this().lock()) held_.push_back(std::move(shared));
}

void RenderModule::submitWorld(const DrawQuad& quad, int sortingOrder) {
    holdTexture(quad.texture);
    frame_.world.push_back({quad, sortingOrder, seq_++});
    frame_.sorted = false;
}

void RenderModule::submitScreen(const DrawQuad& quad, int layer) {
    holdTexture(quad.texture);
    frame_.screen.push_back({quad, layer, seq_++});
    frame_.sorted = false;
}

void RenderModule::deliver(Renderer& r, bool visible) {
    SceneObject& object = r.sceneObject();
    deliverTo_.clear();
    for (const auto& c : object.components()) {
        if (dynamic_cast<Transform*>(c.get())) continue;
        deliverTo_.emplace_back(c.get());
    }
    // Sent to every woken component of the object, enabled or not (as contact handlers are).
    for (const Ref<Component>& ref : deliverTo_) {
        Component* c = ref.get();
        if (!c || !c->awoken() || c->destroyRequested()) continue;
        if (!c->sceneObject().activeInHierarchy()) break;
        if (visible) Engine::callHandler(*c, "onBecomeVisible", [c] { c->onBecomeVisible(); });
        else Engine::callHandler(*c, "onBecomeInvisible", [c] { c->onBecomeInvisible(); });
    }
}

void RenderModule::render() {
    Camera* cam = mainCamera();
    Engine* engine = Engine::currentOrNull();
    frame_.width = engine ? static_cast<int>(engine->screenWidth()) : 1280;
    frame_.height = engine ? static_cast<int>(engine->screenHeight()) : 720;
    frame_.hasCamera = cam != nullptr;
    frame_.camera = cam;
    if (cam) {
        frame_.view = cam->viewTransform();
        frame_.background = cam->backgroundColor;
    } else {
        frame_.background = Color::black();
    }
    const Bounds view = cam ? cam->viewBounds() : Bounds{};

    // Visibility first, for every renderer, so the handlers see one consistent frame.
    // Renderers woken by a handler join next frame (the walk stops at the count it started with).
    const std::size_t n = renderers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Renderer* r = renderers_[i];
        if (!r) continue;
        const bool objectActive = r->sceneObject().activeInHierarchy();
        const bool seen = cam && objectActive && r->enabled() && !r->destroyRequested() &&
                          r->hasContent() && overlaps2D(r->bounds(), view);
        if (seen == r->visible_) continue;
        r->visible_ = seen;
        if (objectActive && !r->destroyRequested()) deliver(*r, seen);
    }
    const std::size_t m = renderers_.size();
    for (std::size_t i = 0; i < m; ++i) {
        Renderer* r = renderers_[i];
        if (!r || !r->isActiveAndEnabled()) continue;
        Engine::callHandler(*r, "submit", [r, this] { r->submit(*this); });
    }
}

// ---- drawing ----

void RenderModule::sortFrame() {
    if (frame_.sorted) return;
    // Sequence numbers make the order total, so an unstable sort (which allocates nothing) is enough.
    std::sort(frame_.world.begin(), frame_.world.end(), itemBefore);
    std::sort(frame_.screen.begin(), frame_.screen.end(), itemBefore);
    frame_.sorted = true;
}

const RenderModule::Frame& RenderModule::frame() {
    sortFrame();
    return frame_;
}

void RenderModule::collectPasses() {
    sortFrame();
    passes_.clear();
    if (Camera* cam = frame_.camera.get(); cam && frame_.hasCamera)
        for (PostProcess* pass : cam->postProcesses())
            if (pass->active()) passes_.push_back(pass);
}

void RenderModule::drawOn(SdlCanvas& canvas, bool keep) {
    collectPasses();
    canvas.draw(frame_, passes_, keep);
}

const std::vector<std::uint8_t>& RenderModule::rasterise(int& width, int& height) {
    if (!offscreen_) offscreen_ = std::make_unique<SoftwareCanvas>(frame_.width, frame_.height);
    collectPasses();
    offscreen_->draw(frame_, passes_);
    width = offscreen_->width();
    height = offscreen_->height();
    return offscreen_->pixels();
}

void RenderModule::attachCanvas(std::unique_ptr<SdlCanvas> canvas) {
    canvas_ = std::move(canvas);
    canvasFrame_ = -1;
}

std::unique_ptr<SdlCanvas> RenderModule::detachCanvas() { return std::move(canvas_); }

void RenderModule::present() {
    if (!canvas_) return;
    drawOn(*canvas_);
    canvasFrame_ = frame_.number;
    canvas_->presentToWindow();
}

bool RenderModule::writeScreenshot(const std::filesystem::path& file) {
    try {
        int w = 0, h = 0;
        if (canvas_) {
            // The window's own picture, as it was shown.
            if (canvasFrame_ != frame_.number || !canvas_->readable()) {
                drawOn(*canvas_, true);
                canvasFrame_ = frame_.number;
            }
            std::vector<std::uint8_t> rgba;
            canvas_->read(rgba);
            savePng(rgba, canvas_->width(), canvas_->height(), file);
        } else {
            const auto& rgba = rasterise(w, h);
            savePng(rgba, w, h, file);
        }
    } catch (const std::exception& e) {
        // Asked for and not written is a failed run, not a line in the log.
        throw std::runtime_error(std::string("screenshot not written: ") + e.what());
    }
    return true;
}

// Called once by the subsystem's registration.
void registerRenderModule() { Engine::registerModuleFactory(900, [](Engine&) { return std::make_unique<RenderModule>(); }); }

} // namespace inv
