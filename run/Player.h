/*
 * Declares the runner's component and the state other components reach without holding a runner.
 * The static members are read and written directly; the public instance fields are filled from
 * scene data under the names given in describe. The private references are resolved in onWake and
 * onStart, so they are unset before those have run.
 */
#pragma once
// The runner. Its class-wide fields are the run state that the track, the
// coins, the buttons and the advert routine share; they live for the whole
// process and a scene reload never resets them.

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/ui/EventSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace inv {
class RigidBody;
class BoxCollider;
class SpriteRenderer;
class ParticleSystem;
class Animator;
class VirtualCamera;
class CameraNoise;
class Text;
} // namespace inv

class Player : public inv::Component {
public:
    // ---- run state ----
    static inline bool alive = false;
    static inline bool flip = false;
    // Kept as a fraction, since one frame adds far less than a point. A retry must zero it before
    // loading the scene, while a continue relies on it staying.
    static inline float score = 0.0f;
    static inline bool playSound = false;
    // Stops scoring and acceleration in onFrame; onPhysicsStep doesn't look at it.
    static inline bool paused = false;
    // Points at the runner that woke last. It is null before the first one wakes, so readers test
    // it.
    static inline inv::Ref<inv::Transform> playerTransform;
    static inline inv::Ref<inv::AudioSource> audioSource;
    static inline std::shared_ptr<inv::AudioClip> coinPickUpSound;
    static inline inv::Ref<inv::Text> coinsText;
    static inline inv::Ref<inv::Text> coinsCollectedText;
    // Coins of the current run, zeroed in onStart; the lasting balance is kept in the preferences.
    static inline std::int32_t coinsCollected = 0;
    static inline const std::string playerTag = "Player";
    static inline std::shared_ptr<inv::AudioClip> landSound;
    static inline inv::Ref<inv::ParticleSystem> particleSystem;

    // ---- scene data ----
    float speed = 0;
    std::shared_ptr<inv::AudioClip> deathSound;
    inv::Ref<inv::VirtualCamera> VirtualCamera;
    inv::Ref<inv::Text> scoreText;
    inv::Ref<inv::Text> bestScoreText;
    inv::Ref<inv::Text> startingText;
    inv::Ref<inv::SceneObject> gameOverPanel;

    void onWake() override;
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onCollisionEnter(const inv::Collision& collision) override;
    void onCollisionExit(const inv::Collision& collision) override;

    inv::Color StringToColor();
    // The forward speed onPhysicsStep asks for, which can differ from what the body achieves.
    float currentSpeed() const { return actualSpeed; }

    static void describe(inv::ComponentTypeBuilder<Player>& type);

private:
    bool IsPointerOverUIObject();
    void Explode();
    inv::Routine Shake();

    inv::Ref<inv::RigidBody> rigidBody;
    inv::Ref<inv::CameraNoise> virtualCameraNoise;
    inv::Ref<inv::Animator> cameraAnimator;
    inv::Ref<inv::SpriteRenderer> spriteRenderer;
    std::shared_ptr<inv::AudioClip> jumpSound;
    float actualSpeed = 0;
    const std::string obstacleTag = "Obstacle";
    const std::string floorTag = "Floor";
    inv::Ref<inv::ParticleSystem> explosionParticleSystem;
    inv::Ref<inv::BoxCollider> boxCollider2D;
    inv::Ref<inv::Transform> outline;
    // Score per unit of velocity per frame: at velocity 10 a frame adds 0.04, or 2.4 points a
    // second at 60 frames.
    const float reciprocal = 0.004f;
    // A member rather than a local, so its storage is reused from tap to tap.
    std::vector<inv::RaycastResult> results;
    std::int32_t lastScore = 0;
    inv::Ref<inv::ParticleSystem> emission; // the surface particles, whose emission switch a flip turns
};
