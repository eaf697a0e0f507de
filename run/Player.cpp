/*
 * Drives the runner through a run. onWake finds the labels, sounds and effects; onStart then
 * dresses the runner in the stored skin and colour and sets alive. From there onFrame handles taps
 * and scoring while onPhysicsStep sets the body's velocity, both steered by alive. Leaving a floor
 * clears flip, and touching an obstacle calls Explode, which ends the run, saves a new best score
 * and brings up the game-over panel.
 */
#include "platform/core/FieldReflection.h"
#include "run/Player.h"

#include "frontend/LanguageStrings.h"
#include "platform/animation/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/Graphics.h"
#include "platform/core/Files.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "platform/core/Prefs.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/core/Time.h"
#include "platform/ui/Text.h"
#include "run/ColorText.h"
#include "run/PreferenceKeys.h"
#include "run/Spawner.h"
#include "services/AdvertisementManager.h"
#include "services/GameServicesManager.h"

#include <algorithm>
#include <stdexcept>

namespace {

// For parts the runner can't work without: a null pointer becomes an exception naming the part.
// Optional parts are tested with a plain if instead.
template <class T>
T& require(T* p, const char* what) {
    if (!p) throw std::runtime_error(std::string("the runner has no ") + what);
    return *p;
}

// Throws when the object or its label is missing, so callers use the result without a null test.
inv::Text* labelTagged(const std::string& tag) {
    inv::SceneObject* o = inv::SceneObject::findWithTag(tag);
    if (!o) throw std::runtime_error("no active object tagged '" + tag + "'");
    inv::Text* t = o->getComponent<inv::Text>();
    if (!t) throw std::runtime_error("'" + o->name() + "' has no text label");
    return t;
}

// A stored skin is a path under Sprites/ ("Square", "Skins/Square"). One that could leave that folder
// (a ".." part, an absolute path, a backslash, an empty part) or names no texture wears the default skin.
bool skinStaysInSprites(const std::string& name) {
    // A std::string can hold a NUL character, at which a C path call would stop reading, so the
    // name checked and the name opened could differ.
    if (name.empty() || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    // Checks one part between slashes at a time: "Skins/Square" yields "Skins" and "Square" and
    // passes, "Skins/../Square" stops at "..", and "Skins/" fails on its empty last part.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "..") return false; // an empty part also covers a leading "/"
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::shared_ptr<inv::Texture> skinTexture(const std::string& name) {
    const bool unsafe = !skinStaysInSprites(name);
    std::shared_ptr<inv::Texture> texture = unsafe ? nullptr : inv::Texture::load("Sprites/" + name);
    if (!texture) {
        // An empty name gets the default skin without a warning; a rejected or unloadable one is
        // logged, made printable first because it comes from stored text.
        if (!unsafe || !name.empty()) inv::Log::warning("skin '" + inv::Files::printable(name, inv::Prefs::kMaxShortText) +
                                                        "' not found; wearing the Square skin");
        // This load can yield null as well, so the caller still has to test the result.
        texture = inv::Texture::load("Sprites/Square");
    }
    return texture;
}

} // namespace

void Player::onWake() {
    playerTransform = &transform();
    boxCollider2D = getComponent<inv::BoxCollider>();
    coinsCollectedText = labelTagged("Coins Collected Text");
    // The lookup has to come before this move, because labelTagged needs an active object; as a
    // child of the panel the label then appears when Explode activates it.
    coinsCollectedText->transform().setParent(&gameOverPanel->transform(), false);
    coinsText = labelTagged("Coins Text");
    AdvertisementManager::continuePlaying = false;
    landSound = inv::AudioClip::load("Sounds/FX/Land");
    coinPickUpSound = inv::AudioClip::load("Sounds/FX/Coin PickUp");
    jumpSound = inv::AudioClip::load("Sounds/FX/Jump");
    inv::Camera* mainCamera = inv::Camera::main();
    cameraAnimator = mainCamera ? mainCamera->getComponent<inv::Animator>() : nullptr;
    virtualCameraNoise = VirtualCamera ? VirtualCamera->getComponent<inv::CameraNoise>() : nullptr;
    particleSystem = getComponent<inv::ParticleSystem>();
    coinsText->setText(std::to_string(inv::Prefs::getInt(PreferenceKeys::coins, 0)));
    explosionParticleSystem = transform().getChild(1)->sceneObject().getComponent<inv::ParticleSystem>();
    outline = transform().getChild(0);
    spriteRenderer = getComponent<inv::SpriteRenderer>();
}

void Player::onStart() {
    // A name too long to be a skin's reads as no choice at all.
    const std::string skinName = inv::Prefs::getShortString(PreferenceKeys::sprite, "Square");
    std::shared_ptr<inv::Texture> texture = skinTexture(skinName);
    inv::SpriteRenderer& renderer = require(spriteRenderer.get(), "sprite renderer");
    if (texture) {
        // Pixels per unit set the sprite's size in the world: at 32 a texture 32 pixels wide spans
        // one unit, while at 4 a width of 4 pixels is enough for that.
        const float pixelsPerUnit = texture->name() == "Square" ? 4.0f : 32.0f;
        renderer.sprite = inv::Sprite::create(
            texture, inv::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
            inv::Vec2{0.5f, 0.5f}, pixelsPerUnit);
    }

    coinsCollected = 0;
    alive = true;
    // The run begins at half speed and onFrame adds 0.5 per second after the first tap. With speed
    // 10 it starts at 5 and reaches 10 after ten seconds.
    actualSpeed = speed * 0.5f;

    audioSource = getComponent<inv::AudioSource>();
    rigidBody = getComponent<inv::RigidBody>();

    const inv::Color c = StringToColor();
    // Alpha is forced to 1, so a stored colour with a low alpha can't leave the runner
    // see-through.
    renderer.color = {c.r, c.g, c.b, 1.0f};
    if (explosionParticleSystem) explosionParticleSystem->startColor = renderer.color;
    emission = particleSystem.get();
}

// Writes as well as reads: when no colour is stored, white is saved first, so the key exists from
// then on. A text that doesn't parse is logged and left stored as it was.
inv::Color Player::StringToColor() {
    if (!inv::Prefs::hasKey(PreferenceKeys::color))
        inv::Prefs::setString(PreferenceKeys::color, formatColorText(inv::Color::white()));
    // A text far too long to be a colour reads as white, as a missing one does.
    const std::string text = inv::Prefs::getShortString(PreferenceKeys::color, formatColorText(inv::Color::white()));
    // Only this game writes the colour; a text that holds no colour wears white rather than garbage.
    if (auto c = parseColorText(text)) return *c;
    inv::Log::warning("stored colour '" + inv::Files::printable(text, inv::Prefs::kMaxShortText) +
                      "' is not a colour; the runner is white");
    return inv::Color::white();
}

bool Player::IsPointerOverUIObject() {
    inv::EventSystem* events = inv::EventSystem::current();
    if (!events) return false;
    results.clear();
    events->raycastAll(inv::Input::mousePosition(), results);
    return !results.empty();
}

void Player::onFrame() {
    if (!alive) return;

    if (inv::Input::touchCount() > 0) {
        const inv::Touch touch = inv::Input::getTouch(0);
        // flip is the permission to reverse gravity. A tap spends it and leaving a floor clears
        // it, so further taps do nothing until it is true again. Taps that land on a UI element
        // are ignored.
        if (touch.phase == inv::TouchPhase::Began && flip && !IsPointerOverUIObject()) {
            // The first accepted tap ends the waiting phase and then falls through, so it reverses
            // gravity like any later one.
            if (Spawner::startMode) {
                Spawner::startMode = false;
                if (startingText) inv::destroy(&startingText->sceneObject());
            }
            playSound = true;
            flip = false;
            if (audioSource) audioSource->playOneShot(jumpSound, 1.0f);
            if (emission) emission->setEmissionEnabled(false);
            inv::RigidBody& body = require(rigidBody.get(), "rigid body");
            body.setGravityScale(-body.gravityScale());
            const inv::Vec3 s = transform().localScale();
            transform().setLocalScale({s.x, -s.y, 0.0f});
        }
    }

    // While the game waits, neither score nor speed grows, yet onPhysicsStep still walks the
    // runner forward at its starting speed.
    if (Spawner::startMode) return;
    if (paused) return;

    // Per frame, not per second: the frame rate is fixed at 60.
    score += require(rigidBody.get(), "rigid body").velocity().x * reciprocal;
    actualSpeed = std::clamp(actualSpeed + inv::Time::deltaTime() * 0.5f, 0.0f, speed);

    const int whole = wholeScore(score);
    // The label is rewritten only when the whole score rises, not each frame. lastScore starts at
    // 0 in a new runner, so a score kept across a reload appears as soon as scoring resumes.
    if (whole > lastScore) {
        lastScore = whole;
        if (scoreText) scoreText->setText(LanguageStrings::scoreText + std::to_string(whole));
    }
}

void Player::onPhysicsStep() {
    inv::RigidBody* body = rigidBody.get();
    if (!body) return;
    if (alive) {
        // The velocity is replaced, not accumulated, so the runner crosses between surfaces at a
        // constant rate. With gravity (0, -9.81), scale 1 and speed 5 it is (5, -9.81); after a
        // tap it is (5, 9.81).
        body->setVelocity(inv::Physics::gravity() * body->gravityScale() + inv::Vec2{actualSpeed, 0.0f});
    } else {
        // Zeroed on every step so that gravity can't carry the dead runner away.
        body->setVelocity({0.0f, 0.0f});
    }
}

void Player::onCollisionExit(const inv::Collision& collision) {
    // A collider may sit on a child of its body, so the tag is read from the body's object where
    // there is one.
    const inv::SceneObject* other =
        collision.rigidbody ? &collision.rigidbody->sceneObject() : collision.sceneObject;
    if (other && other->compareTag(floorTag)) flip = false;
}

void Player::onCollisionEnter(const inv::Collision& collision) {
    // The alive test keeps a second obstacle contact from running Explode again.
    if (collision.sceneObject && collision.sceneObject->compareTag(obstacleTag) && alive) {
        if (emission) emission->setEmissionEnabled(false);
        Explode();
    }
}

void Player::Explode() {
    if (particleSystem) particleSystem->stop();
    alive = false;
    if (gameOverPanel) gameOverPanel->setActive(true);
    if (audioSource) audioSource->playOneShot(deathSound, 1.0f);
    startRoutine(Shake());
    if (cameraAnimator) cameraAnimator->play("Flash");
    if (coinsCollectedText)
        coinsCollectedText->setText(LanguageStrings::coinsCollectedText + std::to_string(coinsCollected));

    const int best = inv::Prefs::getInt(PreferenceKeys::bestScore, 0);
    // Compared as doubles because a float holds whole numbers exactly only up to 16777216; a
    // larger stored best could be rounded.
    if (static_cast<double>(score) > static_cast<double>(best)) {
        const int whole = wholeScore(score);
        inv::Prefs::setInt(PreferenceKeys::bestScore, whole);
        GameServicesManager::ReportHighScore(whole);
    }
    // Reads the preference back, so the label shows the new record or the old one without a
    // separate case.
    if (bestScoreText)
        bestScoreText->setText(LanguageStrings::bestScoreText +
                               std::to_string(inv::Prefs::getInt(PreferenceKeys::bestScore, 0)));

    if (spriteRenderer) spriteRenderer->setEnabled(false);
    if (boxCollider2D) boxCollider2D->setEnabled(false);
    if (explosionParticleSystem) explosionParticleSystem->emit(10);
    // Switching off the runner's own renderer doesn't hide this child, so it is moved 100 units
    // away instead.
    if (outline) outline->setLocalPosition({0.0f, 100.0f, 0.0f});
}

inv::Routine Player::Shake() {
    inv::CameraNoise* noise = virtualCameraNoise.get();
    if (noise) {
        noise->amplitudeGain = 2;
        noise->frequencyGain = 3;
    }
    co_await inv::WaitSeconds{0.28f};
    // The reference is read again because the camera's noise component may have been destroyed
    // during the wait; the pointer taken before it could dangle.
    if (inv::CameraNoise* n = virtualCameraNoise.get()) {
        n->amplitudeGain = 0;
        n->frequencyGain = 0;
    }
}

void Player::describe(inv::ComponentTypeBuilder<Player>& type) {
    type.field("speed", &Player::speed)
        .field("deathSound", &Player::deathSound)
        .field("VirtualCamera", &Player::VirtualCamera)
        .field("scoreText", &Player::scoreText)
        .field("bestScoreText", &Player::bestScoreText)
        .field("startingText", &Player::startingText)
        .field("gameOverPanel", &Player::gameOverPanel);
}

