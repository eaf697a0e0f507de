#include "platform/core/FieldReflection.h"
#include "music/SongTrackAnimator.h"

#include "platform/animation/Tween.h"

#include <stdexcept>

void SongTrackAnimator::onWake() {
    if (!instance.get()) {
        instance = this;
        inv::keepAcrossLoads(&sceneObject());
    } else {
        inv::destroy(&sceneObject());
    }
}

inv::SceneObject& SongTrackAnimator::button() {
    inv::SceneObject* b = musicButton.get();
    if (!b) throw std::runtime_error("SongTrackAnimator.musicButton is not set or is gone");
    return *b;
}

void SongTrackAnimator::AnimateIn() {
    button().setActive(false);
    // Neither slide stops one still running: a track that starts within 5 s of the last one
    // moves the panel with both, and each slide-out that ends shows the button.
    inv::Tween::moveLocalX(transform(), kShownX, 1.0f).onComplete([this] { AnimateOut(); });
}

void SongTrackAnimator::AnimateOut() {
    inv::Tween::moveLocalX(transform(), kHiddenX, 2.0f).setDelay(2.0f).onComplete([this] {
        if (inv::SceneObject* b = musicButton.get()) b->setActive(true);
    });
}

void SongTrackAnimator::describe(inv::ComponentTypeBuilder<SongTrackAnimator>& type) {
    type.field("musicButton", &SongTrackAnimator::musicButton)
        .method("AnimateIn", &SongTrackAnimator::AnimateIn)
        .method("AnimateOut", &SongTrackAnimator::AnimateOut);
}
