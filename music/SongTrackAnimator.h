#pragma once
// Slides the now-playing panel: in to local x -370 over 1 s, held 2 s, out to -580 over 2 s,
// with the music button hidden meanwhile. Scaled time, so a pause freezes the slide. One lives
// at a time and it survives scene loads.

#include "platform/core/Engine.h"

class SongTrackAnimator : public inv::Component {
public:
    inv::Ref<inv::SceneObject> musicButton;

    static inline inv::Ref<SongTrackAnimator> instance;

    static constexpr float kShownX = -370;
    static constexpr float kHiddenX = -580;

    void onWake() override;
    void AnimateIn();
    void AnimateOut();

    static void describe(inv::ComponentTypeBuilder<SongTrackAnimator>& type);

private:
    inv::SceneObject& button();
};
