#pragma once
// The camera's full-screen pass, the frame-rate label and the alignment aid for authoring.

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/render/Material.h"
#include "platform/ui/Text.h"

#include <memory>

namespace inv {
class Camera;
}

// On a camera: each rendered picture goes through TransitionMaterial before the interface is
// drawn over it. With no material set, the picture is left as rendered.
class SimpleBlit : public inv::Component {
public:
    std::shared_ptr<inv::Material> TransitionMaterial;

    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

    static void describe(inv::ComponentTypeBuilder<SimpleBlit>& type);

private:
    inv::MaterialPass pass_;
    inv::Ref<inv::Camera> camera_;
};

// Shows the rate of the last frame, in real time (the time scale does not touch it), as "60 FPS".
class FPSCounter : public inv::Component {
public:
    int avgFrameRate = 0; // the last frame's rate, truncated (not an average)
    inv::Ref<inv::Text> display_Text;

    void onFrame() override;
    static void describe(inv::ComponentTypeBuilder<FPSCounter>& type);
};

// Authoring aid: when a tool validates it, the first part of each of its object's children gets
// the local height yPosition (and z 0). Does nothing in a running game.
class EditMultipleTemplates : public inv::Component {
public:
    float yPosition = 0;

    void onValidate() override;
    static void describe(inv::ComponentTypeBuilder<EditMultipleTemplates>& type);

private:
    inv::Ref<inv::Transform> transformToEdit;
};
