/*
 * Visibility switches the animation on and off, and the runner's touch pays out through Player's
 * statics and the stored balance. The coin is moved rather than destroyed, so its routine can
 * later restore the position saved in onStart().
 */
#include "run/Coin.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "platform/core/Prefs.h"
#include "run/CoinBalance.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/Player.h"
#include "run/PreferenceKeys.h"

void Coin::onStart() {
    animator = getComponent<inv::Animator>();
    const inv::Vec3 p = transform().localPosition();
    position = {p.x, p.y};
}

void Coin::onBecomeVisible() {
    if (animator) animator->setEnabled(true);
}

void Coin::onBecomeInvisible() {
    if (animator) animator->setEnabled(false);
}

void Coin::onTriggerEnter(inv::Collider& other) {
    if (!other.sceneObject().compareTag(Player::playerTag)) return;
    GameManager* manager = GameManager::instance.get();
    // Without a manager or particle system only the burst is skipped; the coin still counts.
    if (manager && manager->coinParticleSystem) {
        inv::ParticleSystem& burst = *manager->coinParticleSystem;
        burst.transform().setPosition(transform().position());
        burst.emit(5);
    }
    Player::coinsCollected += 1;
    Player::score += 2;
    // The label shows the stored balance returned here, not this run's count.
    const std::int32_t balance = addToStoredCoins(1);
    if (Player::coinsText) Player::coinsText->setText(std::to_string(balance));
    if (Player::audioSource) Player::audioSource->playOneShot(Player::coinPickUpSound, 1.0f);
    transform().setLocalPosition({0.0f, 100.0f, 0.0f});
    startRoutine(Toggle());
}

inv::Routine Coin::Toggle() {
    co_await inv::WaitSeconds{2.0f};
    // If the runner died during the wait, the coin stays parked at y 100.
    if (Player::alive) transform().setLocalPosition({position.x, position.y, 0.0f});
}

