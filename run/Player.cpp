#include "run/Player.h"

#include "frontend/LanguageStrings.h"
#include "platform/animation/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/Graphics.h"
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

template <class T>
T& require(T* p, const char* what) {
    if (!p) throw std::runtime_error(std::string("the runner has no ") + what);
    return *p;
}

inv::Text* labelTagged(const std::string& tag) {
    inv::GameObject* o = inv::GameObject::FindWithTag(tag);
    if (!o) throw std::runtime_error("no active object tagged '" + tag + "'");
    inv::Text* t = o->GetComponent<inv::Text>();
    if (!t) throw std::runtime_error("'" + o->name() + "' has no text label");
    return t;
}

// A stored skin name stays a name: anything that could walk out of Sprites/, or names
// no texture, wears the default skin instead.
std::shared_ptr<inv::Texture> skinTexture(const std::string& name) {
    const bool unsafe = name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                        name.find("..") != std::string::npos;
    std::shared_ptr<inv::Texture> texture = unsafe ? nullptr : inv::Texture::Load("Sprites/" + name);
    if (!texture) {
        if (!unsafe || !name.empty()) inv::Log::Warning("skin '" + name + "' not found; wearing the Square skin");
        texture = inv::Texture::Load("Sprites/Square");
    }
    return texture;
}

} // namespace

void Player::Awake() {
    playerTransform = &transform();
    boxCollider2D = GetComponent<inv::BoxCollider2D>();
    coinsCollectedText = labelTagged("Coins Collected Text");
    coinsCollectedText->transform().SetParent(&gameOverPanel->transform(), false);
    coinsText = labelTagged("Coins Text");
    AdvertisementManager::continuePlaying = false;
    landSound = inv::AudioClip::Load("Sounds/FX/Land");
    coinPickUpSound = inv::AudioClip::Load("Sounds/FX/Coin PickUp");
    jumpSound = inv::AudioClip::Load("Sounds/FX/Jump");
    inv::Camera* mainCamera = inv::Camera::main();
    cameraAnimator = mainCamera ? mainCamera->GetComponent<inv::Animator>() : nullptr;
    virtualCameraNoise = VirtualCamera ? VirtualCamera->GetComponent<inv::CameraNoise>() : nullptr;
    particleSystem = GetComponent<inv::ParticleSystem>();
    coinsText->setText(std::to_string(inv::Prefs::GetInt(PreferenceKeys::coins, 0)));
    explosionParticleSystem = transform().GetChild(1)->gameObject().GetComponent<inv::ParticleSystem>();
    outline = transform().GetChild(0);
    spriteRenderer = GetComponent<inv::SpriteRenderer>();
}

void Player::Start() {
    const std::string skinName =
        inv::Prefs::HasKey(PreferenceKeys::sprite) ? inv::Prefs::GetString(PreferenceKeys::sprite, "") : "Square";
    std::shared_ptr<inv::Texture> texture = skinTexture(skinName);
    inv::SpriteRenderer& renderer = require(spriteRenderer.get(), "sprite renderer");
    if (texture) {
        const float pixelsPerUnit = texture->name() == "Square" ? 4.0f : 32.0f;
        renderer.sprite = inv::Sprite::Create(
            texture, inv::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
            inv::Vec2{0.5f, 0.5f}, pixelsPerUnit);
    }

    coinsCollected = 0;
    alive = true;
    actualSpeed = speed * 0.5f;

    audioSource = GetComponent<inv::AudioSource>();
    rigidBody = GetComponent<inv::Rigidbody2D>();

    const inv::Color c = StringToColor();
    renderer.color = {c.r, c.g, c.b, 1.0f};
    if (explosionParticleSystem) explosionParticleSystem->startColor = renderer.color;
    emission = particleSystem.get();
}

inv::Color Player::StringToColor() {
    if (!inv::Prefs::HasKey(PreferenceKeys::color))
        inv::Prefs::SetString(PreferenceKeys::color, formatColorText(inv::Color::white()));
    const std::string text = inv::Prefs::GetString(PreferenceKeys::color, "");
    // Only this game writes the colour; a text that holds no colour wears white rather than garbage.
    if (auto c = parseColorText(text)) return *c;
    inv::Log::Warning("stored colour '" + text + "' is not a colour; the runner is white");
    return inv::Color::white();
}

bool Player::IsPointerOverUIObject() {
    inv::EventSystem* events = inv::EventSystem::current();
    if (!events) return false;
    results.clear();
    events->RaycastAll(inv::Input::mousePosition(), results);
    return !results.empty();
}

void Player::Update() {
    if (!alive) return;

    if (inv::Input::touchCount() > 0) {
        const inv::Touch touch = inv::Input::GetTouch(0);
        if (touch.phase == inv::TouchPhase::Began && flip && !IsPointerOverUIObject()) {
            if (Spawner::startMode) {
                Spawner::startMode = false;
                if (startingText) inv::Destroy(&startingText->gameObject());
            }
            playSound = true;
            flip = false;
            if (audioSource) audioSource->PlayOneShot(jumpSound, 1.0f);
            if (emission) emission->setEmissionEnabled(false);
            inv::Rigidbody2D& body = require(rigidBody.get(), "rigid body");
            body.setGravityScale(-body.gravityScale());
            const inv::Vec3 s = transform().localScale();
            transform().setLocalScale({s.x, -s.y, 0.0f});
        }
    }

    if (Spawner::startMode) return;
    if (paused) return;

    // Per frame, not per second: the frame rate is fixed at 60.
    score += require(rigidBody.get(), "rigid body").velocity().x * reciprocal;
    actualSpeed = std::clamp(actualSpeed + inv::Time::deltaTime() * 0.5f, 0.0f, speed);

    const int whole = wholeScore(score);
    if (whole > lastScore) {
        lastScore = whole;
        if (scoreText) scoreText->setText(LanguageStrings::scoreText + std::to_string(whole));
    }
}

void Player::FixedUpdate() {
    inv::Rigidbody2D* body = rigidBody.get();
    if (!body) return;
    if (alive) {
        body->setVelocity(inv::Physics2D::gravity() * body->gravityScale() + inv::Vec2{actualSpeed, 0.0f});
    } else {
        body->setVelocity({0.0f, 0.0f});
    }
}

void Player::OnCollisionExit2D(const inv::Collision2D& collision) {
    const inv::GameObject* other =
        collision.rigidbody ? &collision.rigidbody->gameObject() : collision.gameObject;
    if (other && other->CompareTag(floorTag)) flip = false;
}

void Player::OnCollisionEnter2D(const inv::Collision2D& collision) {
    if (collision.gameObject && collision.gameObject->CompareTag(obstacleTag) && alive) {
        if (emission) emission->setEmissionEnabled(false);
        Explode();
    }
}

void Player::Explode() {
    if (particleSystem) particleSystem->Stop();
    alive = false;
    if (gameOverPanel) gameOverPanel->SetActive(true);
    if (audioSource) audioSource->PlayOneShot(deathSound, 1.0f);
    StartCoroutine(Shake());
    if (cameraAnimator) cameraAnimator->Play("Flash");
    if (coinsCollectedText)
        coinsCollectedText->setText(LanguageStrings::coinsCollectedText + std::to_string(coinsCollected));

    const int best = inv::Prefs::GetInt(PreferenceKeys::bestScore, 0);
    if (static_cast<double>(score) > static_cast<double>(best)) {
        const int whole = wholeScore(score);
        inv::Prefs::SetInt(PreferenceKeys::bestScore, whole);
        GameServicesManager::ReportHighScore(whole);
    }
    if (bestScoreText)
        bestScoreText->setText(LanguageStrings::bestScoreText +
                               std::to_string(inv::Prefs::GetInt(PreferenceKeys::bestScore, 0)));

    if (spriteRenderer) spriteRenderer->setEnabled(false);
    if (boxCollider2D) boxCollider2D->setEnabled(false);
    if (explosionParticleSystem) explosionParticleSystem->Emit(10);
    if (outline) outline->setLocalPosition({0.0f, 100.0f, 0.0f});
}

inv::Routine Player::Shake() {
    inv::CameraNoise* noise = virtualCameraNoise.get();
    if (noise) {
        noise->amplitudeGain = 2;
        noise->frequencyGain = 3;
    }
    co_await inv::WaitForSeconds{0.28f};
    if (inv::CameraNoise* n = virtualCameraNoise.get()) {
        n->amplitudeGain = 0;
        n->frequencyGain = 0;
    }
}

void Player::Register(inv::ComponentTypeBuilder<Player>& type) {
    type.field("speed", &Player::speed)
        .field("deathSound", &Player::deathSound)
        .field("VirtualCamera", &Player::VirtualCamera)
        .field("scoreText", &Player::scoreText)
        .field("bestScoreText", &Player::bestScoreText)
        .field("startingText", &Player::startingText)
        .field("gameOverPanel", &Player::gameOverPanel);
}

