#include "platform/core/FieldReflection.h"
#include "effects/Background.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/render/SpriteRenderer.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// A layer laid out wider than this many tiles is a mistake in the scene (a sprite of almost no
// width), not a backdrop: it gets this many, not millions.
constexpr int kMostTiles = 256;

void listActive(inv::Transform& t, std::vector<inv::Transform*>& out) {
    for (inv::Transform* child : t.children()) {
        if (!child->sceneObject().activeSelf()) continue;
        out.push_back(child);
        listActive(*child, out);
    }
}

} // namespace

void Background::onStart() {
    mainCamera = getComponent<inv::Camera>();
    if (!mainCamera) {
        inv::Log::warning("Background on '" + name() + "' has no camera on its object: its layers stay as they are");
        return;
    }
    // The screen's top-right corner (y runs down on our screens, so that is (width, 0)).
    const inv::Vec3 corner = mainCamera->screenToWorldPoint(
        {static_cast<float>(inv::Screen::width()), 0.0f, transform().position().z});
    screenBounds = {corner.x, corner.y};
    for (auto& layer : levels)
        if (layer) loadChildObjects(*layer.get());
}

void Background::loadChildObjects(inv::SceneObject& layer) {
    auto* sprite = layer.getComponent<inv::SpriteRenderer>();
    if (!sprite) {
        inv::Log::warning("Background layer '" + layer.name() + "' has no sprite renderer: not tiled");
        return;
    }
    const float half = sprite->bounds().extents.x;
    const float spacing = 2 * half - choke;
    // Tiles no wider than their overlap would pile up on one spot (and a spacing of 0 would divide
    // by zero): such a layer keeps its one sprite where it stands.
    if (!(spacing > 0) || !std::isfinite(spacing) || !(half - choke > 0)) {
        inv::Log::warning("Background layer '" + layer.name() + "': its sprite (" + std::to_string(2 * half) +
                          " wide) is not wider than twice the overlap (choke " + std::to_string(choke) + "): not tiled");
        return;
    }
    const float wanted = std::ceil(2 * screenBounds.x / spacing);
    if (!(wanted >= 0)) return; // a view to the left of the origin: nothing to cover
    int n = wanted > kMostTiles ? kMostTiles : static_cast<int>(wanted);
    if (wanted > kMostTiles) inv::Log::warning("Background layer '" + layer.name() + "' capped at " + std::to_string(kMostTiles) + " tiles");

    inv::Transform& layerT = layer.transform();
    const inv::Vec3 at = layerT.position();
    inv::SceneObject& model = inv::instantiate(layer, at);
    for (int i = 0; i <= n; ++i) {
        inv::SceneObject& tile = inv::instantiate(model, at);
        tile.transform().setParent(&layerT, true);
        tile.transform().setPosition({spacing * static_cast<float>(i), at.y, at.z});
        tile.setName(layer.name() + std::to_string(i));
    }
    // Out of the picture at once; the engine removes both at the end of the frame.
    model.setActive(false);
    inv::destroy(&model);
    sprite->setEnabled(false);
    inv::destroy(sprite);
}

void Background::repositionChildObjects(inv::SceneObject& layer) {
    tiles_.clear();
    tiles_.push_back(&layer.transform());
    listActive(layer.transform(), tiles_);
    if (tiles_.size() < 2) return;
    inv::Transform* first = tiles_[1];
    inv::Transform* last = tiles_.back();
    auto* lastSprite = last->sceneObject().getComponent<inv::SpriteRenderer>();
    if (!lastSprite) return;
    const float half = lastSprite->bounds().extents.x - choke;
    if (!(half > 0)) return; // see loadChildObjects: such tiles never leap-frog
    const float camX = transform().position().x;
    const inv::Vec3 lastAt = last->position(), firstAt = first->position();
    if (camX + screenBounds.x > lastAt.x + half) {
        first->setAsLastSibling();
        first->setPosition({lastAt.x + 2 * half, lastAt.y, lastAt.z});
    } else if (camX - screenBounds.x < firstAt.x - half) {
        last->setAsFirstSibling();
        last->setPosition({firstAt.x - 2 * half, firstAt.y, firstAt.z});
    }
}

void Background::onFrame() {
    const inv::Vec3 at = transform().position();
    const inv::Vec3 target = at + inv::Vec3(scrollSpeed, 0, 0);
    // From rest every frame: the drift is a fixed share of scrollSpeed per frame, not a glide.
    inv::Vec3 velocity;
    transform().setPosition(
        inv::smoothDamp(at, target, velocity, 0.3f, std::numeric_limits<float>::infinity(), inv::Time::deltaTime()));
}

void Background::onLateFrame() {
    for (auto& layer : levels)
        if (layer) repositionChildObjects(*layer.get());
}

void Background::describe(inv::ComponentTypeBuilder<Background>& type) {
    type.field("levels", &Background::levels).field("choke", &Background::choke).field("scrollSpeed", &Background::scrollSpeed);
}
