#pragma once
#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/render/Camera.h"

#include <vector>

// A tiled, endless backdrop: on start each layer (an object with one sprite) becomes a row of
// tiles, copies of itself, wide enough to cover the view; every frame the object, and the camera
// on it, drifts along x; after every frame the tile that fell behind the view at one end of a
// layer leap-frogs to the other end.
class Background : public inv::Component {
public:
    std::vector<inv::Ref<inv::SceneObject>> levels;
    float choke = 0;       // how much neighbouring tiles overlap, world units
    float scrollSpeed = 0; // how far ahead the drift aims each frame, world units

    void onStart() override;
    void onFrame() override;
    void onLateFrame() override;

    void loadChildObjects(inv::SceneObject& layer);
    void repositionChildObjects(inv::SceneObject& layer);

    static void describe(inv::ComponentTypeBuilder<Background>& type);

private:
    inv::Ref<inv::Camera> mainCamera;
    inv::Vec2 screenBounds;
    std::vector<inv::Transform*> tiles_; // reused every frame: no allocation once grown
};
