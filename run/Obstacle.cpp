/*
 * Recycles the track's segments. onStart gives a segment's two parts one shared random palette
 * colour; onFrame then asks farBehindRunner whether the segment has dropped out of the track and,
 * if so, moves it to the pool's position. Parking leaves the colour alone, so a reused segment
 * keeps it.
 */
#include "run/Obstacle.h"

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/render/SpriteRenderer.h"
#include "run/ColorList.h"
#include "run/ObjectPool.h"
#include "run/Player.h"
#include "run/Spawner.h"

void Obstacle::onStart() {
    top = transform().getChild(0)->sceneObject().getComponent<inv::SpriteRenderer>();
    bottom = transform().getChild(1)->sceneObject().getComponent<inv::SpriteRenderer>();
    ColorList* palette = ColorList::instance.get();
    // A segment without a palette keeps the colours its template gave it.
    if (!palette || palette->colorList.empty()) {
        inv::Log::warning("segment '" + name() + "' found no palette to colour it");
        return;
    }
    color = palette->colorList[static_cast<std::size_t>(inv::Random::range(0, static_cast<int>(palette->colorList.size())))];
    if (top) top->color = color;
    if (bottom) bottom->color = color;
}

bool farBehindRunner(const inv::Transform& segment) {
    inv::Transform* runner = Player::playerTransform.get();
    if (!runner) return false;
    const inv::Vec3 here = segment.localPosition();
    const inv::Vec3 there = runner->localPosition();
    // The cheap comparison first: only segments behind the runner need the distance.
    if (!(here.x < there.x)) return false;
    // With equal heights, a runner at x 600 and a segment at x 90 are 510 apart, so the answer is
    // true; at x 100 the distance is exactly 500 and the segment stays.
    return inv::Vec3::distance(here, there) > kSegmentReach;
}

void Obstacle::onFrame() {
    if (!farBehindRunner(transform())) return;
    ObjectPool* pool = Spawner::obstaclePool.get();
    if (!pool) return;
    transform().setLocalPosition({pool->poolPosition.x, pool->poolPosition.y, 0.0f});
}

