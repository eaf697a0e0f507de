/*
 * Passes floor contacts on to the runner through Player's statics.
 */
#include "run/FloorDetection.h"

#include "platform/audio/Audio.h"
#include "platform/render/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "run/Player.h"

void FloorDetection::onTriggerEnter(inv::Collider& other) {
    if (!other.sceneObject().compareTag(floorTag)) return;
    Player::flip = true;
    // Cleared after one landing, so further floor contacts stay silent until other code sets it
    // again.
    if (Player::playSound) {
        if (Player::audioSource) Player::audioSource->playOneShot(Player::landSound, 0.4f);
        Player::playSound = false;
    }
    if (Player::particleSystem) Player::particleSystem->setEmissionEnabled(true);
}

